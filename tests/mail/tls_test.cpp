// TLS: STARTTLS and smtps against certificates made for the test. The module sends only when
// the certificate is trusted and names the server, or when its key is the one the user pinned
// for that server; it never sends in plain text where encryption was asked for or refused.

#include "mail_fixture.h"
#include "support/test_certificates.h"

using namespace korv::test;
using korv::mail::Limits;
using korv::mail::PinnedKey;
using korv::mail::Security;
using Kind = korv::mail::MailFailure::Kind;

namespace {

class MailTls : public SuiteWithCertificates {
protected:
    static SmtpTestServer::Options startTls(const KeyPair& pair) {
        // Mail without STARTTLS is refused, so a delivery proves TLS was used.
        return {.startTlsCert = pair.cert, .startTlsKey = pair.key, .requireStartTls = true};
    }
    static SmtpTestServer::Options implicitTls(const KeyPair& pair) {
        return {.implicitTlsCert = pair.cert, .implicitTlsKey = pair.key};
    }

    // The pin a user makes from the certificate a refusal showed.
    static PinnedKey pinFor(const korv::mail::Certificate& c) { return {c.host, c.port, c.publicKeySha256}; }

    static bool sentAnythingInPlain(const QStringList& commands) {
        for (const QString& c : commands)
            if (c.endsWith(u" plain") && !c.startsWith(u"EHLO") && !c.startsWith(u"STARTTLS") && !c.startsWith(u"QUIT"))
                return true;
        return false;
    }
};

TEST_F(MailTls, TrustedCertificateSends) {
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        QString scheme;
        Security security;
    };
    const Case cases[] = {
        {"自動, STARTTLS", startTls(certs_->server()), QStringLiteral("smtp://"), Security::Auto},
        {"自動, STARTTLS, no scheme", startTls(certs_->server()), QString(), Security::Auto},
        {"自動, smtps", implicitTls(certs_->server()), QStringLiteral("smtps://"), Security::Auto},
        {"STARTTLS必須", startTls(certs_->server()), QString(), Security::StartTls},
        {"SSL/TLS, no scheme", implicitTls(certs_->server()), QString(), Security::Tls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.options);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const auto result =
            send({.server = c.scheme + server.address(), .attachment = gif_, .security = c.security}, trustingTestCa());
        EXPECT_EQ(reasonOf(result), QString());
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0].attachments.value(0).data, wallpaperBytes());
        EXPECT_TRUE(server.commands().contains(QStringLiteral("DATA tls")))
            << server.commands().join(u", ").toStdString();
    }
}

// Refused, with the server's own certificate for the user to look at: the key's hash is the
// same the openssl command finds, and it is what a pin holds.
TEST_F(MailTls, UntrustedOrMisnamedCertificateIsRefusedWithTheCertificate) {
    struct Case {
        const char* name;
        KeyPair pair;
        bool implicit;
        bool trustTestCa;
        const char* subject;
        const char* issuer;
    };
    const Case cases[] = {
        {"STARTTLS, self-signed", certs_->selfSigned(), false, true, "CN=127.0.0.1", "CN=127.0.0.1"},
        {"STARTTLS, test CA not trusted", certs_->server(), false, false, "CN=server", "CN=Korvimag Test CA"},
        {"STARTTLS, certificate for another name", certs_->wrongName(), false, true, "CN=wrongname",
         "CN=Korvimag Test CA"},
        {"smtps, self-signed", certs_->selfSigned(), true, true, "CN=127.0.0.1", "CN=127.0.0.1"},
        {"smtps, certificate for another name", certs_->wrongName(), true, true, "CN=wrongname", "CN=Korvimag Test CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.implicit ? implicitTls(c.pair) : startTls(c.pair));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const QString scheme = c.implicit ? QStringLiteral("smtps://") : QString();
        const auto result = send({.server = scheme + server.address(), .attachment = gif_},
                                 c.trustTestCa ? trustingTestCa() : Limits());
        ASSERT_FALSE(result);
        const auto& failure = result.failure();
        EXPECT_EQ(failure.kind, Kind::CertificateUntrusted);
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("証明書を確認できなかった")))
            << failure.reason.toStdString();
        EXPECT_TRUE(failure.reason.contains(server.address())) << failure.reason.toStdString();
        ASSERT_TRUE(failure.certificate.has_value());
        EXPECT_EQ(failure.certificate->host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(failure.certificate->port, server.port());
        EXPECT_EQ(failure.certificate->subject, QLatin1String(c.subject));
        EXPECT_EQ(failure.certificate->issuer, QLatin1String(c.issuer));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        EXPECT_TRUE(failure.certificate->validFrom <= now && now < failure.certificate->validTo);
        EXPECT_EQ(failure.certificate->validFrom.daysTo(failure.certificate->validTo), 2);
        EXPECT_EQ(failure.certificate->publicKeySha256, certs_->publicKeySha256(c.pair));
        EXPECT_TRUE(server.mails().isEmpty());
        EXPECT_FALSE(server.commands().contains(QStringLiteral("MAIL tls")));
    }
    expectStillSends(gif_);
}

// Host names with a pin: the key is the server's identity, pinned for one name and port; the
// chain and the name in the certificate are not looked at. A pin for another server is not used.
TEST_F(MailTls, PinnedKeyIsTrustedForItsServerAlone) {
    struct Case {
        const char* name;
        KeyPair pair;
        bool implicit;
    };
    const Case cases[] = {
        {"STARTTLS, self-signed", certs_->selfSigned(), false},
        {"smtps, self-signed", certs_->selfSigned(), true},
        {"STARTTLS, certificate for another name", certs_->wrongName(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.implicit ? implicitTls(c.pair) : startTls(c.pair));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        Send mail{.server = (c.implicit ? QStringLiteral("smtps://") : QString()) + server.address(),
                  .attachment = gif_};

        const auto refused = send(mail);
        ASSERT_FALSE(refused);
        ASSERT_TRUE(refused.failure().certificate.has_value());
        const PinnedKey pin = pinFor(*refused.failure().certificate);

        mail.pins = {{pin.host, pin.port + 1, pin.sha256}, {QStringLiteral("localhost"), pin.port, pin.sha256}};
        EXPECT_EQ(send(mail).failure().kind, Kind::CertificateUntrusted);

        mail.pins = {pin};
        EXPECT_EQ(reasonOf(send(mail)), QString());
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0].attachments.value(0).data, wallpaperBytes());
    }
}

// A pinned server showing another key is refused with a warning and the new certificate, even
// when a trusted CA signed the new one: nothing the user did not see is trusted.
TEST_F(MailTls, ChangedCertificateIsRefusedWithTheNewOne) {
    const QByteArray pinnedKey = certs_->publicKeySha256(certs_->selfSigned());
    for (const KeyPair& shown : {certs_->replacement(), certs_->server()}) {
        SCOPED_TRACE(shown.cert.toStdString());
        SmtpTestServer server(startTls(shown));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const auto result = send({.server = server.address(),
                                  .attachment = gif_,
                                  .pins = {{QStringLiteral("127.0.0.1"), server.port(), pinnedKey}}},
                                 trustingTestCa());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, Kind::CertificateChanged);
        EXPECT_TRUE(result.failure().reason.startsWith(QStringLiteral("SMTPサーバー %1 の証明書が、以前に信頼した"
                                                                      "ものから変わっています")
                                                           .arg(server.address())))
            << result.failure().reason.toStdString();
        ASSERT_TRUE(result.failure().certificate.has_value());
        EXPECT_EQ(result.failure().certificate->publicKeySha256, certs_->publicKeySha256(shown));
        EXPECT_TRUE(server.mails().isEmpty());
        EXPECT_FALSE(server.commands().contains(QStringLiteral("MAIL tls")));
    }
}

// STARTTLS必須 never talks on in plain text: not to a server without STARTTLS, not to one that
// refuses it. 自動 with no login uses a server without STARTTLS as it always has, but one that
// offers STARTTLS and then refuses it gets nothing: that is not a server to trust with the mail.
TEST_F(MailTls, NothingGoesInPlainTextWhenStartTlsIsMissingOrRefused) {
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        Security security;
        QString expected;
    };
    const KeyPair pair = certs_->server();
    const Case cases[] = {
        {"STARTTLS必須, no STARTTLS",
         {},
         Security::StartTls,
         QStringLiteral("は暗号化通信 (STARTTLS) に対応していないため、何も送らずに接続を切りました。"
                        "サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
                        "暗号化せずに送ってよければ「なし」にしてください。")},
        {"STARTTLS必須, 454",
         {.startTlsCert = pair.cert, .startTlsKey = pair.key, .refuseStartTls = true},
         Security::StartTls,
         QStringLiteral("が暗号化通信 (STARTTLS) を断ったため、何も送らずに接続を切りました (サーバーの応答: "
                        "454 4.7.0 TLS not available due to temporary reason)。")},
        {"自動, 454",
         {.startTlsCert = pair.cert, .startTlsKey = pair.key, .refuseStartTls = true},
         Security::Auto,
         QStringLiteral("が暗号化通信 (STARTTLS) を断ったため、何も送らずに接続を切りました (サーバーの応答: "
                        "454 4.7.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.options);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const auto result =
            send({.server = server.address(), .attachment = gif_, .security = c.security}, trustingTestCa());
        ASSERT_FALSE(result);
        EXPECT_TRUE(
            result.failure().reason.contains(QStringLiteral("SMTPサーバー ") + server.address() + u' ' + c.expected))
            << result.failure().reason.toStdString();
        EXPECT_TRUE(server.mails().isEmpty());
        EXPECT_FALSE(sentAnythingInPlain(server.commands())) << server.commands().join(u", ").toStdString();
    }
    expectStillSends(gif_);
}

// なし is plain even where STARTTLS is offered.
TEST_F(MailTls, NoneSendsInPlainTextEvenWhenStartTlsIsOffered) {
    SmtpTestServer server({.startTlsCert = certs_->server().cert, .startTlsKey = certs_->server().key});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(reasonOf(send({.server = server.address(), .attachment = gif_, .security = Security::None})), QString());
    EXPECT_EQ(server.mails().size(), 1);
    EXPECT_FALSE(server.commands().contains(QStringLiteral("STARTTLS plain")));
    EXPECT_TRUE(server.commands().contains(QStringLiteral("DATA plain")));
}

}  // namespace

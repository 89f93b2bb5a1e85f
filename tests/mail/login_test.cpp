// Logging in: accepted, refused with the server's words, and never with the password where it
// could be read on the way or afterwards.

#include "mail_fixture.h"
#include "support/test_certificates.h"

using namespace korv::test;
using korv::mail::Limits;
using korv::mail::Security;

namespace {

class MailLogin : public SuiteWithCertificates {
protected:

    // STARTTLS, and a login required before mail.
    static SmtpTestServer::Options loginServer(QStringList mechanisms = {}) {
        return {.startTlsCert = certs_->server().cert,
                .startTlsKey = certs_->server().key,
                .login = kLogin,
                .password = kPassword,
                .authMechanisms = std::move(mechanisms)};
    }

};

TEST_F(MailLogin, AcceptedLoginSendsWithEachMethod) {
    for (const QStringList& mechanisms : {QStringList{}, QStringList{"PLAIN"}, QStringList{"LOGIN"}}) {
        SCOPED_TRACE(mechanisms.join(u' ').toStdString());
        SmtpTestServer server(loginServer(mechanisms));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const auto result = send(
            {.server = server.address(), .attachment = gif_, .login = kLogin, .password = kPassword}, trustingTestCa());
        EXPECT_EQ(reasonOf(result), QString());
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0].login, kLogin);
        EXPECT_TRUE(server.commands().contains(QStringLiteral("AUTH tls")));
    }
}

// The reason names the login and quotes the server; neither it nor the details hold the
// password in any form a login method sends it in.
TEST_F(MailLogin, RefusedLoginNamesTheLoginAndQuotesTheServer) {
    const QString wrong = QStringLiteral("nami-no-oto-99");
    const QList<QByteArray> secretForms{wrong.toUtf8(), wrong.toUtf8().toBase64(),
                                        ('\0' + kLogin.toUtf8() + '\0' + wrong.toUtf8()).toBase64()};
    for (const QStringList& mechanisms : {QStringList{"PLAIN"}, QStringList{"LOGIN"}}) {
        SCOPED_TRACE(mechanisms.join(u' ').toStdString());
        SmtpTestServer server(loginServer(mechanisms));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const auto result = send({.server = server.address(), .attachment = gif_, .login = kLogin, .password = wrong},
                                 trustingTestCa());
        ASSERT_FALSE(result);
        const auto& failure = result.failure();
        EXPECT_TRUE(failure.reason.contains(
            QStringLiteral("SMTPサーバー %1 にユーザー名「taro」でログインできませんでした").arg(server.address())))
            << failure.reason.toStdString();
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("535 5.7.8 Authentication credentials invalid")))
            << failure.reason.toStdString();
        EXPECT_TRUE(failure.details.contains(QStringLiteral("> AUTH ") + mechanisms[0]))
            << failure.details.toStdString();
        for (const QByteArray& secret : secretForms) {
            EXPECT_FALSE(failure.reason.contains(QString::fromLatin1(secret)));
            EXPECT_FALSE(failure.details.contains(QString::fromLatin1(secret))) << failure.details.toStdString();
        }
        EXPECT_TRUE(server.mails().isEmpty());
    }
}

// 自動 with a login needs encryption: a server without STARTTLS never sees the password, and
// the reason says how to allow it. なし allows it.
TEST_F(MailLogin, PasswordGoesInPlainTextOnlyWhenTheAccountSaysNone) {
    SmtpTestServer server({.login = kLogin, .password = kPassword, .authOverPlain = true});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    Send mail{.server = server.address(), .attachment = gif_, .login = kLogin, .password = kPassword};

    const auto refused = send(mail);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.failure().reason,
        QStringLiteral("SMTPサーバー %1 は暗号化通信 (STARTTLS) に対応していないため、パスワードを送りませんでした。"
                       "サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
                       "暗号化せずにログインしてよければ「なし」にしてください。")
            .arg(server.address()));
    EXPECT_FALSE(server.commands().contains(QStringLiteral("AUTH plain")));
    EXPECT_TRUE(server.mails().isEmpty());

    mail.security = Security::None;
    EXPECT_EQ(reasonOf(send(mail)), QString());
    EXPECT_TRUE(server.commands().contains(QStringLiteral("AUTH plain")));
    ASSERT_EQ(server.mails().size(), 1);
    EXPECT_EQ(server.mails()[0].login, kLogin);
}

}  // namespace

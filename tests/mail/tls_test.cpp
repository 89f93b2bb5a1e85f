// TLS: STARTTLS and smtps:// against certificates made for the test; the library must send
// only when the certificate is trusted and names the server.

#include "mail_fixture.h"
#include "mail/testing.h"
#include "test_certificates.h"

using namespace korv::mailtest;
using korv::testsupport::SmtpTestServer;

namespace {

class MailTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates;
        if (!certs_->make()) FAIL() << certs_->error().toStdString();
    }
    static void TearDownTestSuite() { delete certs_; }
    void SetUp() override {
        gif_ = writeFile(dir_, QStringLiteral("korvimag.gif"), wallpaperBytes());
        korv::mail::testing::setExtraCaFile(certs_->caFile());
    }
    void TearDown() override { korv::mail::testing::resetToDefaults(); }

    static SmtpTestServer::Options startTls(const KeyPair& pair) {
        // Mail without STARTTLS is refused, so a delivery proves TLS was used.
        return {.startTlsCert = pair.cert, .startTlsKey = pair.key, .requireStartTls = true};
    }
    static SmtpTestServer::Options implicitTls(const KeyPair& pair) {
        return {.implicitTlsCert = pair.cert, .implicitTlsKey = pair.key};
    }

    static inline TestCertificates* certs_ = nullptr;
    QTemporaryDir dir_;
    QString gif_;
};

TEST_F(MailTls, TrustedCertificateSends) {
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        QString scheme;
    };
    const Case cases[] = {
        {"STARTTLS", startTls(certs_->server()), QStringLiteral("smtp://")},
        {"STARTTLS, no scheme", startTls(certs_->server()), QString()},
        {"smtps", implicitTls(certs_->server()), QStringLiteral("smtps://")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.options);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        EXPECT_EQ(send({.server = c.scheme + server.address(), .attachment = gif_}), QString());
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0].attachments.value(0).data, wallpaperBytes());
    }
}

TEST_F(MailTls, UntrustedOrMisnamedCertificateIsRefused) {
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        QString scheme;
        bool trustTestCa;
    };
    const Case cases[] = {
        {"STARTTLS, self-signed", startTls(certs_->selfSigned()), QString(), true},
        {"STARTTLS, test CA not trusted", startTls(certs_->server()), QString(), false},
        {"STARTTLS, certificate for another name", startTls(certs_->wrongName()), QString(), true},
        {"smtps, self-signed", implicitTls(certs_->selfSigned()), QStringLiteral("smtps://"), true},
        {"smtps, certificate for another name", implicitTls(certs_->wrongName()), QStringLiteral("smtps://"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv::mail::testing::setExtraCaFile(c.trustTestCa ? certs_->caFile() : QString());
        SmtpTestServer server(c.options);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        const QString reason = send({.server = c.scheme + server.address(), .attachment = gif_});
        EXPECT_TRUE(reason.contains(QStringLiteral("証明書を確認できなかった"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(server.address())) << reason.toStdString();
        EXPECT_TRUE(server.mails().isEmpty());
    }
    korv::mail::testing::resetToDefaults();
    expectStillSends(gif_);
}

}  // namespace

// 接続テスト: the same steps as a send up to the login, then NOOP and QUIT, and a report of
// what was found. No mail goes out.

#include "mail_fixture.h"
#include "support/test_certificates.h"

#include <arpa/inet.h>

using namespace korv::test;
using korv::mail::ConnectionReport;
using korv::mail::Limits;
using korv::mail::Security;
using korv::mail::Step;
using Kind = korv::mail::MailFailure::Kind;

namespace {

class MailConnectionCheck : public SuiteWithCertificates {
protected:

    // Options for a server that offers STARTTLS with the given key pair and accepts only kLogin
    // and kPassword; passing certs_->selfSigned() instead of certs_->server() is how the
    // untrusted-certificate row is built.
    static SmtpTestServer::Options loginServer(const KeyPair& pair) {
        return {.startTlsCert = pair.cert, .startTlsKey = pair.key, .login = kLogin, .password = kPassword};
    }
    // By default the limits trust the test CA file, so a server using certs_->server() gets
    // through the encryption step while one using the self-signed pair still fails there.
    static ConnectionReport check(const Send& s, const Limits& limits = {.extraCaFile = certs_->caFile()}) {
        return mailService().testConnection(accountFor(s), limits, nullptr, korv::mail::Cancellation());
    }
    // MAIL, RCPT and DATA are the commands that begin a transfer, so any of them in the server's
    // log means the check went past NOOP and QUIT.
    static bool sentMail(const QStringList& commands) {
        for (const QString& c : commands)
            if (c.startsWith(u"MAIL") || c.startsWith(u"RCPT") || c.startsWith(u"DATA")) return true;
        return false;
    }

};

// Every stage succeeds, and the server's command log must hold the entries "AUTH tls" and "QUIT
// tls" and nothing that starts a mail.
TEST_F(MailConnectionCheck, ReportsWhatTheServerOffersAndThatTheLoginWorked) {
    SmtpTestServer server(loginServer(certs_->server()));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    const ConnectionReport report = check({.server = server.address(), .login = kLogin, .password = kPassword});
    // The streamed message is only evaluated when the expectation fails, that is when failure
    // holds a value, so the dereference there always has something to read.
    EXPECT_FALSE(report.failure.has_value()) << report.failure->reason.toStdString();
    EXPECT_FALSE(report.failedStep.has_value());
    EXPECT_TRUE(report.greeting.startsWith(QStringLiteral("220 korvimag-test.invalid")))
        << report.greeting.toStdString();
    EXPECT_TRUE(report.tlsVersion.startsWith(QStringLiteral("TLSv1."))) << report.tlsVersion.toStdString();
    // EXPECT_EQ compares the lists element by element, so the report must give LOGIN before PLAIN.
    EXPECT_EQ(report.loginMethods, (QStringList{"LOGIN", "PLAIN"}));
    EXPECT_TRUE(report.loggedIn);
    EXPECT_TRUE(server.commands().contains(QStringLiteral("AUTH tls")));
    EXPECT_TRUE(server.commands().contains(QStringLiteral("QUIT tls")));
    EXPECT_FALSE(sentMail(server.commands())) << server.commands().join(u", ").toStdString();
}

// Without TLS or a login the check still succeeds: the TLS version and login methods stay empty
// and loggedIn stays false.
TEST_F(MailConnectionCheck, PlainServerWithoutLogin) {
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const ConnectionReport report = check({.server = server.address()});
    EXPECT_FALSE(report.failure.has_value()) << report.failure->reason.toStdString();
    EXPECT_TRUE(report.greeting.startsWith(QStringLiteral("220 "))) << report.greeting.toStdString();
    EXPECT_EQ(report.tlsVersion, QString());
    EXPECT_TRUE(report.loginMethods.isEmpty());
    EXPECT_FALSE(report.loggedIn);
    // Exactly one connection: the check does not open a second one after the greeting.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(server.mails().isEmpty());
}

// Each failure names the step it happened at, with what was learnt before it.
TEST_F(MailConnectionCheck, FailureNamesTheStepAndWhatWasFoundBeforeIt) {
    SmtpTestServer login(loginServer(certs_->server()));
    SmtpTestServer selfSigned(loginServer(certs_->selfSigned()));
    SmtpTestServer plain;
    // ASSERT inside the loop ends the test at the first server that fails to start.
    for (SmtpTestServer* s : {&login, &selfSigned, &plain}) ASSERT_TRUE(s->start()) << s->errorString().toStdString();

    // One row per failing account: the step the report must name, a fragment of its reason, and
    // whether a greeting and a TLS version must already have been recorded when it failed.
    struct Case {
        const char* name;
        Send account;
        Step step;
        QString reasonPart;
        bool greeted;
        bool encrypted;
    };
    const Case cases[] = {
        {"wrong password",
         {.server = login.address(), .login = kLogin, .password = QStringLiteral("wrong")},
         Step::LoggingIn,
         QStringLiteral("535 5.7.8 Authentication credentials invalid"),
         true,
         true},
        {"self-signed certificate",
         {.server = selfSigned.address()},
         Step::Encrypting,
         QStringLiteral("証明書を確認できなかった"),
         true,
         false},
        {"STARTTLS必須 against a plain server",
         {.server = plain.address(), .security = Security::StartTls},
         Step::Encrypting,
         QStringLiteral("STARTTLS) に対応していない"),
         true,
         false},
        {"a login for a server that takes none",
         {.server = plain.address(), .login = kLogin, .password = kPassword, .security = Security::None},
         Step::LoggingIn,
         QStringLiteral("はログインに対応していない"),
         true,
         false},
        {"nothing listening",
         {.server = QStringLiteral("127.0.0.1:1")},
         Step::Connecting,
         QStringLiteral("接続できませんでした"),
         false,
         false},
    };
    // SCOPED_TRACE adds the row's name to any failure reported in this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionReport report = check(c.account);
        ASSERT_TRUE(report.failure.has_value());
        EXPECT_EQ(report.failedStep, c.step);
        EXPECT_TRUE(report.failure->reason.contains(c.reasonPart)) << report.failure->reason.toStdString();
        // Only presence is compared: for "nothing listening" greeted is false, so the greeting
        // must be empty, while the wrong-password row must have both greeting and TLS version
        // because the login comes after STARTTLS.
        EXPECT_EQ(!report.greeting.isEmpty(), c.greeted) << report.greeting.toStdString();
        EXPECT_EQ(!report.tlsVersion.isEmpty(), c.encrypted) << report.tlsVersion.toStdString();
        EXPECT_FALSE(report.loggedIn);
    }
    // Checked again outside the table for what the table does not record: the failure kind, and
    // the offered certificate, whose public-key SHA-256 must match the self-signed pair's.
    const ConnectionReport untrusted = check({.server = selfSigned.address()});
    ASSERT_TRUE(untrusted.failure.has_value());
    EXPECT_EQ(untrusted.failure->kind, Kind::CertificateUntrusted);
    ASSERT_TRUE(untrusted.failure->certificate.has_value());
    EXPECT_EQ(untrusted.failure->certificate->publicKeySha256, certs_->publicKeySha256(certs_->selfSigned()));

    // Across all six checks, no server may have seen a command that begins a mail.
    for (SmtpTestServer* s : {&login, &selfSigned, &plain}) EXPECT_FALSE(sentMail(s->commands()));
}

}  // namespace

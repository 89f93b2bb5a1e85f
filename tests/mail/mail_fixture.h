#pragma once

// What the mail tests share: a wallpaper-like file to attach, the usual texts, one way to send
// through the module's service, and a plain SMTP server for checking that it still sends after
// a failure.

#include "mail/mail_service.h"
#include "mail/smtp_mail_service.h"
#include "support/smtp_test_server.h"
#include "support/test_certificates.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korv::test {

inline const QString kRecipient = QStringLiteral("device@korvelin.example");
inline const QString kSender = QStringLiteral("me@example.jp");
inline const QString kSubject = QStringLiteral("Korvelin Wallpaper");
inline const QString kLogin = QStringLiteral("taro");
inline const QString kPassword = QStringLiteral("umi-to-yama-2024");

// 10 001 bytes starting like a GIF and running through every byte value, so that base64
// padding and any 8-bit mishandling would show.
inline QByteArray wallpaperBytes() {
    QByteArray data("GIF89a\x70\x00\x5e\x00", 10);
    for (int i = 0; data.size() < 10'001; ++i) data.append(char((i * 167 + 13) & 0xFF));
    return data;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
    return path;
}

// One send as the tests describe it; what is left out is the usual.
struct Send {
    QString server{};
    QString recipient = kRecipient;
    QString sender = kSender;
    QString subject = kSubject;
    QString body = QStringLiteral("夏の海");
    QString attachment{};
    QString login{};
    QString password{};
    mail::Security security = mail::Security::Auto;
    QList<mail::PinnedKey> pins{};
};

inline mail::Account accountFor(const Send& s) {
    return {s.server, mail::SenderAddress(s.sender), s.login, s.password, s.security, s.pins};
}

inline mail::MailService& mailService() {
    static mail::detail::SmtpMailService service;
    return service;
}

inline mail::SendResult send(const Send& s, const mail::Limits& limits = {}, mail::Progress* progress = nullptr,
                             const mail::Cancellation& cancellation = mail::Cancellation()) {
    const mail::Mail m{mail::RecipientAddress(s.recipient), s.subject, s.body, s.attachment};
    return mailService().send(accountFor(s), m, limits, progress, cancellation);
}

// "" when the mail went, otherwise the reason: EXPECT_EQ(reasonOf(r), "") shows why it failed.
inline QString reasonOf(const mail::SendResult& result) {
    return result ? QString() : result.failure().reason;
}

// A working send to a fresh server: after any failure the module must still do this.
inline void expectStillSends(const QString& attachment) {
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(reasonOf(send({.server = server.address(), .attachment = attachment})), QString());
    EXPECT_EQ(server.mails().size(), 1);
}


// A suite whose tests share certificates made once (making them takes the openssl command a
// while), each test with a wallpaper-like file of its own to attach.
class SuiteWithCertificates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates;
        if (!certs_->make()) FAIL() << certs_->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override { gif_ = writeFile(dir_, QStringLiteral("korvimag.gif"), wallpaperBytes()); }
    // Trusts the test CA besides the system's store.
    static mail::Limits trustingTestCa() { return {.extraCaFile = certs_->caFile()}; }

    static inline TestCertificates* certs_ = nullptr;
    QTemporaryDir dir_;
    QString gif_;
};

}  // namespace korv::test

// Readable QString in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

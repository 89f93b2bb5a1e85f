#pragma once

// What the mail tests share: a wallpaper-like file to attach, the usual six texts, and a
// plain SMTP server for checking that the library still sends after a failure.

#include "mail/send_mail.h"
#include "support/smtp_test_server.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korv::mailtest {

inline const QString kRecipient = QStringLiteral("device@korvelin.example");
inline const QString kSender = QStringLiteral("me@example.jp");
inline const QString kSubject = QStringLiteral("Korvelin Wallpaper");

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

struct Mail {
    QString server{}, recipient = kRecipient, sender = kSender, subject = kSubject, body = QStringLiteral("夏の海"),
                      attachment{};
};

inline QString send(const Mail& m) {
    return korv::mail::SendMail(m.server, m.recipient, m.sender, m.subject, m.body, m.attachment);
}

// A working send to a fresh server: after any failure the library must still do this.
inline void expectStillSends(const QString& attachment) {
    testsupport::SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(send({.server = server.address(), .attachment = attachment}).toStdString(), "");
    EXPECT_EQ(server.mails().size(), 1);
}

}  // namespace korv::mailtest

// Readable QString in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

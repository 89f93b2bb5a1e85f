/*
 * Checks the account file by round trips. formatAccountFile writes a version line, the login, the
 * security choice and TrustedKey lines for host, port and SHA-256 key, and parseAccountFile must
 * read that back as equal values. Lines it cannot understand are skipped, and control characters
 * never survive a write or a read, so one read and write cycle settles the file.
 */
#include "settings/account_file.h"

#include <gtest/gtest.h>

using namespace korv;

TEST(AccountFile, WhatIsWrittenIsReadBack) {
    AccountFileValues values;
    values.login = QStringLiteral("taro@example.jp");
    values.security = ConnectionSecurity::StartTls;
    // Each trusted key is host, port and a 32-byte digest. "::1" checks a host that itself
    // contains colons, split from the port at the last one.
    values.trustedKeys = {{QStringLiteral("mail.example.lan"), 587, QByteArray(32, '\x01')},
                          {QStringLiteral("::1"), 2525, QByteArray(32, '\xfe')}};
    const QByteArray file = formatAccountFile(values);
    EXPECT_TRUE(file.startsWith("KorvimagAccount=1\nLogin=taro@example.jp\nSecurity=starttls\n"));
    EXPECT_TRUE(file.contains("\nTrustedKey=mail.example.lan:587 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\n"));
    EXPECT_EQ(parseAccountFile(file), values);
    // Every other security choice must survive a round trip too, not only StartTls.
    for (ConnectionSecurity security : {ConnectionSecurity::Auto, ConnectionSecurity::Tls, ConnectionSecurity::None}) {
        values.security = security;
        EXPECT_EQ(parseAccountFile(formatAccountFile(values)).security, security);
    }
}

// The newline is dropped rather than ending the line, so the text after it stays part of the login
// and no TrustedKey entry appears.
TEST(AccountFile, ALineEndInALoginCannotAddALine) {
    AccountFileValues values;
    const QString key = QStringLiteral("TrustedKey=evil.example:25 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
    values.login = QStringLiteral("taro\n") + key;
    const AccountFileValues read = parseAccountFile(formatAccountFile(values));
    EXPECT_TRUE(read.trustedKeys.isEmpty());
    EXPECT_EQ(read.login, QStringLiteral("taro") + key);
}

// Each line is wrong in its own way: unknown security word, no port, port over 65535, control
// bytes in the host, or another digest name. The reader keeps the good login, falls back to Auto
// and drops every key.
TEST(AccountFile, WhatCannotBeReadIsPassedOver) {
    const AccountFileValues read = parseAccountFile(
        "KorvimagAccount=1\r\nLogin=hanako\r\nSecurity=sometimes\r\nTrustedKey=nohost sha256//AAAA\r\n"
        "TrustedKey=host:99999 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\r\n"
        "TrustedKey=ho\x01st:25 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\r\n"
        "TrustedKey=\x7f:25 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\r\n"
        "TrustedKey=host:25 md5//AQEB\r\nUnknown=1\r\n");
    EXPECT_EQ(read.login, QStringLiteral("hanako"));
    EXPECT_EQ(read.security, ConnectionSecurity::Auto);
    EXPECT_TRUE(read.trustedKeys.isEmpty());
    // An empty input gives default values rather than an error.
    EXPECT_EQ(parseAccountFile(QByteArray()), AccountFileValues{});
}

// A hand-edited file read and written once is what every later read and write gives: the writer
// leaves control characters out, so the reader must not take any in.
TEST(AccountFile, WhatWasReadIsWrittenBackAsItWasRead) {
    const QByteArray files[] = {
        "KorvimagAccount=1\nLogin=ta\x01ro\rx\nTrustedKey=::1:2525 sha256///v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v4=\n",
        "Login=\xe2\x80\xa8\nTrustedKey=mail\x1b.example:25 sha256//AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\n",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        const AccountFileValues read = parseAccountFile(file);
        // U+2028, a line separator, must be dropped on reading just like the 0x01 byte.
        EXPECT_FALSE(read.login.contains(QChar(1)) || read.login.contains(QChar(0x2028)));
        EXPECT_EQ(parseAccountFile(formatAccountFile(read)), read);
    }
}

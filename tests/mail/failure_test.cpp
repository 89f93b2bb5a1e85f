// Failures: each must come back as a clear reason, and the library must send normally
// afterwards.

#include "mail_fixture.h"
#include "mail/testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korv::mailtest;
using korv::testsupport::SmtpTestServer;

namespace {

class MailFailure : public ::testing::Test {
protected:
    void SetUp() override { gif_ = writeFile(dir_, QStringLiteral("korvimag.gif"), wallpaperBytes()); }
    void TearDown() override { korv::mail::testing::resetToDefaults(); }

    QTemporaryDir dir_;
    QString gif_;
};

// A loopback port that nothing listens on: bound, then released.
quint16 closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

TEST_F(MailFailure, RejectedRecipientQuotesTheServersReply) {
    const QString unknown = QStringLiteral("nobody@korvelin.example");
    SmtpTestServer server({.rejectRecipients = {unknown}});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    const QString reason = send({.server = server.address(), .recipient = unknown, .attachment = gif_});
    EXPECT_TRUE(reason.contains(QStringLiteral("宛先 nobody@korvelin.example がサーバーに拒否されました")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("550 5.1.1 user unknown"))) << reason.toStdString();
    EXPECT_TRUE(server.mails().isEmpty());

    // Same server, an address it knows: goes through.
    EXPECT_EQ(send({.server = server.address(), .attachment = gif_}), QString());
    EXPECT_EQ(server.mails().size(), 1);
}

TEST_F(MailFailure, NothingListeningSaysItCouldNotConnect) {
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(closedPort());
    const QString reason = send({.server = where, .attachment = gif_});
    EXPECT_TRUE(reason.contains(QStringLiteral("SMTPサーバー %1 に接続できませんでした").arg(where)))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("Couldn't connect to server"))) << reason.toStdString();
    expectStillSends(gif_);
}

TEST_F(MailFailure, SilentServerEndsWhenTimeRunsOut) {
    SmtpTestServer silent({.silent = true});
    ASSERT_TRUE(silent.start()) << silent.errorString().toStdString();
    korv::mail::testing::setTimeLimits(std::chrono::seconds(1), std::chrono::seconds(1));

    const QString reason = send({.server = silent.address(), .attachment = gif_});
    EXPECT_TRUE(reason.contains(QStringLiteral("時間切れ"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(silent.address())) << reason.toStdString();
    EXPECT_EQ(silent.connectionCount(), 1);

    korv::mail::testing::resetToDefaults();
    expectStillSends(gif_);
}

// Refused before any connection: line breaks and other control characters (command and
// header injection), missing texts, malformed settings, an attachment that cannot be read.
TEST_F(MailFailure, BadInputIsRefusedBeforeConnecting) {
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QString ok = server.address();
    const QString missing = dir_.filePath(QStringLiteral("korvimag.jpg"));

    struct Case {
        Mail mail;
        QString expected;  // part of the reason
    };
    const Case cases[] = {
        {{.server = ok + QStringLiteral("\r\nMAIL FROM:<x@example.com>")},
         QStringLiteral("SMTPサーバーの指定に改行や制御文字")},
        {{.server = ok, .recipient = kRecipient + QStringLiteral("\r\nRCPT TO:<evil@example.com>")},
         QStringLiteral("宛先のメールアドレスに改行や制御文字")},
        {{.server = ok, .sender = kSender + QStringLiteral("\nBcc: evil@example.com")},
         QStringLiteral("送信元のメールアドレスに改行や制御文字")},
        {{.server = ok, .recipient = kRecipient + QChar(0)}, QStringLiteral("改行や制御文字")},
        {{.server = ok, .recipient = kRecipient + QChar(0x2028)}, QStringLiteral("改行や制御文字")},
        {{.server = ok, .recipient = QString()}, QStringLiteral("宛先のメールアドレスが設定されていません")},
        {{.server = ok, .sender = QStringLiteral("  ")}, QStringLiteral("送信元のメールアドレスが設定されていません")},
        {{.server = ok, .recipient = QStringLiteral("device")}, QStringLiteral("名前@ドメイン")},
        {{.server = ok, .recipient = QStringLiteral("<device@korvelin.example>")}, QStringLiteral("使えない文字「<」")},
        {{.server = ok, .recipient = QStringLiteral("a@b.example, c@d.example")}, QStringLiteral("使えない文字")},
        {{.server = ok, .recipient = QStringLiteral("デバイス@korvelin.example")}, QStringLiteral("使えない文字")},
        {{.server = QString()}, QStringLiteral("SMTPサーバーが設定されていません")},
        {{.server = QStringLiteral("127.0.0.1:70000")}, QStringLiteral("ポート番号「70000」")},
        {{.server = ok, .attachment = missing},
         QStringLiteral("添付するファイル「%1」を読み込めませんでした").arg(missing)},
        {{.server = ok, .attachment = dir_.path()}, QStringLiteral("フォルダー")},
        {{.server = ok, .attachment = QString()}, QStringLiteral("添付するファイルが指定されていません")},
    };
    for (Case c : cases) {
        if (c.mail.attachment.isEmpty() && !c.expected.contains(QStringLiteral("添付"))) c.mail.attachment = gif_;
        SCOPED_TRACE(c.expected.toStdString());
        const QString reason = send(c.mail);
        EXPECT_TRUE(reason.contains(c.expected)) << reason.toStdString();
    }
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(server.mails().isEmpty());
    EXPECT_EQ(send({.server = ok, .attachment = gif_}), QString());
}

}  // namespace

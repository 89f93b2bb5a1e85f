// Failures: each must come back as a clear reason, and the module must send normally
// afterwards.

#include "mail_fixture.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korv::test;
using korv::mail::Limits;

namespace {

// Each test gets its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed.
class MailFailure : public ::testing::Test {
protected:
    // Every test attaches this valid GIF wherever its row does not set an attachment, so only the
    // condition under test can fail.
    void SetUp() override { gif_ = writeFile(dir_, QStringLiteral("korvimag.gif"), wallpaperBytes()); }

    QTemporaryDir dir_;
    QString gif_;
};

// A loopback port that nothing listens on: bound, then released.
quint16 closedPort() {
    // The address is zeroed, so sin_port is 0 and bind lets the kernel pick a free loopback port;
    // getsockname reads that port back, and close releases it so nothing listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // len passes the address size to bind and receives the returned size from getsockname.
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    // sin_port is in network byte order; ntohs turns it into the host-order number used in the
    // server string.
    return ntohs(addr.sin_port);
}

TEST_F(MailFailure, RejectedRecipientQuotesTheServersReply) {
    const QString unknown = QStringLiteral("nobody@korvelin.example");
    // rejectRecipients makes this server refuse only that address, so the second send to the same
    // server shows that the refusal leaves it usable.
    SmtpTestServer server({.rejectRecipients = {unknown}});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    const auto result = send({.server = server.address(), .recipient = unknown, .attachment = gif_});
    ASSERT_FALSE(result);
    const QString reason = result.failure().reason;
    EXPECT_EQ(result.failure().kind, korv::mail::MailFailure::Kind::Other);
    EXPECT_TRUE(reason.contains(QStringLiteral("宛先 nobody@korvelin.example がサーバーに拒否されました")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("550 5.1.1 user unknown"))) << reason.toStdString();
    // The details hold the SMTP dialogue, with "> " marking lines the client sent.
    EXPECT_TRUE(result.failure().details.contains(QStringLiteral("> RCPT TO:<nobody@korvelin.example>")))
        << result.failure().details.toStdString();
    EXPECT_TRUE(server.mails().isEmpty());

    // Same server, an address it knows: goes through.
    EXPECT_EQ(reasonOf(send({.server = server.address(), .attachment = gif_})), QString());
    // A count of one confirms that the refused attempt stored nothing.
    EXPECT_EQ(server.mails().size(), 1);
}

// libcurl's own words go into the details; the reason is the program's own.
TEST_F(MailFailure, NothingListeningSaysItCouldNotConnect) {
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(closedPort());
    const auto result = send({.server = where, .attachment = gif_});
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.failure().reason.startsWith(QStringLiteral("SMTPサーバー %1 に接続できませんでした。").arg(where)))
        << result.failure().reason.toStdString();
    // libcurl's English wording must stay out of the reason and appear only in the details.
    EXPECT_FALSE(result.failure().reason.contains(QStringLiteral("Couldn't"))) << result.failure().reason.toStdString();
    EXPECT_TRUE(result.failure().details.contains(QStringLiteral("libcurl: ")) &&
                result.failure().details.contains(QStringLiteral("Couldn't connect to server")))
        << result.failure().details.toStdString();
    expectStillSends(gif_);
}

// The time to connect is for hearing the greeting; a server that never gives one is left at
// that limit, long before the whole send's.
TEST_F(MailFailure, SilentServerIsLeftWhenTheConnectLimitRunsOut) {
    SmtpTestServer silent({.silent = true});
    ASSERT_TRUE(silent.start()) << silent.errorString().toStdString();

    // The connect limit of 1 second is far below the 60-second total, so a reason naming "1 秒"
    // shows that the connect limit is the one that ended the wait.
    const auto result = send({.server = silent.address(), .attachment = gif_},
                             Limits{.connect = std::chrono::seconds(1), .total = std::chrono::seconds(60)});
    const QString reason = reasonOf(result);
    EXPECT_TRUE(reason.contains(QStringLiteral("1 秒待っても応答がありませんでした (時間切れ)")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(silent.address())) << reason.toStdString();
    // One connection: no retry after the timeout.
    EXPECT_EQ(silent.connectionCount(), 1);
    expectStillSends(gif_);
}

// Refused before any connection: line breaks and other control characters (command and
// header injection), missing texts, malformed settings, an attachment that cannot be sent.
TEST_F(MailFailure, BadInputIsRefusedBeforeConnecting) {
    // The server is started only so the test can show, at the end, that it was never connected to.
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QString ok = server.address();
    const QString missing = dir_.filePath(QStringLiteral("korvimag.jpg"));
    const QString fifo = dir_.filePath(QStringLiteral("pipe.gif"));
    // mkfifo creates a named pipe with mode 0600; opening it for reading would block until a
    // writer appears, so this row only passes if the send refuses it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString tooLarge = dir_.filePath(QStringLiteral("large.gif"));
    {
        QFile f(tooLarge);
        // resize makes a file one byte over kMaxAttachmentBytes without writing its contents; the
        // expected reason shows it as "10.0" beside the limit of "10".
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(korv::mail::kMaxAttachmentBytes + 1));
    }

    struct Case {
        Send mail;
        QString expected;  // part of the reason
    };
    // Rows cover control characters (CR LF, NUL, U+2028), empty or blank texts, malformed and
    // overlong addresses, bad server settings and unusable attachments.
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
        {{.server = ok, .recipient = QStringLiteral("@docomo.ne.jp")}, QStringLiteral("名前@ドメイン")},
        {{.server = ok, .recipient = QStringLiteral("<device@korvelin.example>")}, QStringLiteral("使えない文字「<」")},
        {{.server = ok, .recipient = QStringLiteral("device>@korvelin.example")}, QStringLiteral("使えない文字「>」")},
        {{.server = ok, .recipient = QStringLiteral("taro yamada@docomo.ne.jp")}, QStringLiteral("使えない文字「 」")},
        {{.server = ok, .recipient = QStringLiteral("a@b.example, c@d.example")}, QStringLiteral("使えない文字")},
        {{.server = ok, .recipient = QStringLiteral("デバイス@korvelin.example")}, QStringLiteral("使えない文字")},
        // Longer than SMTP allows: libcurl would connect, say MAIL FROM and give up "Out of memory".
        {{.server = ok, .recipient = QString(100'000, u'a') + QStringLiteral("@korvelin.example")},
         QStringLiteral("宛先のメールアドレス「aaaa")},
        {{.server = ok,
          .sender = QStringLiteral("me@") + QStringLiteral("example.").repeated(12'500) + QStringLiteral("jp")},
         QStringLiteral("送信元のメールアドレス「me@example.example.")},
        {{.server = QString()}, QStringLiteral("SMTPサーバーが設定されていません")},
        {{.server = QStringLiteral("127.0.0.1:70000")}, QStringLiteral("ポート番号「70000」")},
        {{.server = QStringLiteral("smtps://") + ok, .security = korv::mail::Security::None},
         QStringLiteral("「なし」になっています")},
        {{.server = ok, .attachment = missing},
         QStringLiteral("添付するファイル「%1」を読み込めませんでした (ファイルが見つかりません)").arg(missing)},
        {{.server = ok, .attachment = dir_.path()}, QStringLiteral("フォルダーです")},
        {{.server = ok, .attachment = fifo}, QStringLiteral("名前付きパイプ")},  // must not wait for a writer
        {{.server = ok, .attachment = QStringLiteral("/dev/zero")}, QStringLiteral("「/dev/zero」はデバイス")},
        {{.server = ok, .attachment = tooLarge},
         QStringLiteral("大きすぎます (10.0 メガバイト。送れるのは 10 メガバイトまでです)")},
        {{.server = ok, .attachment = QString()}, QStringLiteral("添付するファイルが指定されていません")},
    };
    // Each row is taken by value so its attachment can be filled in below.
    for (Case c : cases) {
        // Only the last row has an empty attachment and a reason mentioning the attachment, so it
        // keeps its empty path; every other row without an attachment gets gif_.
        if (c.mail.attachment.isEmpty() && !c.expected.contains(QStringLiteral("添付"))) c.mail.attachment = gif_;
        SCOPED_TRACE(c.expected.toStdString());
        const auto result = send(c.mail);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.failure().reason.contains(c.expected)) << result.failure().reason.toStdString();
        EXPECT_EQ(result.failure().kind, korv::mail::MailFailure::Kind::Other);
    }
    // Zero connections proves that every row was refused before any network step.
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(server.mails().isEmpty());
    // The first connection to this server must then succeed.
    EXPECT_EQ(reasonOf(send({.server = ok, .attachment = gif_})), QString());
}

// A reply of hundreds of lines: the reason shows its first lines and then "…", the details
// hold every line.
TEST_F(MailFailure, LongReplyGivesAShortReasonAndTheWholeReplyAsDetails) {
    // refusalLines makes the server refuse the mail with a 900-line reply.
    SmtpTestServer server({.refusalLines = 900});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    const auto result = send({.server = server.address(), .attachment = gif_});
    ASSERT_FALSE(result);
    const QString reason = result.failure().reason;
    EXPECT_TRUE(reason.startsWith(
        QStringLiteral("メールがサーバーに受け付けられませんでした (サーバーの応答: 554 5.6.0 Refusal line 1 of 900")))
        << reason.toStdString();
    // The reason keeps the first three lines, the third followed by " …", drops the fourth, and
    // stays under 400 characters.
    EXPECT_TRUE(reason.contains(QStringLiteral("Refusal line 3 of 900 …"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("Refusal line 4 of 900"))) << reason.toStdString();
    EXPECT_LT(reason.size(), 400);

    const QString details = result.failure().details;
    // The details keep every line, with "< " marking server lines; continuation lines have a
    // hyphen after 554, and the last line has a space.
    for (int line : {1, 2, 450, 899})
        EXPECT_TRUE(details.contains(QStringLiteral("< 554-5.6.0 Refusal line %1 of 900\n").arg(line))) << line;
    EXPECT_TRUE(details.contains(QStringLiteral("< 554 5.6.0 Message refused\n")));
    EXPECT_TRUE(server.mails().isEmpty());
}

}  // namespace

// What arrives at a real SMTP server, read back with Python's email package.

#include "mail_fixture.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

using namespace korv::test;

namespace {

class MailDelivery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new SmtpTestServer;
        if (!server_->start()) FAIL() << server_->errorString().toStdString();
        dir_ = new QTemporaryDir;
        gif_ = writeFile(*dir_, QStringLiteral("korvimag.gif"), wallpaperBytes());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    // Sends and returns what the server stored for this one mail.
    static ReceivedMail sendAndReceive(Send mail) {
        if (mail.server.isEmpty()) mail.server = server_->address();
        if (mail.attachment.isEmpty()) mail.attachment = gif_;
        const qsizetype before = server_->mails().size();
        EXPECT_EQ(reasonOf(send(mail)), QString());
        const QList<ReceivedMail> mails = server_->mails();
        EXPECT_EQ(mails.size(), before + 1) << server_->errorString().toStdString();
        return mails.isEmpty() ? ReceivedMail{} : mails.last();
    }

    // What every message must be, whatever it carries.
    static void expectWellFormed(const ReceivedMail& m) {
        EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(u", ").toStdString();
        EXPECT_EQ(m.contentType, "multipart/mixed");
        EXPECT_TRUE(m.asciiOnly);
        EXPECT_LE(m.maxLineLength, 998);
        EXPECT_FALSE(m.bareLineFeed);
    }

    static inline SmtpTestServer* server_ = nullptr;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString gif_;
};

TEST_F(MailDelivery, EnvelopeHeadersBodyAndAttachmentArriveAsSent) {
    const ReceivedMail m = sendAndReceive({.body = QStringLiteral("夏の海")});
    expectWellFormed(m);

    EXPECT_EQ(m.envelopeFrom, kSender);
    EXPECT_EQ(m.envelopeTo, QStringList{kRecipient});
    EXPECT_EQ(m.headers.value("From"), kSender);
    EXPECT_EQ(m.headers.value("To"), kRecipient);
    EXPECT_EQ(m.headers.value("Subject"), kSubject);
    EXPECT_EQ(m.headers.value("MIME-Version"), "1.0");
    EXPECT_LT(std::abs(m.dateEpoch - double(QDateTime::currentSecsSinceEpoch())), 300)
        << m.headers.value("Date").toStdString();
    // Local time with its offset, English names: "Sun, 13 Dec 2026 09:39:44 +0900".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$)"))
            .match(m.rawHeaders.value("Date"))
            .hasMatch())
        << m.rawHeaders.value("Date").toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^<[^<>@\s]+@example\.jp>$)"))
                    .match(m.headers.value("Message-ID"))
                    .hasMatch())
        << m.headers.value("Message-ID").toStdString();

    EXPECT_EQ(m.bodyText, QStringLiteral("夏の海"));
    EXPECT_EQ(m.bodyCharset, "iso-2022-jp");
    EXPECT_EQ(m.bodyTransferEncoding, "7bit");

    ASSERT_EQ(m.attachments.size(), 1);
    const auto& a = m.attachments.first();
    EXPECT_EQ(a.fileName, "korvimag.gif");
    EXPECT_EQ(a.contentType, "image/gif");
    EXPECT_EQ(a.disposition, "attachment");
    EXPECT_EQ(a.transferEncoding, "base64");
    EXPECT_EQ(a.data, wallpaperBytes());
}

TEST_F(MailDelivery, EveryMailGetsItsOwnMessageId) {
    const QString first = sendAndReceive({}).headers.value("Message-ID");
    const QString second = sendAndReceive({}).headers.value("Message-ID");
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
}

// Which charset each body takes is checked in process (message_test.cpp); these two go through
// a real server and a reader that follows the JIS standard: a Windows wave dash comes out as the
// standard's, lines holding only dots survive the SMTP dialogue, and the UTF-8 fallback reads back.
TEST_F(MailDelivery, BodyTextArrivesIntactInTheRightCharset) {
    struct Case {
        QString body;
        QString expected;  // as decoded, lines ending in "\n"
        const char* charset;
    };
    const Case cases[] = {
        {QStringLiteral("海～山\n.\n..\n下"), QStringLiteral("海〜山\n.\n..\n下"), "iso-2022-jp"},
        {QStringLiteral("🌊 夏の海～"), QStringLiteral("🌊 夏の海〜"), "utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const ReceivedMail m = sendAndReceive({.body = c.body});
        expectWellFormed(m);
        EXPECT_EQ(m.bodyText, c.expected);
        EXPECT_EQ(m.bodyCharset, c.charset);
    }
}

TEST_F(MailDelivery, SubjectArrivesIntactAndStaysOneHeader) {
    struct Case {
        QString subject;
        QString expected;
        const char* rawStart;  // how the header is written
    };
    const QString longJapanese = QStringLiteral("夏の海と山の壁紙").repeated(12);
    const QString longAscii = QStringLiteral("Korvelin Wallpaper ").repeated(10).trimmed();
    const Case cases[] = {
        {kSubject, kSubject, "Korvelin Wallpaper"},
        {QStringLiteral("壁紙 夏の海"), QStringLiteral("壁紙 夏の海"), "=?ISO-2022-JP?B?"},
        {QStringLiteral("🌊 wave"), QStringLiteral("🌊 wave"), "=?UTF-8?B?"},
        {longJapanese, longJapanese, "=?ISO-2022-JP?B?"},
        {longAscii, longAscii, ""},
        {QStringLiteral("=?UTF-8?B?eA==?= literal"), QStringLiteral("=?UTF-8?B?eA==?= literal"), "=?UTF-8?B?PT9"},
        {QString(), QString(), ""},
        // A line break in the subject must not start a header of its own.
        {QStringLiteral("Hi\r\nBcc: evil@example.com"), QStringLiteral("Hi  Bcc: evil@example.com"), "Hi  Bcc"},
        // The subject is left as it is: no widening of half-width kana there.
        {QStringLiteral("ｶﾅ"), QStringLiteral("ｶﾅ"), "=?UTF-8?B?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.left(40).toStdString());
        const ReceivedMail m = sendAndReceive({.subject = c.subject});
        expectWellFormed(m);
        EXPECT_EQ(m.headers.value("Subject"), c.expected);
        EXPECT_TRUE(m.rawHeaders.value("Subject").startsWith(QLatin1StringView(c.rawStart)))
            << m.rawHeaders.value("Subject").toStdString();
        EXPECT_FALSE(m.headers.contains("Bcc"));
        EXPECT_EQ(m.envelopeTo, QStringList{kRecipient});
    }
}

TEST_F(MailDelivery, AttachmentKeepsItsBytesNameAndType) {
    struct Case {
        QString fileName;
        QByteArray data;
        const char* type;
    };
    const QByteArray jpeg =
        QByteArray("\xFF\xD8\xFF\xE0", 4) + wallpaperBytes().mid(4, 3000) + QByteArray("\xFF\xD9", 2);
    const Case cases[] = {
        {QStringLiteral("korvimag.gif"), wallpaperBytes(), "image/gif"},
        {QStringLiteral("korvimag.jpg"), jpeg, "image/jpeg"},
        {QStringLiteral("PHOTO.JPEG"), jpeg, "image/jpeg"},
        {QStringLiteral("壁紙 夏の海.gif"), wallpaperBytes(), "image/gif"},
        {QStringLiteral("とても長い名前の夏の海と山と空の壁紙をたくさん集めたものの一枚目.jpg"), jpeg, "image/jpeg"},
        {QStringLiteral("say \"hi\" \\ there.gif"), wallpaperBytes(), "image/gif"},
        {QStringLiteral("notes"), QByteArray("plain"), "application/octet-stream"},
        {QStringLiteral("ｶﾅ.gif"), wallpaperBytes(), "image/gif"},  // the file name is left as it is
        {QStringLiteral("empty.gif"), QByteArray(), "image/gif"},
        // Around the edges of a base64 line (57 bytes) and of a piece read from the file (1024 lines).
        {QStringLiteral("a.gif"), wallpaperBytes().left(1), "image/gif"},
        {QStringLiteral("b.gif"), wallpaperBytes().left(56), "image/gif"},
        {QStringLiteral("c.gif"), wallpaperBytes().left(57), "image/gif"},
        {QStringLiteral("d.gif"), wallpaperBytes().left(58), "image/gif"},
        {QStringLiteral("e.gif"), wallpaperBytes().repeated(6).left(57 * 1024), "image/gif"},
        {QStringLiteral("f.gif"), wallpaperBytes().repeated(6).left(57 * 1024 + 1), "image/gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        QTemporaryDir dir;
        const ReceivedMail m = sendAndReceive({.attachment = writeFile(dir, c.fileName, c.data)});
        expectWellFormed(m);
        ASSERT_EQ(m.attachments.size(), 1);
        EXPECT_EQ(m.attachments[0].fileName, c.fileName);
        EXPECT_EQ(m.attachments[0].contentType, c.type);
        EXPECT_EQ(m.attachments[0].data, c.data);
        EXPECT_EQ(m.bodyText, QStringLiteral("夏の海"));
    }
}

TEST_F(MailDelivery, ServerSettingFormsReachTheServer) {
    const QString port = QString::number(server_->port());
    const QString forms[] = {QStringLiteral("127.0.0.1:") + port, QStringLiteral("smtp://127.0.0.1:") + port,
                             QStringLiteral("SMTP://127.0.0.1:") + port + u'/',
                             QStringLiteral("  127.0.0.1:") + port + u' '};
    for (const QString& form : forms) {
        SCOPED_TRACE(form.toStdString());
        sendAndReceive({.server = form});
    }
}

TEST_F(MailDelivery, AddressesAreTrimmedAndInternationalDomainsGoInAsciiForm) {
    const ReceivedMail m =
        sendAndReceive({.recipient = QStringLiteral("  device@例え.jp "), .sender = QStringLiteral("me@example.jp ")});
    EXPECT_EQ(m.envelopeTo, QStringList{QStringLiteral("device@xn--r8jz45g.jp")});
    EXPECT_EQ(m.headers.value("To"), QStringLiteral("device@xn--r8jz45g.jp"));
    EXPECT_EQ(m.envelopeFrom, kSender);
}

// Addresses as the Japanese carriers issued them: not dot-atoms, and still the owners' addresses.
// They go unchanged in the envelope, and quoted in the headers, where a reader takes the quoted
// form for the very same address.
TEST_F(MailDelivery, CarrierAddressesArriveUnchanged) {
    const QString addresses[] = {QStringLiteral("taro..yamada@docomo.ne.jp"), QStringLiteral("abc.@ezweb.ne.jp"),
                                 QStringLiteral(".abc@softbank.ne.jp"), QStringLiteral("a.-_.b...@docomo.ne.jp")};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const ReceivedMail m = sendAndReceive({.recipient = address, .sender = address});
        expectWellFormed(m);
        EXPECT_EQ(m.envelopeTo, QStringList{address});
        EXPECT_EQ(m.envelopeFrom, address);
        EXPECT_EQ(m.headers.value("To"), address);
        EXPECT_EQ(m.headers.value("From"), address);
    }
}

// The largest attachment allowed goes whole (a server of its own: reading ten megabytes back is slow).
TEST(MailLargeAttachment, LargestSizeAllowedArrivesWhole) {
    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QTemporaryDir dir;
    QByteArray data = wallpaperBytes().repeated(korv::mail::kMaxAttachmentBytes / wallpaperBytes().size() + 1);
    data.truncate(korv::mail::kMaxAttachmentBytes);
    const QString path = writeFile(dir, QStringLiteral("large.gif"), data);
    EXPECT_EQ(reasonOf(send({.server = server.address(), .attachment = path})), QString());
    const QList<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].defects.isEmpty());
    ASSERT_EQ(mails[0].attachments.size(), 1);
    EXPECT_TRUE(mails[0].attachments[0].data == data);  // not EXPECT_EQ: ten megabytes in a message help nobody
}

TEST(MailOverIpv6, BracketedLoopbackAddressWorks) {
    SmtpTestServer server({.host = QStringLiteral("::1")});
    if (!server.start()) GTEST_SKIP() << "no IPv6 loopback here: " << server.errorString().toStdString();
    QTemporaryDir dir;
    const QString gif = writeFile(dir, QStringLiteral("korvimag.gif"), wallpaperBytes());
    EXPECT_EQ(reasonOf(send({.server = server.address(), .attachment = gif})), QString());
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].attachments.value(0).data, wallpaperBytes());
}

}  // namespace

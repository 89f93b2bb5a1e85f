// The message as the module writes it, read back in process: which charset the text takes and
// what a reader makes of it; its size, known before it is read (libcurl announces it with
// SIZE=); and an attachment that changes under it ends the send instead of sending a wrong mail.

#include "mail/message.h"

#include "mail_fixture.h"
#include "message_reader.h"

using namespace korv::test;
using korv::mail::detail::MessageStream;
using korv::mail::detail::openAttachment;

namespace {

QByteArray readAll(MessageStream& stream, qint64 piece) {
    QByteArray out;
    QByteArray buffer(piece, Qt::Uninitialized);
    while (true) {
        const auto n = stream.read(buffer.data(), piece);
        if (!n) {
            ADD_FAILURE() << n.failure().reason.toStdString();
            return out;
        }
        if (*n == 0) return out;
        out.append(buffer.constData(), *n);
    }
}

// The whole message as the module writes it, with a small attachment.
QByteArray messageWith(const QString& subject, const QString& body) {
    QTemporaryDir dir;
    auto file = openAttachment(writeFile(dir, QStringLiteral("korvimag.gif"), wallpaperBytes().left(100)));
    if (!file) {
        ADD_FAILURE() << file.failure().reason.toStdString();
        return {};
    }
    MessageStream stream({"me@example.jp", "device@korvelin.example", subject, body}, std::move(file).value());
    return readAll(stream, 65'536);
}

// ISO-2022-JP, 7bit, when every line of the body can be written in JIS X 0208 as every reader
// reads it; UTF-8 in base64 otherwise.
TEST(MailMessage, BodyTakesIso2022JpWhereItCanAndUtf8Otherwise) {
    struct Case {
        QString body;
        QString expected;  // as a reader decodes it, lines ending in "\n"
        const char* charset;
    };
    const QString longLine(2000, u'a');
    const QString longJapanese = QStringLiteral("夏の海").repeated(200);  // over 998 octets as ISO-2022-JP
    const Case cases[] = {
        {QStringLiteral("夏の海"), QStringLiteral("夏の海"), "ISO-2022-JP"},
        {QStringLiteral("beach"), QStringLiteral("beach"), "ISO-2022-JP"},
        {QString(), QString(), "ISO-2022-JP"},
        {QStringLiteral("¥100 と Ω"), QStringLiteral("¥100 と Ω"), "ISO-2022-JP"},
        {QStringLiteral("一行目\r\n二行目\r三行目\n"), QStringLiteral("一行目\n二行目\n三行目\n"), "ISO-2022-JP"},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there"), "ISO-2022-JP"},
        // Half-width katakana go full-width, as Japanese mailers send them, and so fit ISO-2022-JP.
        {QStringLiteral("ｶﾅ の 写真"), QStringLiteral("カナ の 写真"), "ISO-2022-JP"},
        {QStringLiteral("ｶﾞｲﾄﾞﾌﾞｯｸ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳﾞｧｲｵﾘﾝ"), QStringLiteral("ガイドブック パピプペポ ヴァイオリン"),
         "ISO-2022-JP"},
        {QStringLiteral("｢ｱｲｳ｣､ﾃｽﾄ｡ﾅｶ･ｸﾛ ｰ"), QStringLiteral("「アイウ」、テスト。ナカ・クロ ー"), "ISO-2022-JP"},
        // Marks that join nothing stay marks: ﾜﾞ would be ヷ, which JIS X 0208 lacks.
        {QStringLiteral("ﾜﾞ ﾏﾟ ﾞ ﾟ ﾎﾞﾟ"), QStringLiteral("ワ゛ マ゜ ゛ ゜ ボ゜"), "ISO-2022-JP"},
        // What Windows types for six JIS characters goes as those characters: a picture named on
        // Windows with a wave dash stays ISO-2022-JP, and reads as the same wave dash.
        {QStringLiteral("海～山"), QStringLiteral("海〜山"), "ISO-2022-JP"},
        {QStringLiteral("～－∥￠￡￢"), QStringLiteral("〜−‖¢£¬"), "ISO-2022-JP"},
        {QStringLiteral("〜−‖¢£¬"), QStringLiteral("〜−‖¢£¬"), "ISO-2022-JP"},
        {QStringLiteral("ｶﾅ～"), QStringLiteral("カナ〜"), "ISO-2022-JP"},
        // Not in JIS X 0208: these go as UTF-8, widened and with the JIS characters all the same.
        {QStringLiteral("ｶﾅ 🌊"), QStringLiteral("カナ 🌊"), "UTF-8"},
        {QStringLiteral("海～山 🌊"), QStringLiteral("海〜山 🌊"), "UTF-8"},
        {QStringLiteral("🌊 夏の海"), QStringLiteral("🌊 夏の海"), "UTF-8"},
        // CP932's vendor rows have no JIS X 0208 cell: a reader of standard ISO-2022-JP would
        // garble them.
        {QStringLiteral("①番"), QStringLiteral("①番"), "UTF-8"},
        {QStringLiteral("Ⅳ 髙橋 ㈱"), QStringLiteral("Ⅳ 髙橋 ㈱"), "UTF-8"},
        {QStringLiteral("café"), QStringLiteral("café"), "UTF-8"},
        {QStringLiteral("esc\x1b(Bx"), QStringLiteral("esc\x1b(Bx"), "UTF-8"},
        {longLine, longLine, "UTF-8"},  // too long for a 7bit line
        {longJapanese, longJapanese, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        const ReadMessage m = readMessage(messageWith(kSubject, c.body));
        ASSERT_EQ(m.error, QString());
        EXPECT_EQ(m.text, c.expected);
        EXPECT_EQ(m.textCharset, c.charset);
        EXPECT_EQ(m.textTransferEncoding, m.textCharset == "UTF-8" ? "base64" : "7bit");
        // Each ISO-2022-JP line shifts back to ASCII before it ends (RFC 1468).
        for (const QByteArray& line : m.textContent.split('\n')) {
            const qsizetype lastShift = line.lastIndexOf('\x1b');
            EXPECT_TRUE(lastShift < 0 || line.mid(lastShift, 3) == "\x1b(B") << line.toStdString();
        }
    }
}

TEST(MailMessage, SizeIsExactlyWhatTheStreamGives) {
    QTemporaryDir dir;
    const QByteArray data = wallpaperBytes().repeated(30);
    for (qint64 size : {0, 1, 2, 3, 56, 57, 58, 57 * 1024 - 1, 57 * 1024, 57 * 1024 + 1, 57 * 2048 + 100, 300'000}) {
        for (qint64 piece : {1'000, 65'536}) {
            SCOPED_TRACE(std::to_string(size) + " bytes read " + std::to_string(piece) + " at a time");
            auto file = openAttachment(writeFile(dir, QStringLiteral("a.gif"), data.left(size)));
            ASSERT_TRUE(file) << file.failure().reason.toStdString();
            MessageStream stream({"me@example.jp", "device@korvelin.example", kSubject, QStringLiteral("夏の海")},
                                 std::move(file).value());
            const QByteArray message = readAll(stream, piece);
            EXPECT_EQ(message.size(), stream.size());
            EXPECT_TRUE(message.endsWith("--\r\n"));
            for (const QByteArray& line : message.split('\n')) EXPECT_LE(line.size(), 78);
        }
    }
}

TEST(MailMessage, AttachmentShorterThanWhenOpenedEndsTheStream) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.gif"), wallpaperBytes().repeated(20));
    auto file = openAttachment(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(QFile::resize(path, 100'000));
    MessageStream stream({"me@example.jp", "device@korvelin.example", kSubject, QString()}, std::move(file).value());
    QByteArray buffer(65'536, Qt::Uninitialized);
    korv::Result<qint64> n = 0;
    while ((n = stream.read(buffer.data(), buffer.size())) && *n > 0) {
    }
    ASSERT_FALSE(n);
    EXPECT_EQ(n.failure().reason,
              QStringLiteral("添付するファイル「%1」が送信中に短くなりました。ファイルを書き換えている"
                             "プログラムがあれば、終わってからもう一度送ってください。")
                  .arg(path));
}

}  // namespace

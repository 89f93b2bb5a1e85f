// The message as a stream: its size is known before it is read (libcurl announces it with
// SIZE=), and an attachment that changes under it ends the send instead of sending a wrong mail.

#include "mail/message.h"

#include "mail_fixture.h"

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
                             "プログラムがあれば、終わってからもう一度送ってください")
                  .arg(path));
}

}  // namespace

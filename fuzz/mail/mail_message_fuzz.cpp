// The message as the module writes it from a picture's name, a subject and a body, whatever
// they hold. It must be a message every reader takes: 7-bit, CRLF only, lines of at most 998
// octets, one header per header line, the parts where they belong. Read back as a reader would,
// it must give the subject (control characters as spaces), the body (half-width kana widened,
// the CP932 characters as JIS X 0208 has them, line ends as "\n"), and the file's name and bytes.
//
// Input: one byte (bit 0: the texts are UTF-16), one byte (how much is read at a time), then the
// file's name, the subject and the body, separated by 0x1F. The attachment holds the input itself.

#include "fuzz_text.h"
#include "mail/message.h"
#include "mail/message_reader.h"

#include "base/text.h"

#include <QFile>
#include <QTemporaryDir>

using namespace korv::mail::detail;

namespace {

// What a reader gives back for a text the module wrote as UTF-8: a lone surrogate is not UTF-8.
QString throughUtf8(const QString& text) {
    return QString::fromUtf8(text.toUtf8());
}

// A name the file system takes: no "/" and no NUL, not "." or "..", not too long.
QString fileNameFrom(const QString& wanted) {
    QString name = wanted;
    name.replace(u'/', u'_').replace(QChar(0), u'_');
    while (QFile::encodeName(name).size() > 200) name.chop(1);
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("korvimag.gif");
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static QTemporaryDir dir;
    const QByteArrayView bytes(data, qsizetype(size));
    const bool utf16 = data[0] & 1;
    const qint64 piece = data[1] * 37 + 1;
    const QList<QByteArrayView> texts = korv::fuzz::pieces(bytes.sliced(2), 3);
    const QString subject = korv::fuzz::text(texts[1], utf16);
    const QString body = korv::fuzz::text(texts[2], utf16);

    // Not QTemporaryDir::filePath: it takes a name starting with ":" for one of Qt's resources.
    const QString path = dir.path() + u'/' + fileNameFrom(korv::fuzz::text(texts[0], utf16));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size())
            korv::fuzz::broken("writing the attachment", path);
    }
    auto attachment = openAttachment(path);
    if (!attachment) korv::fuzz::broken("opening the attachment", attachment.failure().reason);
    const QString fileName = attachment->fileName();
    MessageStream stream({"me@example.jp", "device@korvelin.example", subject, body}, std::move(attachment).value());

    QByteArray message;
    QByteArray buffer(piece, Qt::Uninitialized);
    while (true) {
        const korv::Result<qint64> n = stream.read(buffer.data(), piece);
        if (!n) korv::fuzz::broken("reading the message", n.failure().reason);
        if (*n == 0) break;
        message.append(buffer.constData(), *n);
    }
    QFile::remove(path);
    if (message.size() != stream.size()) korv::fuzz::broken("size", QString::number(stream.size()));
    if (message.count("\r\n.") != stream.transmittedSize() - stream.size())
        korv::fuzz::broken("dots doubled on the way", QString::number(stream.transmittedSize()));

    const korv::test::ReadMessage m = korv::test::readMessage(message);
    if (!m.error.isEmpty()) korv::fuzz::broken("form", m.error);
    if (m.delimiters != 3) korv::fuzz::broken("boundaries", QString::number(m.delimiters));

    QString expectedSubject = subject;
    for (QChar& c : expectedSubject)
        if (korv::isControlCharacter(c)) c = u' ';
    const QString gotSubject = korv::test::decodeHeaderValue(m.headers.value("subject"));
    if (gotSubject != throughUtf8(expectedSubject)) korv::fuzz::broken("subject", gotSubject);

    QString expectedBody = withJisCharacters(widenHalfWidthKana(body));
    expectedBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (m.text != throughUtf8(expectedBody)) korv::fuzz::broken("body", m.text);
    if (m.textCharset == "ISO-2022-JP") {
        if (m.textTransferEncoding != "7bit") korv::fuzz::broken("ISO-2022-JP not 7bit", m.text);
        for (const QByteArray& line : m.textContent.split('\n')) {
            const qsizetype shift = line.lastIndexOf('\x1b');
            if (shift >= 0 && line.mid(shift, 3) != "\x1b(B") korv::fuzz::broken("line not ending in ASCII", m.text);
        }
    } else if (m.textCharset != "UTF-8" || m.textTransferEncoding != "base64") {
        korv::fuzz::broken("charset", QString::fromLatin1(m.textCharset));
    }

    if (m.attachmentName != throughUtf8(fileName)) korv::fuzz::broken("file name", m.attachmentName);
    if (m.attachmentData != bytes) korv::fuzz::broken("attachment", QString::number(m.attachmentData.size()));
    return 0;
}

#include "mail/message.h"

#include "mail/addresses.h"
#include "mail/reason_texts.h"

#include "base/text.h"

#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace korv::mail::detail {

namespace {

constexpr qsizetype kMaxLineOctets = 998;  // RFC 5322 2.1.1
// Encoded words and RFC 2231 pieces are kept this short so that "Subject: " or a folded
// line with its leading space stays within 78 characters.
constexpr qsizetype kMaxPiece = 66;

const QByteArray kCrLf = "\r\n";

// Base64 lines of 76 characters, 57 bytes of the file each; the file is read this many lines
// at a time.
constexpr qint64 kLineBytes = 57;
constexpr qint64 kChunkBytes = kLineBytes * 1024;

// What the attachment of `bytes` bytes becomes: base64 in lines of 76, CRLF between them.
qint64 encodedSize(qint64 bytes) {
    const qint64 base64 = (bytes + 2) / 3 * 4;
    const qint64 lines = (base64 + 75) / 76;
    return lines == 0 ? 0 : base64 + 2 * (lines - 1);
}

// Six JIS X 0208 cells have two Unicode readings: the one Windows (CP932) gives them and the
// one of the JIS standard, which every ISO-2022-JP reader follows. The cells are 1-33, 1-34,
// 1-61, 1-81, 1-82 and 2-44.
struct CellReadings {
    char16_t windows;
    char16_t jis;
};
constexpr CellReadings kTwoReadings[] = {
    {u'～', u'〜'}, {u'－', u'−'}, {u'∥', u'‖'}, {u'￠', u'¢'}, {u'￡', u'£'}, {u'￢', u'¬'},
};

// Rows 1-8 and 16-84 are JIS X 0208 itself; row 13 (circled numbers and the like) and
// rows 89-92 are vendor additions that standard decoders reject.
bool isStandardJisCell(quint8 first, quint8 second) {
    const bool rowOk = (first >= 0x21 && first <= 0x28) || (first >= 0x30 && first <= 0x74);
    return rowOk && second >= 0x21 && second <= 0x7E;
}

bool isPrintableAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// Code points, so that a surrogate pair is never split between two encoded pieces.
QList<QStringView> codePoints(QStringView text) {
    QList<QStringView> points;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        points.append(text.mid(i, n));
        i += n;
    }
    return points;
}

// RFC 2047 B-encoded words, ISO-2022-JP for Japanese text that it can hold, UTF-8 for
// anything else; joined by folding white space, which readers drop between encoded words.
QByteArray encodedWords(const QString& text) {
    const bool jis = !isPrintableAscii(text) && toIso2022Jp(text).has_value();
    const QByteArray prefix = jis ? "=?ISO-2022-JP?B?" : "=?UTF-8?B?";
    auto encode = [&](QStringView piece) -> QByteArray {
        const QByteArray bytes = jis ? *toIso2022Jp(piece) : piece.toUtf8();
        return prefix + bytes.toBase64() + "?=";
    };
    QList<QByteArray> words;
    QString piece;
    for (QStringView point : codePoints(text)) {
        const QString longer = piece + point.toString();
        if (!piece.isEmpty() && encode(longer).size() > kMaxPiece) {
            words.append(encode(piece));
            piece = point.toString();
        } else {
            piece = longer;
        }
    }
    if (!piece.isEmpty()) words.append(encode(piece));
    return words.join(kCrLf + ' ');
}

QByteArray quotedString(const QString& text) {
    return '"' + text.toLatin1() + '"';
}

// A parameter value that can go as a plain quoted string.
bool isPlainParameter(const QString& text) {
    return isPrintableAscii(text) && !text.contains(u'"') && !text.contains(u'\\') &&
           !text.contains(QStringLiteral("=?")) && text.size() <= kMaxPiece - 10;
}

// RFC 2231: filename*=UTF-8''%E5%A4%8F..., cut into numbered pieces when long.
QByteArray rfc2231Parameter(const QByteArray& name, const QString& value) {
    static const QByteArray attrChars = "!#$&+-.^_`|~";
    QList<QByteArray> pieces{QByteArray()};
    for (QStringView point : codePoints(value)) {
        QByteArray encoded;
        for (char byte : point.toUtf8()) {
            const uchar b = uchar(byte);
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                attrChars.contains(char(b)))
                encoded += char(b);
            else
                encoded += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        }
        if (!pieces.last().isEmpty() && pieces.last().size() + encoded.size() > kMaxPiece - 20)
            pieces.append(QByteArray());
        pieces.last() += encoded;
    }
    if (pieces.size() == 1) return name + "*=UTF-8''" + pieces.first();
    QList<QByteArray> parts;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        parts.append(name + '*' + QByteArray::number(i) + '*' + '=' + (i == 0 ? "UTF-8''" : "") + pieces[i]);
    return parts.join(';' + kCrLf + ' ');
}

QByteArray subjectHeader(const QString& subject) {
    // A subject is one line: whatever control characters it holds become spaces, so they
    // can neither end the header nor turn up encoded inside it.
    QString line = subject;
    for (QChar& c : line)
        if (isControlCharacter(c)) c = u' ';
    if (isPrintableAscii(line) && !line.contains(QStringLiteral("=?")) && line.size() <= kMaxPiece)
        return "Subject: " + line.toLatin1();
    return "Subject: " + encodedWords(line);
}

QByteArray dateHeader() {
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(absOffset / 60, 2, 10, QChar(u'0'))
                             .arg(absOffset % 60, 2, 10, QChar(u'0'));
    // The C locale gives the English day and month names that RFC 5322 asks for.
    return "Date: " +
           (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) + u' ' + zone).toLatin1();
}

QByteArray messageIdHeader(const QByteArray& from) {
    QByteArray domain = from.mid(from.lastIndexOf('@') + 1);
    bool ok = !domain.isEmpty() && !domain.startsWith('.') && !domain.endsWith('.');
    for (char c : domain) ok = ok && (std::isalnum(uchar(c)) || c == '-' || c == '.' || c == '_');
    if (!ok) domain = "korvimag.invalid";
    return "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain + '>';
}

struct TextPart {
    QByteArray headers;
    QByteArray content;  // without a final CRLF: the one before the next boundary is not the text's
};

TextPart textPart(const QString& body) {
    QString text = withJisCharacters(widenHalfWidthKana(body));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QList<QStringView> lines = QStringView(text).split(u'\n');

    QList<QByteArray> jisLines;
    for (QStringView line : lines) {
        const std::optional<QByteArray> encoded = toIso2022Jp(line);
        if (!encoded || encoded->size() > kMaxLineOctets) break;
        jisLines.append(*encoded);
    }
    if (jisLines.size() == lines.size())
        return {"Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n",
                jisLines.join(kCrLf)};

    QString crlfText = text;
    crlfText.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray encoded = crlfText.toUtf8().toBase64();
    QList<QByteArray> encodedLines;
    for (qsizetype i = 0; i < encoded.size(); i += 76) encodedLines.append(encoded.mid(i, 76));
    return {"Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n",
            encodedLines.join(kCrLf)};
}

QByteArray attachmentHeaders(const QString& fileName) {
    QByteArray name, disposition;
    if (isPlainParameter(fileName)) {
        name = " name=" + quotedString(fileName);
        disposition = " filename=" + quotedString(fileName);
    } else {
        // RFC 2231 for both. Encoded words inside name="..." are common but not allowed
        // (RFC 2047 5), and strict parsers flag them.
        name = ' ' + rfc2231Parameter("name", fileName);
        disposition = ' ' + rfc2231Parameter("filename", fileName);
    }
    return "Content-Type: " + contentTypeFor(fileName) + ";\r\n" + name + kCrLf +
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment;\r\n" +
           disposition + kCrLf;
}

// Full-width forms of U+FF61 to U+FF9F, in order: punctuation, small kana, the long vowel
// mark, the kana from ア to ン, and the two sound marks.
constexpr char16_t kFullWidthKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
    u"ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(std::size(kFullWidthKana) - 1 == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoicedMark = 0xFF9E;      // ﾞ
constexpr char16_t kSemiVoicedMark = 0xFF9F;  // ﾟ

// The kana a sound mark turns `base` into, or 0 when they do not join (ﾜﾞ would be ヷ, which
// JIS X 0208 lacks, so it stays ワ゛).
char16_t joined(char16_t base, char16_t mark) {
    const bool haRow = base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0;
    if (mark == kSemiVoicedMark) return haRow ? char16_t(base + 2) : 0;
    if (base == u'ウ') return u'ヴ';
    const bool kaToTo = (base >= u'カ' && base <= u'チ' && (base - u'カ') % 2 == 0) ||
                        (base >= u'ツ' && base <= u'ト' && (base - u'ツ') % 2 == 0);
    return kaToTo || haRow ? char16_t(base + 1) : 0;
}

}  // namespace

QString widenHalfWidthKana(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xFF61 || c > 0xFF9F) {
            out += text[i];
            continue;
        }
        const char16_t wide = kFullWidthKana[c - 0xFF61];
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        if (next == kVoicedMark || next == kSemiVoicedMark) {
            if (const char16_t voiced = joined(wide, next)) {
                out += QChar(voiced);
                ++i;
                continue;
            }
        }
        out += QChar(wide);
    }
    return out;
}

QString withJisCharacters(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out)
        for (const CellReadings& r : kTwoReadings)
            if (c == r.windows) c = r.jis;
    return out;
}

std::optional<QByteArray> toIso2022Jp(QStringView line) {
    bool ascii = true;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        // ESC, SI, SO and the like would be read as shifts; other control characters have no
        // place in a 7bit body either. Tabs are ordinary text.
        if ((u < 0x20 && u != u'\t') || u == 0x7F) return std::nullopt;
        ascii = ascii && u < 0x80;
    }
    if (ascii) return line.toLatin1();

    // Qt's converter (ICU's) reads the six cells of two readings as Windows does: it knows
    // 〜 only as ～. The line is given to it in those spellings, and a Windows spelling that
    // came in as such is refused, since a reader would give back the other character.
    QString spelled = line.toString();
    for (QChar& c : spelled) {
        for (const CellReadings& r : kTwoReadings) {
            if (c == r.windows) return std::nullopt;
            if (c == r.jis) c = r.windows;
        }
    }
    QStringEncoder encoder("ISO-2022-JP", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return std::nullopt;
    QByteArray bytes = encoder.encode(spelled);
    if (encoder.hasError()) return std::nullopt;
    QStringDecoder decoder("ISO-2022-JP", QStringConverter::Flag::Stateless);
    const QString back = decoder.decode(bytes);
    if (back != spelled || decoder.hasError()) return std::nullopt;

    // Walk the escapes: only ASCII, JIS X 0201 Roman and JIS X 0208 may appear (RFC 1468),
    // and every double-byte cell must be one of the standard's own rows.
    enum class Set { Ascii, Roman, Kanji } set = Set::Ascii;
    for (qsizetype i = 0; i < bytes.size();) {
        if (bytes[i] == '\x1b') {
            const QByteArray escape = bytes.mid(i, 3);
            if (escape == "\x1b(B")
                set = Set::Ascii;
            else if (escape == "\x1b(J")
                set = Set::Roman;
            else if (escape == "\x1b$B" || escape == "\x1b$@")
                set = Set::Kanji;
            else
                return std::nullopt;
            i += 3;
        } else if (set == Set::Kanji) {
            if (i + 1 >= bytes.size() || !isStandardJisCell(quint8(bytes[i]), quint8(bytes[i + 1])))
                return std::nullopt;
            i += 2;
        } else {
            if (uchar(bytes[i]) >= 0x80) return std::nullopt;
            ++i;
        }
    }
    // The converter leaves the last shift open; a line must end in ASCII.
    if (set != Set::Ascii) bytes += "\x1b(B";
    return bytes;
}

QByteArray contentTypeFor(const QString& fileName) {
    const QString suffix = fileName.section(u'.', -1).toLower();
    if (!fileName.contains(u'.')) return "application/octet-stream";
    if (suffix == u"gif") return "image/gif";
    if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"jpe") return "image/jpeg";
    return "application/octet-stream";
}

MessageStream::MessageStream(const MailContent& content, AttachmentFile attachment)
    : attachment_(std::move(attachment)), attachmentLeft_(attachment_.size()) {
    const TextPart text = textPart(content.body);
    // Base64 never holds "=_", so only the text could clash with the boundary.
    QByteArray boundary;
    do {
        boundary = "=_korvimag_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    } while (text.content.contains(boundary));

    QByteArray& m = head_;
    m += dateHeader() + kCrLf;
    m += "From: " + headerAddress(content.from) + kCrLf;
    m += "To: " + headerAddress(content.to) + kCrLf;
    m += subjectHeader(content.subject) + kCrLf;
    m += messageIdHeader(content.from) + kCrLf;
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    m += kCrLf;
    m += "This is a multi-part message in MIME format.\r\n";
    m += "\r\n--" + boundary + kCrLf;
    m += text.headers + kCrLf + text.content;
    m += "\r\n--" + boundary + kCrLf;
    m += attachmentHeaders(attachment_.fileName()) + kCrLf;
    tail_ = "\r\n--" + boundary + "--\r\n";
    size_ = head_.size() + encodedSize(attachment_.size()) + tail_.size();
    dotsDoubled_ = head_.count("\r\n.");
}

bool MessageStream::refill() {
    const qint64 want = std::min(kChunkBytes, attachmentLeft_);
    QByteArray chunk(want, Qt::Uninitialized);
    const Result<qint64> got = attachment_.read(chunk.data(), want);
    if (!got) {
        failure_ = got.failure();
        return false;
    }
    if (*got < want) {
        failure_ = problemFailure(Problem::AttachmentShrank, {.file = attachment_.path()});
        return false;
    }
    attachmentLeft_ -= want;
    pending_.clear();
    offset_ = 0;
    for (qint64 i = 0; i < want; i += kLineBytes) {
        if (!firstLine_) pending_ += kCrLf;
        pending_ += QByteArrayView(chunk).sliced(i, std::min(kLineBytes, want - i)).toByteArray().toBase64();
        firstLine_ = false;
    }
    return true;
}

Result<qint64> MessageStream::read(char* buffer, qint64 max) {
    if (failure_) return *failure_;
    qint64 written = 0;
    auto copyFrom = [&](const QByteArray& source) {
        const qint64 n = std::min(max - written, qint64(source.size()) - offset_);
        std::memcpy(buffer + written, source.constData() + offset_, size_t(n));
        written += n;
        offset_ += n;
        return offset_ == source.size();
    };
    while (written < max && part_ != Part::End) {
        switch (part_) {
            case Part::Head:
                if (copyFrom(head_)) {
                    part_ = Part::Attachment;
                    offset_ = 0;
                }
                break;
            case Part::Attachment:
                if (offset_ < pending_.size()) {
                    copyFrom(pending_);
                } else if (attachmentLeft_ > 0) {
                    if (!refill()) return *failure_;
                } else {
                    part_ = Part::Tail;
                    offset_ = 0;
                }
                break;
            case Part::Tail:
                if (copyFrom(tail_)) part_ = Part::End;
                break;
            case Part::End:
                break;
        }
    }
    return written;
}

}  // namespace korv::mail::detail

#pragma once

// Reading back a message the module wrote, as a mail reader would, without a server: its form
// (7-bit, CRLF, line lengths), its headers, the text part decoded by its charset and the
// attachment's name and bytes. The message tests and the message fuzz target share it; what
// arrives through a real server is read by Python's email package instead (read_mail.py).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

namespace korv::test {

// ISO-2022-JP as a reader that follows JIS X 0208 decodes it. Qt's converter reads six cells as
// Windows does (1-33 as ～ where the standard, Python and the device have 〜); here they read as
// the standard says.
inline QString decodeIso2022Jp(const QByteArray& bytes) {
    QStringDecoder decoder("ISO-2022-JP");
    QString text = decoder.decode(bytes);
    static const QString windows = QStringLiteral("～－∥￠￡￢");
    static const QString standard = QStringLiteral("〜−‖¢£¬");
    for (QChar& c : text)
        if (const qsizetype i = windows.indexOf(c); i >= 0) c = standard[i];
    return text;
}

inline QString decodeCharset(const QByteArray& charset, const QByteArray& bytes) {
    if (charset.compare("ISO-2022-JP", Qt::CaseInsensitive) == 0) return decodeIso2022Jp(bytes);
    if (charset.compare("UTF-8", Qt::CaseInsensitive) == 0) return QString::fromUtf8(bytes);
    return QStringLiteral("(unknown charset %1)").arg(QString::fromLatin1(charset));
}

// A header value with its RFC 2047 encoded words decoded; white space between two encoded words
// is dropped, as readers do.
inline QString decodeHeaderValue(const QByteArray& value) {
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?[Bb]\?([A-Za-z0-9+/=]*)\?=)"));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype at = 0;
    bool lastWasWord = false;
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        const QString between = text.mid(at, m.capturedStart() - at);
        if (!(lastWasWord && between.trimmed().isEmpty())) out += between;
        out += decodeCharset(m.captured(1).toLatin1(), QByteArray::fromBase64(m.captured(2).toLatin1()));
        at = m.capturedEnd();
        lastWasWord = true;
    }
    return out + text.mid(at);
}

// Bytes that are not allowed in a header value or a parameter are left to the checks above.
inline QString percentDecodeUtf8(const QByteArray& encoded) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

struct ReadMessage {
    QString error;  // empty when the message has the form a reader expects

    QMap<QByteArray, QByteArray> headers;  // name in lower case -> value, unfolded (CRLFs dropped)
    QByteArray boundary;
    int delimiters = 0;  // "--boundary" lines, the closing one included

    QByteArray textCharset;  // as the part's header says it
    QByteArray textTransferEncoding;
    QByteArray textContent;  // as sent
    QString text;            // decoded, lines ending in "\n"

    QString attachmentName;  // from Content-Disposition's filename
    QByteArray attachmentData;
};

namespace detail {

// Headers of a part: name: value lines, continuation lines starting with white space.
inline bool readHeaders(const QList<QByteArray>& lines, QMap<QByteArray, QByteArray>& headers, QString& error) {
    QByteArray name;
    static const QRegularExpression field(QStringLiteral("^[!-9;-~]+:"));
    for (const QByteArray& line : lines) {
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (name.isEmpty()) {
                error = QStringLiteral("continuation line before any header");
                return false;
            }
            headers[name] += line;
            continue;
        }
        if (!field.match(QString::fromLatin1(line)).hasMatch()) {
            error = QStringLiteral("not a header line: ") + QString::fromLatin1(line.left(80));
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        name = line.left(colon).toLower();
        headers[name] = line.mid(colon + 1).startsWith(' ') ? line.mid(colon + 2) : line.mid(colon + 1);
    }
    return true;
}

// The value of a parameter, with RFC 2231's continuations and charset.
inline QString parameter(const QByteArray& header, const QByteArray& name) {
    static const QRegularExpression plain(QStringLiteral(R"(;\s*([A-Za-z*0-9-]+)=("(?:[^"\\]|\\.)*"|[^;\s]*))"));
    QMap<int, QByteArray> pieces;
    QByteArray quoted;
    bool found = false, extended = false;
    for (const QRegularExpressionMatch& m : plain.globalMatch(QString::fromLatin1(header))) {
        const QByteArray key = m.captured(1).toLatin1();
        QByteArray value = m.captured(2).toLatin1();
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            quoted = value.startsWith('"') ? value.mid(1, value.size() - 2).replace("\\\"", "\"").replace("\\\\", "\\")
                                           : value;
        } else if (key.compare(name + '*', Qt::CaseInsensitive) == 0) {
            pieces[0] = value;
            extended = true;
        } else if (key.startsWith(name + '*')) {
            const QByteArray index = key.mid(name.size() + 1).replace('*', "");
            pieces[index.toInt()] = value;
            extended = true;
        }
    }
    if (extended) {
        QByteArray joined;
        for (const QByteArray& piece : pieces) joined += piece;
        const qsizetype quote = joined.indexOf("''");
        return percentDecodeUtf8(quote >= 0 ? joined.mid(quote + 2) : joined);
    }
    return found ? QString::fromLatin1(quoted) : QString();
}

}  // namespace detail

inline ReadMessage readMessage(const QByteArray& message) {
    ReadMessage m;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (uchar(c) >= 0x80 || c == '\0') {
            m.error = QStringLiteral("byte %1 at %2 is not 7-bit text").arg(uchar(c)).arg(i);
            return m;
        }
        if ((c == '\r' && (i + 1 == message.size() || message[i + 1] != '\n')) ||
            (c == '\n' && (i == 0 || message[i - 1] != '\r'))) {
            m.error = QStringLiteral("bare CR or LF at %1").arg(i);
            return m;
        }
    }
    if (!message.endsWith("\r\n")) {
        m.error = QStringLiteral("the message does not end with CRLF");
        return m;
    }
    QList<QByteArray> lines = message.split('\n');
    lines.removeLast();  // what follows the last CRLF: nothing
    for (QByteArray& line : lines) {
        line.chop(1);  // its CR
        if (line.size() > 998) {
            m.error = QStringLiteral("a line of %1 octets").arg(line.size());
            return m;
        }
    }

    const qsizetype blank = lines.indexOf(QByteArray());
    if (blank < 0) {
        m.error = QStringLiteral("no end of the headers");
        return m;
    }
    if (!detail::readHeaders(lines.mid(0, blank), m.headers, m.error)) return m;
    const QByteArray type = m.headers.value("content-type");
    m.boundary = detail::parameter(type, "boundary").toLatin1();
    if (!type.startsWith("multipart/mixed;") || m.boundary.isEmpty()) {
        m.error = QStringLiteral("not multipart/mixed with a boundary: ") + QString::fromLatin1(type);
        return m;
    }

    QList<QList<QByteArray>> parts;
    bool closed = false;
    for (qsizetype i = blank + 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (closed) {
            m.error = QStringLiteral("text after the closing boundary");
            return m;
        }
        if (line == "--" + m.boundary) {
            ++m.delimiters;
            parts.append(QList<QByteArray>());
        } else if (line == "--" + m.boundary + "--") {
            ++m.delimiters;
            closed = true;
        } else if (!parts.isEmpty()) {
            parts.last().append(line);
        }
    }
    if (!closed || parts.size() != 2) {
        m.error = QStringLiteral("%1 parts, closed: %2").arg(parts.size()).arg(closed);
        return m;
    }

    for (qsizetype p = 0; p < 2; ++p) {
        const QList<QByteArray>& part = parts[p];
        const qsizetype end = part.indexOf(QByteArray());
        if (end < 0) {
            m.error = QStringLiteral("part %1 has no end of its headers").arg(p + 1);
            return m;
        }
        QMap<QByteArray, QByteArray> headers;
        if (!detail::readHeaders(part.mid(0, end), headers, m.error)) return m;
        const QByteArray content = part.mid(end + 1).join("\r\n");
        const QByteArray encoding = headers.value("content-transfer-encoding").toLower();
        const QByteArray bytes = encoding == "base64" ? QByteArray::fromBase64(content) : content;
        if (p == 0) {
            m.textCharset = detail::parameter(headers.value("content-type"), "charset").toLatin1();
            m.textTransferEncoding = encoding;
            m.textContent = content;
            m.text = decodeCharset(m.textCharset, bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        } else {
            m.attachmentName = detail::parameter(headers.value("content-disposition"), "filename");
            m.attachmentData = bytes;
        }
    }
    return m;
}

}  // namespace korv::test

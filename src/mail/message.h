#pragma once

// Writing the mail itself: an RFC 5322 / MIME message, 7-bit clean, CRLF line ends, every
// line at most 998 octets, ready to hand to the SMTP server as it is.

#include "base/result.h"
#include "mail/attachment.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace korv::mail::detail {

struct MailContent {
    QByteArray from;  // checked addresses, ASCII (see checkAddress)
    QByteArray to;
    QString subject;
    QString body;
};

// The message as it goes to the server: multipart/mixed, the body as text/plain, then the
// attachment in base64. Date is now, in local time with its offset; Message-ID is new for
// every message.
//
// The headers and the text are written at once (a few kilobytes); the attachment is read from
// its file and encoded as the server takes the message, so it is never held whole in memory.
class MessageStream {
public:
    MessageStream(const MailContent& content, AttachmentFile attachment);

    // Exactly what read() will give in all, known before the first byte is read.
    qint64 size() const { return size_; }
    // What goes over the connection for it: SMTP doubles a dot that starts a line (RFC 5321
    // 4.5.2), and only the text can start a line with one (headers, base64 and boundaries never do).
    qint64 transmittedSize() const { return size_ + dotsDoubled_; }

    // Up to `max` bytes of the message from where the last read ended; 0 at its end. Fails
    // when the attachment can no longer be read or turned out shorter than when it was opened.
    Result<qint64> read(char* buffer, qint64 max);
    // Whether read() has given the whole message.
    bool atEnd() const { return part_ == Part::End; }

private:
    bool refill();

    QByteArray head_;  // headers, the text part, the attachment's headers
    AttachmentFile attachment_;
    QByteArray tail_;  // the closing boundary
    qint64 size_ = 0;
    qint64 dotsDoubled_ = 0;

    enum class Part { Head, Attachment, Tail, End } part_ = Part::Head;
    qint64 offset_ = 0;   // in head_, pending_ or tail_, whichever is being read
    QByteArray pending_;  // base64 lines of the attachment not yet handed out
    qint64 attachmentLeft_ = 0;
    bool firstLine_ = true;
    std::optional<Failure> failure_;
};

// Half-width katakana and punctuation (U+FF61 to U+FF9F) as their full-width forms, a voiced or
// semi-voiced sound mark joining the kana before it (ｶﾞ → ガ, ﾊﾟ → パ), as Japanese mail
// software has always done before encoding: ISO-2022-JP has no half-width kana (RFC 1468).
QString widenHalfWidthKana(QStringView text);

// Six JIS X 0208 characters that Windows (CP932) types as other Unicode characters, as the JIS
// standard reads them: ～ → 〜, － → −, ∥ → ‖, ￠ → ¢, ￡ → £, ￢ → ¬. A picture named on Windows
// with a wave dash then goes as ISO-2022-JP like any other Japanese name, and the device, which
// reads the cell as the standard says, shows the same wave dash.
QString withJisCharacters(QStringView text);

// The body goes as ISO-2022-JP, 7bit, when every line can be written in it (what Japanese
// mail software has always sent), otherwise as UTF-8 in base64. Either way its half-width kana
// are widened and its CP932 characters put as JIS X 0208 has them (the two functions above).
//
// One line of text as ISO-2022-JP, ending in ASCII; nullopt when a character is outside
// JIS X 0208 as every reader decodes it: the vendor rows of CP932 (①, Ⅰ, ㈱ …) and the Windows
// forms of the six characters above, whose cells a reader turns into the standard's characters.
std::optional<QByteArray> toIso2022Jp(QStringView line);

// "image/gif", "image/jpeg" or "application/octet-stream", by the file name's extension.
QByteArray contentTypeFor(const QString& fileName);

}  // namespace korv::mail::detail

#pragma once

// Writing the mail itself: an RFC 5322 / MIME message, 7-bit clean, CRLF line ends, every
// line at most 998 octets, ready to hand to the SMTP server as it is.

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
    QString attachmentName;  // the file name alone, shown to the recipient
    QByteArray attachmentData;
};

// multipart/mixed: the body as text/plain, then the attachment in base64. Date is now, in
// local time with its offset; Message-ID is new for every call.
QByteArray composeMessage(const MailContent& content);

// The body goes as ISO-2022-JP, 7bit, when every line can be written in it (what Japanese
// mail software has always sent), otherwise as UTF-8 in base64. Half-width katakana are not
// in ISO-2022-JP proper (RFC 1468 has no JIS X 0201 kana); rather than widen them
// silently, text holding them goes as UTF-8, character for character.
//
// One line of text as ISO-2022-JP, ending in ASCII; nullopt when a character is outside
// JIS X 0208 as every reader decodes it (see message.cpp).
std::optional<QByteArray> toIso2022Jp(QStringView line);

// "image/gif", "image/jpeg" or "application/octet-stream", by the file name's extension.
QByteArray contentTypeFor(const QString& fileName);

}  // namespace korv::mail::detail

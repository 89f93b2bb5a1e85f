#pragma once

// Every reason the mail module gives, in one place. Each says what went wrong in Japanese and
// ends with a sentence that tells the user what to do, naming the setting as the windows name it
// (「ｱｶｳﾝﾄ設定 → SMTPサーバ名」, 「Korvelinのメールアドレス」 …). A library's own words never go
// into a reason: the failure's details hold them. Latin letters appear only in names: the
// server's, the user's addresses and files, SMTP, STARTTLS, TLS and SSL, and the server's own
// reply where one is quoted.

#include "base/result.h"
#include "mail/mail_service.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace korv::mail::detail {

enum class AddressRole { Recipient, Sender };

enum class Problem {
    // The SMTP server setting.
    ServerHasControlCharacter,
    ServerMissing,
    ServerUnreadable,
    ServerSchemeUnknown,
    ServerSchemeWantsTls,    // smtps:// while 接続の保護 is STARTTLS必須 or なし
    ServerSchemeWantsPlain,  // smtp:// while 接続の保護 is SSL/TLS
    ServerIpv6Invalid,
    ServerIpv6NotBracketed,
    ServerHostInvalid,
    ServerHostTooLong,
    ServerPortInvalid,

    // The recipient's or the sender's address (ReasonFacts::role says which).
    AddressHasControlCharacter,
    AddressMissing,
    AddressNotNameAtDomain,
    AddressForbiddenCharacter,
    AddressDomainInvalid,
    AddressTooLong,
    AddressLocalPartTooLong,

    // The attachment.
    AttachmentNotGiven,
    AttachmentUnreadable,  // with ReasonFacts::systemError
    AttachmentIsFolder,
    AttachmentIsPipe,
    AttachmentIsDevice,
    AttachmentNotAFile,
    AttachmentTooLarge,
    AttachmentShrank,

    // The send or the connection test.
    MailLibraryUnavailable,
    NotReady,
    SendCancelled,
    SendCancelledAfterTheMessage,
    TestCancelled,
    NoGreeting,
    TimeUp,
    TimeUpAfterTheMessage,
    NoAnswerToTheMessage,
    StartTlsRefused,
    StartTlsMissing,          // STARTTLS必須
    StartTlsMissingForLogin,  // 自動 with a login: the password stays home
    CertificateChanged,
    CertificateUnverified,
    CaListUnreadable,
    TlsFailed,
    LoginMethodsUnsupported,
    LoginNotOffered,
    LoginRefused,
    LoginRefusedForNow,
    ServerNotFound,
    ConnectFailed,
    ConnectionLost,
    ServerTimedOut,
    ReplyNotUnderstood,
    SenderRefused,
    SenderRefusedForNow,
    RecipientRefused,
    RecipientRefusedForNow,
    MessageRefused,
    MessageRefusedForNow,
    ConnectionRefused,
    ConnectionRefusedForNow,
    CommandRefused,
    CommandRefusedForNow,
    SendFailed,
    TestFailed,

    Count  // not a problem: how many there are
};

// What a reason may name. Each problem uses the facts its text needs and ignores the rest.
struct ReasonFacts {
    QString server{};  // as the reasons name it ("mail.example.jp:587"), or the setting as typed
    Security security = Security::Auto;
    AddressRole role = AddressRole::Recipient;
    QString address{};    // as the user typed it
    QString character{};  // one the address cannot hold
    QString port{};       // as typed
    QString file{};
    int systemError = 0;
    qint64 size = 0;  // of the attachment, in bytes
    std::chrono::milliseconds limit{0};
    QString login{};
    QString reply{};  // the server's reply as a reason quotes it; empty when there was none
    QStringList loginMethods{};
};

QString reasonText(Problem problem, const ReasonFacts& facts);

// The reason as a Failure; an attachment that could not be read keeps its error number, and the
// system's own words for it go into the details.
Failure problemFailure(Problem problem, const ReasonFacts& facts);

// A choice of 接続の保護 as the account window names it.
QString securityCaption(Security security);

// Text from outside (what the user typed, what a server said) as a message box may show it:
// control characters and line separators as spaces; what would break the text around it (a lone
// half of a surrogate pair, a byte-order mark, the marks that reverse the direction of writing)
// as U+FFFD.
QString readableText(QStringView text);

}  // namespace korv::mail::detail

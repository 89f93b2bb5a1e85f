/*
 * Turns a Problem and the facts gathered with it into the Japanese text a user sees. The text is
 * one or two sentences on what went wrong, quoting what they typed or what the server replied,
 * then what to do, taken from the fixed advice sentences below or from the table of reading
 * errors. Everything quoted goes through typed() or readableText(), so control characters, lone
 * surrogates, byte-order marks and direction controls cannot break or reorder the message box.
 * problemFailure() wraps the text in a Failure and adds system error details only when an
 * attachment could not be read.
 */
#include "mail/reason_texts.h"

#include "base/system_errors.h"
#include "base/text.h"

namespace korv::mail::detail {

namespace {

// What the user can do. Every reason ends with one of these sentences (or, for an attachment that
// could not be read, with the advice of the program's table of reading errors).
const QString kServerRetype = QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を入力し直してください。");
// Used only when no server was set at all, unlike kServerRetype, which is for a value that holds
// control characters.
const QString kServerEnter = QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」にサーバー名を入力してください。");
// Lists every form the server setting accepts, for a value that fits none of them.
const QString kServerForms = QStringLiteral(
    "「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、サーバー名、サーバー名:ポート番号、smtp://… または smtps://… "
    "の形で入力してください。");
const QString kServerSchemes =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」は、smtp:// か smtps:// で始めるか、サーバー名だけにしてください。");
const QString kServerCheck = QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」を確かめてください。");
const QString kServerPort =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号は、1 から 65535 までの数字にしてください。");
const QString kServerBrackets =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」では、IPv6 アドレスを [ ] で囲んでください (例: [::1]:25)。");
const QString kSchemeOrTls =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」にするか、「SMTPサーバ名」から smtps:// を外してください。");
const QString kSchemeOrStartTls = QStringLiteral(
    "「ｱｶｳﾝﾄ設定 → 接続の保護」を「STARTTLS必須」にするか、「SMTPサーバ名」から smtp:// を外してください。");
const QString kServerAndNetwork =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のサーバー名とポート番号、インターネットへの接続を確かめてください。");
const QString kPortAndSecurity =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」のポート番号と「接続の保護」を確かめてください。");
const QString kSecurityMatches = QStringLiteral(
    "「ｱｶｳﾝﾄ設定 → 接続の保護」が、サーバーの使う方式 (STARTTLS か SSL/TLS) と合っているか確かめてください。");
// This and kNoStartTlsForLogin differ only in what would go unencrypted: the mail here, the
// password there. They are chosen by StartTlsMissing and StartTlsMissingForLogin.
const QString kNoStartTls = QStringLiteral(
    "サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
    "暗号化せずに送ってよければ「なし」にしてください。");
const QString kNoStartTlsForLogin = QStringLiteral(
    "サーバーが SSL/TLS に対応していれば「ｱｶｳﾝﾄ設定 → 接続の保護」を「SSL/TLS」に、"
    "暗号化せずにログインしてよければ「なし」にしてください。");
// The advice to trust a new certificate holds only when the administrator has confirmed the
// change, because the reason itself warns of impersonation.
const QString kCertificateChanged = QStringLiteral(
    "サーバーの管理者が証明書を替えたと確かめられたときに限り、"
    "「ｱｶｳﾝﾄ設定 → 接続テスト」で新しい証明書を信頼してください。");
const QString kCertificateName =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → SMTPサーバ名」が、サーバーの証明書にある名前と同じか確かめてください。");
const QString kCaList = QStringLiteral("システムに認証局の証明書が入っているか、管理者に確かめてもらってください。");
const QString kLoginCheck = QStringLiteral("「ｱｶｳﾝﾄ設定 → ユーザー名/パスワード」を確かめてください。");
const QString kLoginLeaveEmpty =
    QStringLiteral("ログインせずに送るには、「ｱｶｳﾝﾄ設定 → ユーザー名」を空にしてください。");
const QString kLoginMethods =
    QStringLiteral("このサーバーで使えるログイン方式を、サーバーの管理者に問い合わせてください。");
const QString kSenderAllowed =
    QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」が、このサーバーから送れるアドレスか確かめてください。");
const QString kRecipientRight = QStringLiteral("「Korvelinのメールアドレス」が正しいか確かめてください。");
// Often followed by kIfItGoesOn in the same reason, for refusals that may be passing or may last.
const QString kTryLater = QStringLiteral("しばらくしてから、もう一度お試しください。");
const QString kAskAdmin = QStringLiteral("サーバーの管理者に問い合わせてください。");
const QString kIfItGoesOn = QStringLiteral("続くときは、サーバーの管理者に問い合わせてください。");
// For failures after the whole message was handed over, when it may already have arrived. Sending
// again at once could deliver it twice.
const QString kCheckDevice =
    QStringLiteral("Korvelinにメールが届いているか確かめ、届いていないときだけ、もう一度送ってください。");
const QString kCloseOthers = QStringLiteral("ほかのプログラムを閉じてから、もう一度お試しください。");
const QString kRestart = QStringLiteral("プログラムを起動し直してから、もう一度お試しください。");
// For attachment problems where the file itself is wrong, so the fix is to make it again.
const QString kConvertAgain = QStringLiteral("「変換実行」で壁紙を作り直してから、もう一度送ってください。");
const QString kFileInUse =
    QStringLiteral("ファイルを書き換えているプログラムがあれば、終わってからもう一度送ってください。");

// Recipient names the recipient field; every other role names the sender field.
QString addressField(AddressRole role) {
    return role == AddressRole::Recipient ? QStringLiteral("「Korvelinのメールアドレス」")
                                          : QStringLiteral("「ｱｶｳﾝﾄ設定 → Formのメールアドレス」");
}

// This and the two helpers after it add a different request to the same field name.
QString retypeAddress(AddressRole role) {
    return addressField(role) + QStringLiteral("を入力し直してください。");
}

QString enterAddress(AddressRole role) {
    return addressField(role) + QStringLiteral("にメールアドレスを入力してください。");
}

QString checkAddress(AddressRole role) {
    return addressField(role) + QStringLiteral("を確かめてください。");
}

// The word for whose address it is, put in as %1 ahead of "mail address".
QString whose(AddressRole role) {
    return role == AddressRole::Recipient ? QStringLiteral("宛先") : QStringLiteral("送信元");
}

// Something the user typed, as a reason quotes it: whole when short, its beginning otherwise, so
// that a page pasted by mistake does not make a message box taller than the screen.
QString typed(const QString& text) {
    // Text up to 64 UTF-16 units is shown whole. Longer text keeps 63 units plus the ellipsis, so
    // the result is still 64.
    constexpr qsizetype kMaxChars = 64;
    if (text.size() <= kMaxChars) return readableText(text);
    qsizetype cut = kMaxChars - 1;
    // If unit 62, the last one kept, is a high surrogate, its low half would be cut off. It is
    // dropped too, giving 62 units plus the ellipsis.
    if (text[cut - 1].isHighSurrogate()) --cut;
    return readableText(QStringView(text).first(cut)) + u'…';
}

// The server's reply, when it gave one, in parentheses after what it refused.
QString replyNote(const ReasonFacts& facts) {
    // An empty reply gives an empty string, so the template's placeholder vanishes and the
    // sentence ends at its own full stop.
    return facts.reply.isEmpty() ? QString() : QStringLiteral(" (サーバーの応答: %1)").arg(readableText(facts.reply));
}

QString secondsText(std::chrono::milliseconds limit) {
    // Three significant digits: 30000 ms gives "30", 1500 gives "1.5", 12345 gives "12.3".
    return QString::number(double(limit.count()) / 1000.0, 'g', 3);
}

QString megabytes(qint64 bytes) {
    // One decimal place: 5242880 bytes gives "5.0".
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

// A server that offers hundreds of login methods still makes a reason of reasonable size.
QString methodsText(const QStringList& methods) {
    // With ten methods, the first six are shown, each cut by typed(), then an ellipsis, all joined
    // by spaces.
    constexpr qsizetype kShown = 6;
    QStringList shown;
    for (const QString& m : methods.mid(0, kShown)) shown.append(typed(m));
    if (methods.size() > kShown) shown.append(QStringLiteral("…"));
    return shown.join(u' ');
}

}  // namespace

QString readableText(QStringView text) {
    // Works on a copy, one UTF-16 unit at a time. The length never changes: each unit is kept or
    // replaced by a single unit.
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // Checked first, so a control character always becomes a space, whatever follows it.
        if (isControlCharacter(out[i])) {
            out[i] = u' ';
        } else if (QChar::isHighSurrogate(c) && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            // The low half is skipped as well, so a valid pair is never taken for lone surrogates.
            ++i;  // a whole pair
        } else if (QChar::isSurrogate(c) || c == 0xFEFF || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069)) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

// The captions of the connection protection choices, so that a reason names the setting in the
// words the user sees.
QString securityCaption(Security security) {
    switch (security) {
        case Security::Auto:
            return QStringLiteral("自動 (STARTTLSがあれば使用)");
        case Security::StartTls:
            return QStringLiteral("STARTTLS必須");
        case Security::Tls:
            return QStringLiteral("SSL/TLS");
        case Security::None:
            return QStringLiteral("なし");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

QString reasonText(Problem problem, const ReasonFacts& f) {
    // One pass of arg() each: a second would find "%1" in what the user typed.
    const QString server = typed(f.server);
    switch (problem) {
        case Problem::ServerHasControlCharacter:
            return QStringLiteral("SMTPサーバーの指定に改行や制御文字が含まれています。") + kServerRetype;
        case Problem::ServerMissing:
            return QStringLiteral("SMTPサーバーが設定されていません。") + kServerEnter;
        case Problem::ServerUnreadable:
            return QStringLiteral("SMTPサーバーの指定「%1」を読み取れません。").arg(server) + kServerForms;
        case Problem::ServerSchemeUnknown:
            return QStringLiteral("SMTPサーバーの指定「%1」の形式には対応していません。").arg(server) + kServerSchemes;
        case Problem::ServerSchemeWantsTls:
            return QStringLiteral(
                       "SMTPサーバーの指定「%1」は最初から暗号化する (smtps) 指定ですが、"
                       "接続の保護が「%2」になっています。")
                       .arg(server, securityCaption(f.security)) +
                   kSchemeOrTls;
        case Problem::ServerSchemeWantsPlain:
            return QStringLiteral(
                       "SMTPサーバーの指定「%1」は暗号化せずに始める (smtp) 指定ですが、"
                       "接続の保護が「%2」になっています。")
                       .arg(server, securityCaption(f.security)) +
                   kSchemeOrStartTls;
        case Problem::ServerIpv6Invalid:
            return QStringLiteral("SMTPサーバーの指定「%1」の IPv6 アドレスが正しくありません。").arg(server) +
                   kServerCheck;
        case Problem::ServerIpv6NotBracketed:
            return QStringLiteral("SMTPサーバーの指定「%1」を読み取れません。").arg(server) + kServerBrackets;
        case Problem::ServerHostInvalid:
            return QStringLiteral("SMTPサーバーの指定「%1」のサーバー名が正しくありません。").arg(server) +
                   kServerCheck;
        case Problem::ServerHostTooLong:
            return QStringLiteral("SMTPサーバーの指定「%1」のサーバー名が長すぎます (253 文字までです)。").arg(server) +
                   kServerCheck;
        case Problem::ServerPortInvalid:
            return QStringLiteral("SMTPサーバーの指定「%1」のポート番号「%2」が正しくありません。")
                       .arg(server, typed(f.port)) +
                   kServerPort;

        case Problem::AddressHasControlCharacter:
            // Address reasons take the role from the facts, so the same text serves both the
            // sender and the recipient, each pointing to its own setting field.
            return QStringLiteral("%1のメールアドレスに改行や制御文字が含まれています。").arg(whose(f.role)) +
                   retypeAddress(f.role);
        case Problem::AddressMissing:
            return QStringLiteral("%1のメールアドレスが設定されていません。").arg(whose(f.role)) + enterAddress(f.role);
        case Problem::AddressNotNameAtDomain:
            return QStringLiteral("%1のメールアドレス「%2」が正しくありません (名前@ドメイン の形になっていません)。")
                       .arg(whose(f.role), typed(f.address)) +
                   checkAddress(f.role);
        case Problem::AddressForbiddenCharacter:
            // The offending character is passed through readableText() only, with no length cut,
            // so a control character or lone surrogate still shows as something.
            return QStringLiteral("%1のメールアドレス「%2」に使えない文字「%3」があります。")
                       .arg(whose(f.role), typed(f.address), readableText(f.character)) +
                   checkAddress(f.role);
        case Problem::AddressDomainInvalid:
            return QStringLiteral("%1のメールアドレス「%2」のドメイン名が正しくありません。")
                       .arg(whose(f.role), typed(f.address)) +
                   checkAddress(f.role);
        case Problem::AddressTooLong:
            return QStringLiteral("%1のメールアドレス「%2」は長すぎます (メールアドレスは 254 文字までです)。")
                       .arg(whose(f.role), typed(f.address)) +
                   checkAddress(f.role);
        case Problem::AddressLocalPartTooLong:
            return QStringLiteral("%1のメールアドレス「%2」は @ より前が長すぎます (64 文字までです)。")
                       .arg(whose(f.role), typed(f.address)) +
                   checkAddress(f.role);

        case Problem::AttachmentNotGiven:
            return QStringLiteral("添付するファイルが指定されていません。") + kConvertAgain;
        case Problem::AttachmentUnreadable:
            // The error wording and the closing advice both come from the table of reading errors,
            // so this reason does not end with one of the sentences above.
            return QStringLiteral("添付するファイル「%1」を読み込めませんでした (%2)。")
                       .arg(readableText(f.file), readErrorText(f.systemError)) +
                   readErrorAdvice(f.systemError);
        case Problem::AttachmentIsFolder:
            return QStringLiteral("添付するファイル「%1」はフォルダーです。").arg(readableText(f.file)) + kConvertAgain;
        case Problem::AttachmentIsPipe:
            return QStringLiteral("添付するファイル「%1」は名前付きパイプやソケットで、普通のファイルではありません。")
                       .arg(readableText(f.file)) +
                   kConvertAgain;
        case Problem::AttachmentIsDevice:
            return QStringLiteral("添付するファイル「%1」はデバイスで、普通のファイルではありません。")
                       .arg(readableText(f.file)) +
                   kConvertAgain;
        case Problem::AttachmentNotAFile:
            return QStringLiteral("添付するファイル「%1」は普通のファイルではありません。").arg(readableText(f.file)) +
                   kConvertAgain;
        case Problem::AttachmentTooLarge:
            // %2 is the file's size with one decimal. %3 is the limit in whole megabytes, from
            // integer division.
            return QStringLiteral(
                       "添付するファイル「%1」は大きすぎます (%2 メガバイト。送れるのは %3 メガバイトまでです)。")
                       .arg(readableText(f.file), megabytes(f.size),
                            QString::number(kMaxAttachmentBytes / (1024 * 1024))) +
                   kConvertAgain;
        // Raised by MessageStream::refill() when the file gives fewer bytes than it had when it
        // was opened.
        case Problem::AttachmentShrank:
            return QStringLiteral("添付するファイル「%1」が送信中に短くなりました。").arg(readableText(f.file)) +
                   kFileInUse;

        case Problem::MailLibraryUnavailable:
            return QStringLiteral("メールを送る準備ができませんでした。") + kRestart;
        case Problem::NotReady:
            return QStringLiteral("メールを送る準備ができませんでした。") + kCloseOthers;
        case Problem::SendCancelled:
            // The whole of what the window shows: there is nothing to do about a cancel.
            return QStringLiteral("送信を中止しました。メールは送られていません。");
        // Unlike SendCancelled, the message had already gone out, so delivery is unknown and the
        // user is asked to check before resending.
        case Problem::SendCancelledAfterTheMessage:
            return QStringLiteral("送信を中止しました。メールが届いたかどうかは分かりません。") + kCheckDevice;
        case Problem::TestCancelled:
            return QStringLiteral("接続テストを中止しました。");
        // NoGreeting and TimeUp both quote the time limit from the facts, with secondsText()
        // giving it in seconds.
        case Problem::NoGreeting:
            return QStringLiteral("SMTPサーバー %1 から %2 秒待っても応答がありませんでした (時間切れ)。")
                       .arg(server, secondsText(f.limit)) +
                   kPortAndSecurity;
        case Problem::TimeUp:
            return QStringLiteral(
                       "SMTPサーバー %1 とのやり取りが制限時間の %2 秒内に終わらなかったため、"
                       "接続を切りました (時間切れ)。")
                       .arg(server, secondsText(f.limit)) +
                   kTryLater;
        case Problem::TimeUpAfterTheMessage:
            return QStringLiteral(
                       "SMTPサーバー %1 がメールを受け取った後、制限時間の %2 秒が過ぎても返事をしなかったため、"
                       "接続を切りました (時間切れ)。メールが届いたかどうかは分かりません。")
                       .arg(server, secondsText(f.limit)) +
                   kCheckDevice;
        case Problem::NoAnswerToTheMessage:
            return QStringLiteral(
                       "SMTPサーバー %1 にメールを送り終えましたが、受け取ったという返事がないまま"
                       "接続が終わりました。メールが届いたかどうかは分かりません。")
                       .arg(server) +
                   kCheckDevice;
        case Problem::StartTlsRefused:
            // replyNote() fills %2 just before the full stop, so with no reply the sentence reads
            // on unchanged.
            return QStringLiteral(
                       "SMTPサーバー %1 が暗号化通信 (STARTTLS) を断ったため、何も送らずに接続を切りました%2。")
                       .arg(server, replyNote(f)) +
                   kTryLater + kIfItGoesOn;
        case Problem::StartTlsMissing:
            return QStringLiteral(
                       "SMTPサーバー %1 は暗号化通信 (STARTTLS) に対応していないため、"
                       "何も送らずに接続を切りました。")
                       .arg(server) +
                   kNoStartTls;
        case Problem::StartTlsMissingForLogin:
            return QStringLiteral(
                       "SMTPサーバー %1 は暗号化通信 (STARTTLS) に対応していないため、"
                       "パスワードを送りませんでした。")
                       .arg(server) +
                   kNoStartTlsForLogin;
        case Problem::CertificateChanged:
            return QStringLiteral(
                       "SMTPサーバー %1 の証明書が、以前に信頼したものから変わっています。"
                       "別のサーバーが成りすましているおそれがあるため、何も送らずに接続を切りました。")
                       .arg(server) +
                   kCertificateChanged;
        case Problem::CertificateUnverified:
            return QStringLiteral(
                       "SMTPサーバー %1 の証明書を確認できなかったため、何も送らずに接続を切りました。"
                       "信頼できる認証局の証明書ではないか、サーバー名と一致しません。")
                       .arg(server) +
                   kCertificateName;
        case Problem::CaListUnreadable:
            return QStringLiteral("証明書を確かめるための、信頼できる認証局の一覧を読み込めませんでした。") + kCaList;
        case Problem::TlsFailed:
            return QStringLiteral("SMTPサーバー %1 との暗号化通信 (TLS) を始められませんでした。").arg(server) +
                   kSecurityMatches;
        case Problem::LoginMethodsUnsupported:
            return QStringLiteral(
                       "SMTPサーバー %1 が示したログイン方式 (%2) には対応していないため、"
                       "ログインできませんでした。")
                       .arg(server, methodsText(f.loginMethods)) +
                   kLoginMethods;
        case Problem::LoginNotOffered:
            return QStringLiteral("SMTPサーバー %1 はログインに対応していないため、ログインしませんでした。")
                       .arg(server) +
                   kLoginLeaveEmpty;
        case Problem::LoginRefused:
            // Three values in one arg() call, so neither the login name nor the server reply can
            // fill in a placeholder of the other.
            return QStringLiteral("SMTPサーバー %1 にユーザー名「%2」でログインできませんでした%3。")
                       .arg(server, typed(f.login), replyNote(f)) +
                   kLoginCheck;
        case Problem::LoginRefusedForNow:
            return QStringLiteral("SMTPサーバー %1 に一時的にログインできませんでした%2。").arg(server, replyNote(f)) +
                   kTryLater;
        case Problem::ServerNotFound:
            return QStringLiteral("SMTPサーバー %1 が見つかりませんでした。").arg(server) + kServerAndNetwork;
        case Problem::ConnectFailed:
            return QStringLiteral("SMTPサーバー %1 に接続できませんでした。").arg(server) + kServerAndNetwork;
        case Problem::ConnectionLost:
            return QStringLiteral("SMTPサーバー %1 との接続が途中で切れました。").arg(server) + kTryLater;
        case Problem::ServerTimedOut:
            return QStringLiteral("SMTPサーバー %1 とのやり取りの途中で時間切れになりました。").arg(server) + kTryLater;
        case Problem::ReplyNotUnderstood:
            return QStringLiteral("SMTPサーバー %1 の応答を理解できませんでした%2。").arg(server, replyNote(f)) +
                   kPortAndSecurity;
        // Sender and recipient refusals quote the refused address, not the server.
        case Problem::SenderRefused:
            return QStringLiteral("送信元 %1 がサーバーに拒否されました%2。").arg(typed(f.address), replyNote(f)) +
                   kSenderAllowed;
        case Problem::SenderRefusedForNow:
            return QStringLiteral("送信元 %1 がサーバーに一時的に拒否されました%2。")
                       .arg(typed(f.address), replyNote(f)) +
                   kTryLater;
        case Problem::RecipientRefused:
            return QStringLiteral("宛先 %1 がサーバーに拒否されました%2。").arg(typed(f.address), replyNote(f)) +
                   kRecipientRight;
        case Problem::RecipientRefusedForNow:
            return QStringLiteral("宛先 %1 がサーバーに一時的に拒否されました%2。")
                       .arg(typed(f.address), replyNote(f)) +
                   kTryLater;
        case Problem::MessageRefused:
            return QStringLiteral("メールがサーバーに受け付けられませんでした%1。").arg(replyNote(f)) + kAskAdmin;
        case Problem::MessageRefusedForNow:
            return QStringLiteral("メールがサーバーに一時的に受け付けられませんでした%1。").arg(replyNote(f)) +
                   kTryLater;
        case Problem::ConnectionRefused:
            return QStringLiteral("SMTPサーバー %1 が接続を受け付けませんでした%2。").arg(server, replyNote(f)) +
                   kTryLater + kIfItGoesOn;
        case Problem::ConnectionRefusedForNow:
            return QStringLiteral("SMTPサーバー %1 が一時的に接続を受け付けませんでした%2。")
                       .arg(server, replyNote(f)) +
                   kTryLater;
        case Problem::CommandRefused:
            return QStringLiteral("SMTPサーバー %1 がやり取りの途中で要求を断りました%2。").arg(server, replyNote(f)) +
                   kAskAdmin;
        case Problem::CommandRefusedForNow:
            return QStringLiteral("SMTPサーバー %1 がやり取りの途中で要求を一時的に断りました%2。")
                       .arg(server, replyNote(f)) +
                   kTryLater;
        case Problem::SendFailed:
            return QStringLiteral("SMTPサーバー %1 へのメール送信に失敗しました%2。").arg(server, replyNote(f)) +
                   kTryLater + kIfItGoesOn;
        case Problem::TestFailed:
            return QStringLiteral("SMTPサーバー %1 との接続テストに失敗しました%2。").arg(server, replyNote(f)) +
                   kTryLater + kIfItGoesOn;
        // Count has no text. It and any value outside the enum fall through to an empty string.
        case Problem::Count:
            break;
    }
    return QString();
}

Failure problemFailure(Problem problem, const ReasonFacts& facts) {
    // Starts with the reason, empty details and system error 0.
    Failure failure{reasonText(problem, facts), QString(), 0};
    // Only an unreadable attachment carries a system error, so only then are its details and code
    // kept in the Failure.
    if (problem == Problem::AttachmentUnreadable) {
        failure.details = systemErrorDetails(facts.systemError);
        failure.systemError = facts.systemError;
    }
    return failure;
}

}  // namespace korv::mail::detail

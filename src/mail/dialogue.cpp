#include "mail/dialogue.h"

#include "mail/reason_texts.h"

#include <QRegularExpression>

namespace korv::mail::detail {

namespace {

// A reason shows this many lines of a reply, each cut at this many characters.
constexpr int kSummaryLines = 3;
constexpr qsizetype kSummaryLineChars = 200;
// A hostile or broken server can talk without end; the details keep this much of it.
constexpr qsizetype kMaxTranscriptChars = 512 * 1024;

// Server text is shown to the user: nothing in it may break a line or the text around it.
QString printable(QByteArrayView raw) {
    return readableText(QString::fromUtf8(raw));
}

QByteArrayView withoutLineEnd(QByteArrayView line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line;
}

}  // namespace

QString Reply::summary() const {
    QStringList shown;
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        if (shown.size() == kSummaryLines) {
            shown.append(QStringLiteral("…"));
            break;
        }
        qsizetype cut = kSummaryLineChars;
        if (line.size() > cut && line[cut - 1].isHighSurrogate()) --cut;  // never half a character
        shown.append(line.size() > kSummaryLineChars ? line.left(cut) + u'…' : line);
    }
    if (code == 0) return shown.join(u' ');
    return (QString::number(code) + u' ' + shown.join(u' ')).trimmed();
}

QString Dialogue::commandSent(QByteArrayView line) {
    line = withoutLineEnd(line);
    if (inLogin_) {
        // The user name and password in whatever form the login method wants them.
        record(QStringLiteral("> ********"));
        return {};
    }
    const QString text = printable(line);
    const QString verb = text.section(u' ', 0, 0).toUpper();
    if (verb == u"AUTH") {
        inLogin_ = true;
        // "AUTH PLAIN <credentials>" when the initial response goes with the command.
        record(QStringLiteral("> AUTH ") + text.section(u' ', 1, 1) +
               (text.section(u' ', 2).isEmpty() ? QString() : QStringLiteral(" ********")));
    } else {
        record(QStringLiteral("> ") + text);
    }
    return verb;
}

QList<Reply> Dialogue::bytesReceived(QByteArrayView bytes) {
    QList<Reply> done;
    partial_.append(bytes);
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        if (std::optional<Reply> reply = lineReceived(partial_.left(end))) done.append(*reply);
        partial_.remove(0, end + 1);
    }
    return done;
}

std::optional<Reply> Dialogue::unfinished() {
    std::optional<Reply> reply;
    if (!partial_.isEmpty()) reply = lineReceived(std::exchange(partial_, {}));
    if (!reply && !reading_.lines.isEmpty()) reply = std::exchange(reading_, {});
    return reply;
}

std::optional<Reply> Dialogue::lineReceived(QByteArray raw) {
    const QString line = printable(withoutLineEnd(raw));
    record(QStringLiteral("< ") + line);
    static const QRegularExpression status(QStringLiteral("^([0-9]{3})([ -]?)(.*)$"));
    const QRegularExpressionMatch m = status.match(line);
    if (!m.hasMatch()) {  // not SMTP at all: kept as it came
        reading_ = {};
        return Reply{0, {line}};
    }
    reading_.lines.append(m.captured(3).trimmed());
    if (m.captured(2) == u"-") return std::nullopt;
    Reply reply = std::exchange(reading_, {});
    reply.code = m.captured(1).toInt();
    // A login goes on through 334 challenges and ends with any other reply.
    if (reply.code != 334) inLogin_ = false;
    return reply;
}

void Dialogue::record(const QString& line) {
    if (transcriptFull_) return;
    if (transcript_.size() + line.size() > kMaxTranscriptChars) {
        transcript_ += QStringLiteral("… (長すぎるため、ここから先は省きました)\n");
        transcriptFull_ = true;
        return;
    }
    transcript_ += line + u'\n';
}

}  // namespace korv::mail::detail

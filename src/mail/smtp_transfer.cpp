#include "mail/smtp_transfer.h"

#include "mail/testing.h"

#include <curl/curl.h>

#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <mutex>

namespace korv::mail::detail {

namespace {

std::mutex limitsMutex;
TransferLimits limitsInForce;

// libcurl's global set-up is done by the first transfer, not when the program starts, and
// then holds for the rest of the run.
CURLcode globalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// Follows the dialogue through libcurl's debug hook: the verb of each command we send and
// each reply line the server sends, so that a failure can quote what the server said.
struct Dialogue {
    QString lastCommand;
    QStringList replyLines;  // lines of the reply being read
    QString lastReply;
    int lastReplyCode = 0;
    QByteArray partial;
    bool closing = false;  // after QUIT: the server's goodbye must not hide the reply that mattered

    void commandSent(const QByteArray& line) {
        const QByteArray verb = line.trimmed().split(' ').value(0).toUpper();
        if (verb == "QUIT")
            closing = true;
        else if (!verb.isEmpty())
            lastCommand = QString::fromLatin1(verb);
    }

    void replyReceived(const char* data, size_t size) {
        if (closing) return;
        partial.append(data, qsizetype(size));
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            replyLine(partial.left(end));
            partial.remove(0, end + 1);
        }
    }

    void replyLine(QByteArray raw) {
        while (raw.endsWith('\r')) raw.chop(1);
        // Server text is shown to the user: no control characters, nothing endless.
        QString line = QString::fromUtf8(raw.left(300));
        for (QChar& c : line)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
        static const QRegularExpression status(QStringLiteral("^([0-9]{3})([ -]?)(.*)$"));
        const QRegularExpressionMatch m = status.match(line);
        if (!m.hasMatch()) {  // not SMTP at all: keep it as it came
            finishReply(0, {line});
            return;
        }
        replyLines.append(m.captured(3).trimmed());
        if (m.captured(2) != u"-") finishReply(m.captured(1).toInt(), replyLines);
    }

    void finishReply(int code, const QStringList& lines) {
        lastReplyCode = code;
        QStringList texts = lines;
        texts.removeAll(QString());
        lastReply = code ? (QString::number(code) + u' ' + texts.join(u' ')).trimmed() : texts.join(u' ');
        replyLines.clear();
    }
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* dialogue = static_cast<Dialogue*>(user);
    if (type == CURLINFO_HEADER_OUT)
        dialogue->commandSent(QByteArray(data, qsizetype(size)));
    else if (type == CURLINFO_HEADER_IN)
        dialogue->replyReceived(data, size);
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

TransferLimits currentLimits() {
    std::lock_guard lock(limitsMutex);
    return limitsInForce;
}

TransferOutcome transfer(const QByteArray& url, const QByteArray& from, const QByteArray& to, const QByteArray& message,
                         const TransferLimits& limits) {
    TransferOutcome outcome;
    if (const CURLcode init = globalInit(); init != CURLE_OK) {
        outcome.curlCode = init;
        outcome.curlText = QString::fromUtf8(curl_easy_strerror(init));
        return outcome;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        outcome.curlCode = CURLE_FAILED_INIT;
        outcome.curlText = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return outcome;
    }

    const QByteArray envelopeFrom = '<' + from + '>';
    const QByteArray envelopeTo = '<' + to + '>';
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, envelopeTo.constData()));
    Upload upload{&message};
    Dialogue dialogue;
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray caFile = limits.extraCaFile.toLocal8Bit();
    QByteArray caPath;

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A mail to the server the user named goes straight there: no proxy from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, envelopeFrom.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    // STARTTLS whenever offered; smtps:// URLs are TLS from the start. Either way the
    // certificate chain and the host name are checked.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // The extra file replaces libcurl's default bundle; the system's certificate folder
        // still counts, so the system's trust stays.
        char* defaultPath = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CAPATH, &defaultPath) == CURLE_OK && defaultPath) caPath = defaultPath;
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        if (!caPath.isEmpty()) curl_easy_setopt(h, CURLOPT_CAPATH, caPath.constData());
    }

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((limits.total.count() + 999) / 1000));

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &dialogue);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // only feeds onDebug; nothing is printed

    const CURLcode code = curl_easy_perform(h);
    if (!dialogue.partial.isEmpty()) dialogue.replyLine(dialogue.partial);
    outcome.curlCode = code;
    if (code != CURLE_OK)
        outcome.curlText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
    outcome.lastCommand = dialogue.lastCommand;
    outcome.lastReplyCode = dialogue.lastReplyCode;
    outcome.lastReply = dialogue.lastReply;
    return outcome;
}

}  // namespace korv::mail::detail

namespace korv::mail::testing {

void setTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    const detail::TransferLimits defaults;
    std::lock_guard lock(detail::limitsMutex);
    detail::limitsInForce.connect = connect.count() > 0 ? connect : defaults.connect;
    detail::limitsInForce.total = total.count() > 0 ? total : defaults.total;
}

void setExtraCaFile(const QString& pemPath) {
    std::lock_guard lock(detail::limitsMutex);
    detail::limitsInForce.extraCaFile = pemPath;
}

void resetToDefaults() {
    std::lock_guard lock(detail::limitsMutex);
    detail::limitsInForce = detail::TransferLimits{};
}

}  // namespace korv::mail::testing

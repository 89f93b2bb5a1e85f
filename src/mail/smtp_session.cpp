#include "mail/smtp_session.h"

#include "mail/certificate.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace korv::mail::detail {

namespace {

using Clock = std::chrono::steady_clock;
using Stop = SessionOutcome::Stop;

// How often the watchdog looks at the cancellation (a flag, nothing to wait on) and the clock:
// a cancel takes effect within about this long, for some hundreds of cheap wake-ups a second
// while a send lasts.
constexpr auto kWatchInterval = std::chrono::milliseconds(2);
// libcurl's own time limits only back ours up; they must never be the ones that end a send.
constexpr auto kCurlLimitMargin = std::chrono::seconds(5);

// The sockets of the connection, so that another thread can cut them: shutdown() on a socket
// that libcurl is waiting on wakes it at once with an error, in any state, the blocking wait
// for QUIT's reply included. Opened and closed here so that a socket is never cut after libcurl
// has closed it and its number has gone to someone else.
class Sockets {
public:
    curl_socket_t open(const curl_sockaddr& address) {
        std::lock_guard lock(mutex_);
        if (cut_) return CURL_SOCKET_BAD;
        const int fd = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        open_.push_back(fd);
        return fd;
    }

    int close(curl_socket_t fd) {
        std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        return ::close(fd);
    }

    // Ends the connection: nothing more goes out or comes in, and no new socket is opened.
    void cut() {
        std::lock_guard lock(mutex_);
        cut_ = true;
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }

private:
    std::mutex mutex_;
    std::vector<int> open_;
    bool cut_ = false;
};

// Watches the cancellation and the clock from a thread of its own, so that they are honoured
// even while libcurl blocks inside a call (it waits for QUIT's reply that way), and wakes the
// session's loop when it cuts the connection.
class Watchdog {
public:
    Watchdog(CURLM* multi, Sockets& sockets, const Cancellation& cancellation, Clock::time_point greetingBy,
             Clock::time_point endBy, const std::atomic<bool>& greeted)
        : multi_(multi),
          sockets_(sockets),
          cancellation_(cancellation),
          greetingBy_(greetingBy),
          endBy_(endBy),
          greeted_(greeted),
          thread_([this] { run(); }) {}

    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    Stop stop() const { return stop_.load(); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            if (const Stop reason = check(); reason != Stop::None) {
                stop_ = reason;
                sockets_.cut();
                curl_multi_wakeup(multi_);
                return;
            }
            wake_.wait_for(lock, kWatchInterval);
        }
    }

    Stop check() const {
        if (cancellation_.cancelled()) return Stop::Cancelled;
        const Clock::time_point now = Clock::now();
        if (now >= endBy_) return Stop::TotalTimeout;
        if (!greeted_.load() && now >= greetingBy_) return Stop::ConnectTimeout;
        return Stop::None;
    }

    CURLM* multi_;
    Sockets& sockets_;
    const Cancellation& cancellation_;
    const Clock::time_point greetingBy_;
    const Clock::time_point endBy_;
    const std::atomic<bool>& greeted_;
    std::atomic<Stop> stop_{Stop::None};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;  // last: it starts once everything above is there
};

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool offers(const QStringList& capabilities, QStringView keyword) {
    for (const QString& line : capabilities)
        if (line.section(u' ', 0, 0).compare(keyword, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// "AUTH PLAIN LOGIN", or the old "AUTH=PLAIN LOGIN".
QStringList loginMethodsIn(const QStringList& capabilities) {
    QStringList methods;
    for (const QString& line : capabilities) {
        if (!line.startsWith(QStringLiteral("AUTH"), Qt::CaseInsensitive) || line.size() < 5) continue;
        if (line[4] != u' ' && line[4] != u'=') continue;
        for (const QString& m : line.mid(5).split(u' ', Qt::SkipEmptyParts))
            if (!methods.contains(m.toUpper())) methods.append(m.toUpper());
    }
    return methods;
}

// Everything the callbacks share; lives on the session's stack for the length of the transfer.
class Session {
public:
    Session(const SessionPlan& plan, Progress* progress) : plan_(plan), progress_(progress) {}

    SessionOutcome outcome;
    Sockets sockets;
    std::atomic<bool> greeted{false};

    void reach(Step step) {
        if (outcome.lastStep && *outcome.lastStep >= step) return;
        outcome.lastStep = step;
        if (progress_) progress_->stepReached(step);
    }

    // Whether the message may go out over the connection as it is now.
    bool mayCarryMessage() const {
        if (outcome.startTlsRefused) return false;
        if (outcome.encrypted || plan_.security == Security::None) return true;
        return plan_.security == Security::Auto && plan_.login.isEmpty() && !outcome.startTlsOffered &&
               !plan_.server.implicitTls;
    }

    void finishDialogue() {
        if (std::optional<Reply> reply = dialogue_.unfinished()) replyReceived(*reply);
        outcome.transcript = dialogue_.transcript();
    }

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto* s = static_cast<Session*>(self);
        const QByteArrayView bytes(data, qsizetype(size));
        if (type == CURLINFO_HEADER_OUT) {
            s->commandSent(bytes);
        } else if (type == CURLINFO_HEADER_IN) {
            if (!s->closing_) s->noteTraffic();
            for (const Reply& reply : s->dialogue_.bytesReceived(bytes)) s->replyReceived(reply);
        } else if (type == CURLINFO_DATA_OUT) {
            s->messageWritten(qint64(size));
        }
        return 0;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto* s = static_cast<Session*>(self);
        // A refused STARTTLS has already cut the connection; this is the last line of defence.
        if (!s->mayCarryMessage()) return CURL_READFUNC_ABORT;
        const Result<qint64> n = s->plan_.message->read(buffer, qint64(size * count));
        if (!n) {
            s->outcome.messageFailure = n.failure();
            return CURL_READFUNC_ABORT;
        }
        return size_t(*n);
    }

    static size_t onWrite(char*, size_t size, size_t count, void*) { return size * count; }

    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        return static_cast<Session*>(self)->sockets.open(*address);
    }

    static int onCloseSocket(void* self, curl_socket_t fd) { return static_cast<Session*>(self)->sockets.close(fd); }

    // TLS is about to begin: for smtps right after connecting, otherwise after STARTTLS's 220.
    static CURLcode onSslContext(CURL*, void* context, void* self) {
        auto* s = static_cast<Session*>(self);
        s->reach(Step::Encrypting);
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &Session::onVerify, s);
        return CURLE_OK;
    }

    // OpenSSL's own verification, run as always; the server's certificate is kept on the way,
    // so that a failure can show it to the user.
    static int onVerify(X509_STORE_CTX* store, void* self) {
        auto* s = static_cast<Session*>(self);
        if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
            unsigned char* der = nullptr;
            const int length = i2d_X509(leaf, &der);
            if (length > 0) {
                s->outcome.certificate = describeCertificate(QByteArray(reinterpret_cast<const char*>(der), length),
                                                             s->plan_.server.host, s->plan_.server.port);
                OPENSSL_free(der);
            }
        }
        if (const auto* ssl =
                static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx())))
            s->tlsVersion_ = QString::fromLatin1(SSL_get_version(ssl));
        s->tlsStarted_ = true;
        return X509_verify_cert(store);
    }

private:
    // Bytes of the message as libcurl wrote them to the connection. libcurl writes the final dot
    // straight after the last of them, in the same call and without telling: from here on the
    // server may hold the whole mail. (What has only been handed to libcurl may still wait in its
    // buffer while a slow connection drains, and is not yet the server's.)
    void messageWritten(qint64 bytes) {
        if (!plan_.message || outcome.messageSent) return;
        messageBytesWritten_ += bytes;
        if (messageBytesWritten_ >= plan_.message->transmittedSize()) {
            outcome.messageSent = true;
            reach(Step::AwaitingReply);
        }
    }

    // Dialogue after the handshake means the handshake, the pin and the name check all passed
    // (a failed one ends the connection without another word).
    void noteTraffic() {
        if (tlsStarted_ && !outcome.encrypted) {
            outcome.encrypted = true;
            outcome.tlsVersion = tlsVersion_;
        }
    }

    void commandSent(QByteArrayView line) {
        const QString verb = dialogue_.commandSent(line);
        if (verb == u"QUIT") {
            closing_ = true;
            return;
        }
        noteTraffic();
        if (verb.isEmpty()) return;
        outcome.lastCommand = verb;
        outcome.lastReply.reset();
        if (verb == u"STARTTLS") {
            outcome.startTlsSent = true;
            reach(Step::Encrypting);
        } else if (verb == u"AUTH") {
            outcome.loginSent = true;
            reach(Step::LoggingIn);
        } else if (verb == u"MAIL") {
            reach(Step::Sending);
        }
    }

    void replyReceived(const Reply& reply) {
        if (!outcome.greeting) {
            outcome.greeting = reply;
            greeted = true;
        }
        if (closing_) return;           // the goodbye must not hide the reply that mattered
        if (reply.code == 334) return;  // a login's challenge; its outcome comes later
        outcome.lastReply = reply;
        if (outcome.lastCommand == u"EHLO" && reply.code / 100 == 2) {
            const QStringList capabilities = reply.lines.mid(1);
            outcome.loginMethods = loginMethodsIn(capabilities);
            if (!outcome.encrypted) outcome.startTlsOffered = offers(capabilities, u"STARTTLS");
        } else if (outcome.lastCommand == u"STARTTLS" && reply.code != 220) {
            // In 自動 libcurl would carry on in plain text; not a byte more goes out.
            outcome.startTlsRefused = true;
            sockets.cut();
        } else if (outcome.lastCommand == u"AUTH") {
            outcome.loginAccepted = reply.code == 235;
        }
    }

    const SessionPlan& plan_;
    Progress* progress_;
    Dialogue dialogue_;
    bool closing_ = false;
    bool tlsStarted_ = false;
    qint64 messageBytesWritten_ = 0;
    QString tlsVersion_;
};

long curlSecurity(const SessionPlan& plan) {
    switch (plan.security) {
        case Security::None:
            return CURLUSESSL_NONE;
        case Security::Auto:
            // Without a login nothing secret is at stake: a server without STARTTLS gets the mail
            // in plain text, as it always has. With one, the password goes encrypted or not at all.
            return plan.login.isEmpty() && !plan.server.implicitTls ? CURLUSESSL_TRY : CURLUSESSL_ALL;
        case Security::StartTls:
        case Security::Tls:
            return CURLUSESSL_ALL;
    }
    return CURLUSESSL_ALL;
}

long seconds(std::chrono::milliseconds ms) {
    return long(std::chrono::ceil<std::chrono::seconds>(ms).count());
}

}  // namespace

SessionOutcome runSession(const SessionPlan& plan, Progress* progress, const Cancellation& cancellation) {
    Session s(plan, progress);
    const Clock::time_point start = Clock::now();
    const Limits defaults;
    const auto connectLimit = plan.limits.connect.count() > 0 ? plan.limits.connect : defaults.connect;
    const auto totalLimit = plan.limits.total.count() > 0 ? plan.limits.total : defaults.total;

    s.reach(Step::Connecting);
    if (cancellation.cancelled()) {
        s.outcome.stop = Stop::Cancelled;
        return s.outcome;
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        s.outcome.curlCode = CURLE_FAILED_INIT;
        s.outcome.curlText = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return s.outcome;
    }
    CURL* h = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, plan.server.url().constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A mail to the server the user named goes straight there: no proxy from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The connection ends with this transfer, QUIT included, while the watchdog still watches.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Session::onOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &s);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &Session::onCloseSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &s);

    // Encryption. Whenever the connection is encrypted the server is checked: against the CA
    // chain and its name, or, for a server whose key the user chose to trust, against that key
    // alone (see PinnedKey).
    curl_easy_setopt(h, CURLOPT_USE_SSL, curlSecurity(plan));
    const QByteArray pins = pinnedKeyOption(plan.pinnedKeys);
    if (pins.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    } else {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pins.constData());
    }
    const QByteArray caFile = plan.limits.extraCaFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        // The extra file replaces libcurl's default bundle; the system's certificate folder
        // still counts, so the system's trust stays.
        char* defaultPath = nullptr;
        QByteArray caPath;
        if (curl_easy_getinfo(h, CURLINFO_CAPATH, &defaultPath) == CURLE_OK && defaultPath) caPath = defaultPath;
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        if (!caPath.isEmpty()) curl_easy_setopt(h, CURLOPT_CAPATH, caPath.constData());
    }
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &Session::onSslContext);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &s);

    if (!plan.login.isEmpty()) {
        // libcurl copies both; our copy of the password is wiped at once.
        QByteArray user = plan.login.toUtf8();
        QByteArray password = plan.password.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        password.fill('\0');
    }

    std::unique_ptr<curl_slist, ListDeleter> recipients;
    QByteArray envelopeFrom;
    if (plan.message) {
        envelopeFrom = '<' + plan.envelopeFrom + '>';
        recipients.reset(curl_slist_append(nullptr, ('<' + plan.envelopeTo + '>').constData()));
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, envelopeFrom.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Session::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &s);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(plan.message->size()));
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Session::onWrite);
    }

    const auto curlLimit = totalLimit + kCurlLimitMargin;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(curlLimit.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(curlLimit.count()));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(curlLimit));

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Session::onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &s);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // only feeds onDebug; nothing is printed

    curl_multi_add_handle(multi.get(), h);
    bool finished = false;
    CURLcode code = CURLE_OK;
    CURLMcode multiCode = CURLM_OK;
    {
        Watchdog watchdog(multi.get(), s.sockets, cancellation, start + connectLimit, start + totalLimit, s.greeted);
        while (true) {
            int running = 0;
            multiCode = curl_multi_perform(multi.get(), &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    finished = true;
                    code = msg->data.result;
                }
            }
            if (finished || multiCode != CURLM_OK || watchdog.stop() != Stop::None) break;
            // The watchdog wakes this at once when it cuts the connection.
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        // Unfinished, this closes the connection at once, without QUIT.
        curl_multi_remove_handle(multi.get(), h);
        s.outcome.stop = watchdog.stop();
    }

    s.finishDialogue();
    if (finished) {
        s.outcome.curlCode = code;
        if (code != CURLE_OK)
            s.outcome.curlText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
    } else if (multiCode != CURLM_OK) {
        s.outcome.curlCode = CURLE_FAILED_INIT;
        s.outcome.curlText = QString::fromUtf8(curl_multi_strerror(multiCode));
    } else {
        s.outcome.curlCode = CURLE_ABORTED_BY_CALLBACK;
    }
    // Once the server has taken the mail, a cut made while saying goodbye changes nothing.
    if (s.outcome.curlCode == CURLE_OK) s.outcome.stop = Stop::None;
    return s.outcome;
}

}  // namespace korv::mail::detail

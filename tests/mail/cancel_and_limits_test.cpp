// Progress, cancellation and the time limits: what the progress window and its 中止 button rely
// on. The bounds on elapsed time here tell "ended by the cancel or the limit" from "ended by
// something else, much later"; how fast a cancel takes effect is measured in bench/mail.

#include "mail_fixture.h"
#include "support/test_certificates.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace korv::test;
using korv::mail::Limits;
using korv::mail::Step;
using Kind = korv::mail::MailFailure::Kind;
using namespace std::chrono_literals;

namespace {

// Every step as reported, with the thread it was reported on.
class RecordingProgress : public korv::mail::Progress {
public:
    void stepReached(Step step) override {
        std::lock_guard lock(mutex_);
        steps_.append(step);
        threads_.append(std::this_thread::get_id());
    }
    QList<Step> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    QList<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    bool reached(Step step) const { return steps().contains(step); }

private:
    mutable std::mutex mutex_;
    QList<Step> steps_;
    QList<std::thread::id> threads_;
};

class MailCancelAndLimits : public SuiteWithCertificates {
protected:

};

TEST_F(MailCancelAndLimits, ProgressNamesEachStepOnTheSendingThread) {
    const KeyPair pair = certs_->server();
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        QString scheme;
        QString login;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"STARTTLS and a login",
         {.startTlsCert = pair.cert, .startTlsKey = pair.key, .login = kLogin, .password = kPassword},
         QString(),
         kLogin,
         {Step::Connecting, Step::Encrypting, Step::LoggingIn, Step::Sending, Step::AwaitingReply}},
        {"smtps",
         {.implicitTlsCert = pair.cert, .implicitTlsKey = pair.key},
         QStringLiteral("smtps://"),
         QString(),
         {Step::Connecting, Step::Encrypting, Step::Sending, Step::AwaitingReply}},
        {"plain", {}, QString(), QString(), {Step::Connecting, Step::Sending, Step::AwaitingReply}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.options);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        RecordingProgress progress;
        const auto result =
            send({.server = c.scheme + server.address(), .attachment = gif_, .login = c.login, .password = kPassword},
                 {.extraCaFile = certs_->caFile()}, &progress);
        EXPECT_EQ(reasonOf(result), QString());
        EXPECT_EQ(progress.steps(), c.steps);
        for (std::thread::id id : progress.threads()) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

// Sends on a thread of its own and cancels once `ready` says so; the result of the send.
korv::mail::SendResult cancelWhen(const Send& mail, const std::function<bool(const RecordingProgress&)>& ready) {
    RecordingProgress progress;
    korv::mail::Cancellation cancellation;
    std::optional<korv::mail::SendResult> result;
    std::thread sender([&] { result = send(mail, {.total = 60s}, &progress, cancellation); });
    const QDeadlineTimer waiting(30'000);
    while (!ready(progress) && !waiting.hasExpired()) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(waiting.hasExpired());
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    cancellation.cancel();
    sender.join();
    EXPECT_LT(sinceCancel.elapsed(), 10'000);  // not left to the limit
    return result.value_or(korv::mail::SendResult());
}

// Cancelled while the server sits on the final dot: the send returns Cancelled at once rather
// than at the limit, and says that the mail may have arrived: the server holds all of it.
TEST_F(MailCancelAndLimits, CancelAfterTheFinalDotSaysTheMailMayHaveArrived) {
    SmtpTestServer server({.stallAfterData = true});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // Lines of dots, which SMTP doubles on the way: the module must still know when all went.
    const Send mail{.server = server.address(), .body = QStringLiteral("上\n.\n..\n下"), .attachment = gif_};
    const auto result = cancelWhen(mail, [](const RecordingProgress& p) {
        if (!p.reached(Step::AwaitingReply)) return false;
        std::this_thread::sleep_for(200ms);  // the server is now sitting on the dot
        return true;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, Kind::Cancelled);
    EXPECT_TRUE(result.failure().mayHaveArrived);
    EXPECT_EQ(result.failure().reason,
              QStringLiteral("送信を中止しました。メールが届いたかどうかは分かりません。"
                             "Korvelinにメールが届いているか確かめ、届いていないときだけ、もう一度送ってください。"));
    expectStillSends(gif_);
}

// Cancelled while the message is still going out (a server that stopped reading it, a
// message larger than the connection's buffers): the final dot never went, and the mail is not
// the server's.
TEST_F(MailCancelAndLimits, CancelBeforeTheFinalDotSaysTheMailWasNotSent) {
    SmtpTestServer server({.stallInData = true});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QByteArray data = wallpaperBytes().repeated(korv::mail::kMaxAttachmentBytes / wallpaperBytes().size());
    const QString large = writeFile(dir_, QStringLiteral("large.gif"), data);
    const auto result = cancelWhen({.server = server.address(), .attachment = large}, [](const RecordingProgress& p) {
        if (!p.reached(Step::Sending)) return false;
        std::this_thread::sleep_for(500ms);  // the connection's buffers are full by now
        EXPECT_FALSE(p.reached(Step::AwaitingReply));
        return true;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, Kind::Cancelled);
    EXPECT_FALSE(result.failure().mayHaveArrived);
    EXPECT_EQ(result.failure().reason, QStringLiteral("送信を中止しました。メールは送られていません。"));
    EXPECT_TRUE(server.mails().isEmpty());
}

// Cancelled before the greeting, and before anything at all: no connection is even tried for
// the latter.
TEST_F(MailCancelAndLimits, CancelBeforeTheGreetingOrBeforeStarting) {
    SmtpTestServer silent({.silent = true});
    ASSERT_TRUE(silent.start()) << silent.errorString().toStdString();
    korv::mail::Cancellation cancellation;
    std::thread canceller([&] {
        const QDeadlineTimer waiting(30'000);
        while (silent.connectionCount() == 0 && !waiting.hasExpired()) std::this_thread::sleep_for(10ms);
        cancellation.cancel();
    });
    const auto result = send({.server = silent.address(), .attachment = gif_}, {.connect = 60s}, nullptr, cancellation);
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, Kind::Cancelled);
    EXPECT_EQ(result.failure().reason, QStringLiteral("送信を中止しました。メールは送られていません。"));
    EXPECT_FALSE(result.failure().mayHaveArrived);

    SmtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const auto early = send({.server = server.address(), .attachment = gif_}, {}, nullptr, cancellation);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.failure().kind, Kind::Cancelled);
    EXPECT_EQ(server.connectionCount(), 0);
}

// The limit is for the whole send: a server that never answers the final dot is left at the
// limit, not at twice it, and the reason says the mail may or may not have arrived.
TEST_F(MailCancelAndLimits, LimitCoversTheWaitForTheFinalReply) {
    SmtpTestServer server({.stallAfterData = true});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QElapsedTimer elapsed;
    elapsed.start();
    const auto result = send({.server = server.address(), .attachment = gif_}, {.total = 2s});
    EXPECT_LT(elapsed.elapsed(), 4'000);
    EXPECT_GE(elapsed.elapsed(), 1'900);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, Kind::Other);
    EXPECT_TRUE(result.failure().reason.contains(QStringLiteral("制限時間の 2 秒が過ぎても返事をしなかった")))
        << result.failure().reason.toStdString();
    EXPECT_TRUE(result.failure().reason.contains(QStringLiteral("メールが届いたかどうかは分かりません")));
    EXPECT_TRUE(result.failure().mayHaveArrived);
}

// QUIT counts too: a server that took the mail and never answers QUIT is left at the limit, and
// the mail counts as sent, which it is.
TEST_F(MailCancelAndLimits, LimitCoversQuit) {
    SmtpTestServer server({.stallAfterQuit = true});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QElapsedTimer elapsed;
    elapsed.start();
    const auto result = send({.server = server.address(), .attachment = gif_}, {.total = 2s});
    EXPECT_LT(elapsed.elapsed(), 4'000);
    EXPECT_EQ(reasonOf(result), QString());
    EXPECT_EQ(server.mails().size(), 1);
    EXPECT_TRUE(server.commands().contains(QStringLiteral("QUIT plain")));
}

}  // namespace

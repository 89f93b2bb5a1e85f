#pragma once

// Work with the converter on a thread of its own, so that the windows keep painting and answering
// while a picture is decoded: a conversion, a preview, the search for the interesting part.

#include "core/converter.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace korv {

// The threads the converter works on. One call at a time: a call stopped by the user may still be
// finishing a decode that cannot be interrupted, and the next one waits for it rather than racing
// it for the same files. Every thread is waited for when this goes, at the end of the program.
class ConverterThreads {
public:
    ConverterThreads() = default;
    ConverterThreads(const ConverterThreads&) = delete;
    ConverterThreads& operator=(const ConverterThreads&) = delete;
    ~ConverterThreads();

    // Runs `work` on a new thread, after any earlier work has ended.
    void run(std::function<void()> work);

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex oneAtATime_;
    std::list<Running> running_;
};

// One piece of work with the converter. Made and watched on the window's thread; its signals
// arrive there.
class ConverterTask : public QObject {
    Q_OBJECT
public:
    ~ConverterTask() override;

    // Asks the work to stop. True when it stopped in time: nothing it would have written has been
    // written, cancelled() has been emitted and finished() never will be. False when the work had
    // already done what it does (or cannot be stopped): finished() follows with its result.
    bool cancel();
    bool isCancelled() const { return cancelled_; }

signals:
    // The result is there, success or failure.
    void finished();
    void cancelled();

protected:
    // What the work and the task share: the converter while the work holds one, and whether the
    // user asked to stop. Guarded by `mutex`.
    struct Shared {
        std::mutex mutex;
        Converter* converter = nullptr;
        bool cancelRequested = false;
        bool delivered = false;
        QPointer<ConverterTask> task;  // only touched on the window's thread
    };

    ConverterTask();
    // Runs `work` on `threads` with `converter`, or with a new one made from `registry` when it is
    // null. The result is handed to deliver() on this task's thread.
    void launch(ConverterThreads& threads, automation::Registry& registry, std::unique_ptr<Converter> converter,
                std::function<std::function<void()>(Converter*, const Failure*)> work);

    std::shared_ptr<Shared> shared_;
    bool cancelled_ = false;
};

// A task whose result is a T.
template <typename T>
class ConverterTaskOf : public ConverterTask {
public:
    // What the work does, on its thread, with the converter or with the reason there is none.
    using Work = std::function<Result<T>(Result<Converter*>)>;
    // Called on the window's thread with the result, before finished() is emitted.
    using Done = std::function<void(const Result<T>&)>;

    static std::unique_ptr<ConverterTaskOf> start(ConverterThreads& threads, automation::Registry& registry,
                                                  std::unique_ptr<Converter> converter, Work work, Done done = {}) {
        std::unique_ptr<ConverterTaskOf> task(new ConverterTaskOf);
        task->done_ = std::move(done);
        task->launch(threads, registry, std::move(converter),
                     [work = std::move(work), shared = task->shared_](Converter* made,
                                                                      const Failure* failure) -> std::function<void()> {
                         Result<T> result = work(made ? Result<Converter*>(made) : Result<Converter*>(*failure));
                         return [shared, result = std::move(result)] {
                             if (auto* owner = static_cast<ConverterTaskOf*>(shared->task.data()))
                                 owner->deliver(result);
                         };
                     });
        return task;
    }

    // Once finished() has been emitted.
    const Result<T>& result() const { return *result_; }

private:
    ConverterTaskOf() = default;
    void deliver(const Result<T>& result) {
        if (cancelled_) return;
        result_ = result;
        if (done_) done_(result);
        emit finished();
    }

    Done done_;
    std::optional<Result<T>> result_;
};

}  // namespace korv

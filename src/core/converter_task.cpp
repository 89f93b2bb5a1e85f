#include "core/converter_task.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace korv {

ConverterThreads::~ConverterThreads() {
    for (Running& r : running_)
        if (r.thread.joinable()) r.thread.join();
}

void ConverterThreads::run(std::function<void()> work) {
    // Threads that have ended are reaped here, so the list stays short.
    running_.remove_if([](Running& r) {
        if (!r.done->load()) return false;
        r.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, work = std::move(work), done] {
        {
            std::lock_guard one(oneAtATime_);
            work();
        }
        done->store(true);
    });
    running_.push_back(Running{std::move(thread), std::move(done)});
}

ConverterTask::ConverterTask() : shared_(std::make_shared<Shared>()) {
    shared_->task = this;
}

ConverterTask::~ConverterTask() {
    // A task that goes while its work runs stops the work if it still can; the work then ends on
    // its own, and what it delivers goes nowhere.
    std::lock_guard lock(shared_->mutex);
    shared_->cancelRequested = true;
    if (shared_->converter) shared_->converter->cancel();
}

void ConverterTask::launch(ConverterThreads& threads, automation::Registry& registry,
                           std::unique_ptr<Converter> converter,
                           std::function<std::function<void()>(Converter*, const Failure*)> work) {
    threads.run([shared = shared_, &registry, converter = std::shared_ptr<Converter>(std::move(converter)),
                 work = std::move(work)]() mutable {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelRequested) return;
        }
        std::optional<Failure> failure;
        if (!converter) {
            auto created = Converter::create(registry);
            if (created)
                converter = std::move(*created);
            else
                failure = created.failure();
        }
        if (converter) {
            std::lock_guard lock(shared->mutex);
            // A stop asked for while the converter was being made: its next call returns at once.
            if (shared->cancelRequested) converter->cancel();
            shared->converter = converter.get();
        }
        std::function<void()> deliver = work(converter.get(), failure ? &*failure : nullptr);
        {
            std::lock_guard lock(shared->mutex);
            shared->converter = nullptr;
            shared->delivered = true;
        }
        // The converter goes here, on its own thread, before the result is handed over.
        converter.reset();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver), Qt::QueuedConnection);
    });
}

bool ConverterTask::cancel() {
    if (cancelled_) return true;
    bool inTime = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->delivered) return false;
        shared_->cancelRequested = true;
        // Before the work has a converter, nothing has been done yet.
        inTime = shared_->converter ? shared_->converter->cancel() : true;
    }
    if (!inTime) return false;
    cancelled_ = true;
    emit cancelled();
    return true;
}

}  // namespace korv

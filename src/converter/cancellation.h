#pragma once

#include "converter/vips.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace korv::converter {

// The component's 中止: a flag any thread may raise while a call runs on another, and the one
// lock under which a call commits its result, so that whoever cancels learns exactly whether the
// call was stopped in time. Sticky: once raised it stays raised for the instance, and every call
// made afterwards stops at once.
//
// The decoders look at the flag as they go (our own readers between rows, every read of the
// file); libvips is stopped through the kill flag of the images it computes from, which cancel()
// raises on every image handed to watch().
class Cancellation {
public:
    Cancellation() = default;
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;
    ~Cancellation();

    // Raises the flag. True when no call has committed its result since the last beginCall: the
    // running call (or the next) stops and delivers nothing. False when the call had already
    // committed; it then delivers its result.
    bool cancel();
    bool requested() const noexcept { return requested_.load(std::memory_order_acquire); }

    // A call starts: nothing of it is committed yet.
    void beginCall();
    // Runs `commit` under the lock unless the flag is raised, and returns whether it ran. What
    // `commit` does is then the call's result, which a later cancel() no longer takes back.
    template <typename Commit>
    bool commit(Commit&& commit) {
        std::lock_guard lock(mutex_);
        if (requested()) return false;
        commit();
        committed_ = true;
        return true;
    }
    // An image libvips will compute from during this call (a loader's output): a cancel kills
    // its computation at the next region asked of it. Killed at once when the flag is up already.
    void watch(const vips::VImage& image);
    // The call is over: the images watched are let go.
    void endCall();

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    bool committed_ = false;
    std::vector<VipsImage*> watched_;  // each holds a reference of ours
};

}  // namespace korv::converter

#include "converter/cancellation.h"

namespace korv::converter {

Cancellation::~Cancellation() {
    endCall();
}

bool Cancellation::cancel() {
    std::lock_guard lock(mutex_);
    requested_.store(true, std::memory_order_release);
    // libvips looks at an image's kill flag each time a region of it is computed, and stops the
    // whole computation with an error when it finds it raised.
    for (VipsImage* image : watched_) vips_image_set_kill(image, TRUE);
    return !committed_;
}

void Cancellation::beginCall() {
    std::lock_guard lock(mutex_);
    committed_ = false;
}

void Cancellation::watch(const vips::VImage& image) {
    VipsImage* raw = image.get_image();
    if (!raw) return;
    std::lock_guard lock(mutex_);
    g_object_ref(raw);
    watched_.push_back(raw);
    if (requested()) vips_image_set_kill(raw, TRUE);
}

void Cancellation::endCall() {
    std::vector<VipsImage*> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(watched_);
    }
    // Outside the lock: the last reference may close a loader and its file.
    for (VipsImage* image : released) g_object_unref(image);
}

}  // namespace korv::converter

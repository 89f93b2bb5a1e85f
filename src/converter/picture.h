#pragma once

#include "base/result.h"
#include "converter/job_settings.h"
#include "converter/source_file.h"

#include <memory>

namespace korv::converter {

// How much decoding one picture may take. A picture is measured by what decoding it costs, not
// by the size it declares: a 200-megapixel JPEG read at 1/8 scale decodes 3 million pixels in a
// few megabytes, while a PNG, which has no reduced decode, must produce every pixel it declares.
// Both limits are checked from the header, before any pixel is decoded.
inline constexpr qint64 kMaxDecodedPixels = 100'000'000;
inline constexpr qint64 kMaxDecodeBytes = qint64(1) << 30;

// A recognised picture whose header has been read: its stored size and orientation, and a
// decoder that can shrink while it loads where the format allows it.
class Picture {
public:
    // Recognises the file by its first bytes, checks that the job accepts its type and reads its
    // header. Failures are the reasons a person reads.
    static Result<Picture> open(const SourceFile& file, const JobSettings& job);
    Picture(Picture&&) noexcept;
    ~Picture();

    const QString& name() const;  // the file's name, for the reasons people read
    SourceType type() const;
    // The size as stored, before the orientation is applied.
    int width() const;
    int height() const;
    // The EXIF orientation (1–8) still to be applied to the decoded pixels. 1 for HEIF and JPEG
    // XL, whose decoders turn the picture themselves as the file says.
    int orientation() const;

    // The whole picture, decoded at most `reduction` times smaller than stored, using the
    // format's own reduced decoding where it has one (JPEG's 1/2, 1/4, 1/8 scaling, WebP's
    // scaling, a HEIF thumbnail of the picture's shape and orientation). Refused when decoding
    // would need more than kMaxDecodedPixels or kMaxDecodeBytes, counted on what is decoded.
    // libvips formats come back lazily, their pixels decoded when first asked for. Once per
    // picture. `forViewing` allows a quicker, slightly rougher decode where the format has one
    // (JPEG's plain chroma upsampling, and JPEG and WebP a tenth smaller than asked), for pictures
    // that are only looked at.
    Result<vips::VImage> decode(double reduction, bool forViewing = false);

private:
    struct Impl;
    explicit Picture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace korv::converter

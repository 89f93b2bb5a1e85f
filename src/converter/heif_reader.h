#pragma once

#include "base/result.h"
#include "converter/source_file.h"

#include <memory>

namespace korv::converter {

// A HEIF picture (HEIC, AVIF) read with libheif straight from the file, through read(2), with
// what libvips' loader leaves out: the thumbnails phones store beside the picture, decoded in its
// place when they are large enough, and the colours of pictures described by nclx code points.
class HeifReader {
public:
    explicit HeifReader(const SourceFile& file);
    ~HeifReader();
    HeifReader(const HeifReader&) = delete;
    HeifReader& operator=(const HeifReader&) = delete;

    // Reads the file's structure and the primary picture's header. The failure's reason is a
    // conversion's reason.
    Outcome readHeader();
    // The primary picture's size, its rotation, mirroring and crop applied (libheif applies them).
    int width() const;
    int height() const;

    // One of the images the file holds: 0 is the primary picture, the others are thumbnails of
    // the same shape, orientation and crop.
    struct Image {
        int width = 0;
        int height = 0;
        bool highBitDepth = false;  // decoded to 16 bits: more than 8 bits a sample, HDR kept
        bool alpha = false;
    };
    // The smallest image that still has at least 1/reduction of the primary's pixels in each
    // direction: a thumbnail when one is large enough, else the primary (index 0).
    int choose(double reduction) const;
    const Image& image(int index) const;
    // Whether decode(index) keeps more than 8 bits a sample (for a tone curve to spend on HDR).
    bool keepsHighBits(int index) const;

    // Decodes image `index` whole to 8-bit RGB(A), or 16-bit where it has more than 8 bits a
    // sample, in memory, with its colour description (an ICC profile, or nclx code points)
    // attached. libheif decodes a picture in one call that cannot be stopped part-way; a picture
    // made of tiles reads each tile's data just before decoding it, and so stops between tiles
    // once the call is cancelled.
    Result<vips::VImage> decode(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korv::converter

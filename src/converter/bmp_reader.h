#pragma once

#include "base/result.h"
#include "converter/source_file.h"

#include <memory>

namespace korv::converter {

// Decodes a Windows or OS/2 bitmap straight from the file, reading its rows as they lie (in
// chunks read with read(2)) and shrinking them as they arrive: each block of shrink × shrink
// pixels is averaged as its rows come, so memory holds only the reduced picture. It reads what
// ImageMagick reads and gives what it gives: 1, 4, 8, 16, 24 and 32 bits a pixel, RLE4 and RLE8,
// bit fields (with an alpha mask, laid onto white), rows stored bottom-up or top-down, palettes
// of any size. A file shorter than its header says, or whose uncompressed pixel data is cut short,
// is refused; run-length data that ends early leaves the rest in the palette's first colour.
class BmpReader {
public:
    explicit BmpReader(const SourceFile& file);
    ~BmpReader();
    BmpReader(const BmpReader&) = delete;
    BmpReader& operator=(const BmpReader&) = delete;

    // Reads the headers and the palette. The failure's reason is a conversion's reason.
    Outcome readHeader();
    int width() const;
    int height() const;
    // Bytes decode() holds besides the result: a run-length picture is expanded whole first.
    qint64 workingBytes() const;

    // The picture at 1/shrink of its size, rounded up (the last blocks average fewer pixels),
    // 8-bit RGB in memory. Once only, after readHeader. Stops between rows once the call is
    // cancelled.
    Result<vips::VImage> decode(int shrink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korv::converter

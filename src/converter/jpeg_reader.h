#pragma once

#include "base/result.h"
#include "converter/source_file.h"

#include <QByteArray>

#include <memory>

namespace korv::converter {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool cmyk = false;         // CMYK or YCCK: left to libvips, which knows Adobe's inverted ink
    bool progressive = false;  // libjpeg then holds every coefficient of the picture at once
    qint64 coefficientBytes = 0;
    int orientation = 1;  // EXIF, 1–8
    QByteArray iccProfile;
};

// Decodes a JPEG with libjpeg straight from the file, in chunks read with read(2), at 1/1,
// 1/2, 1/4, 1/8 or 1/16 scale: the decode costs little more than the entropy decoding every JPEG
// needs, and memory holds only the scaled picture. It is what most conversions spend their time
// on, so it is done here without libvips' per-region machinery around it.
class JpegReader {
public:
    explicit JpegReader(const SourceFile& file);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the markers up to the first scan. The failure's reason is a conversion's reason.
    Result<JpegHeader> readHeader();
    // The size decode(shrink) gives, after readHeader.
    std::pair<int, int> scaledSize(int shrink) const;
    // Decodes the whole picture at 1/shrink (1, 2, 4, 8 or 16) to 8-bit RGB or grey in memory, with
    // the header's orientation and ICC profile attached. Once only, after readHeader. A file that
    // ends early is a failure, not a picture painted grey at the bottom.
    // `quick` trades a little smoothness of colour edges for speed, for pictures only looked at.
    Result<vips::VImage> decode(int shrink, bool quick = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The orientation an EXIF block (the APP1 payload after "Exif\0\0", a TIFF structure) gives,
// 1 when it gives none or an invalid one.
int exifOrientation(const unsigned char* tiff, size_t length);

}  // namespace korv::converter

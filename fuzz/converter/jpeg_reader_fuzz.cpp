// Our JPEG reader at a reduced scale, as conversions use it: the header, then the decode at 1/8
// (or 1/16 for pictures too large for that), within the component's limits.

#include "fuzz_file.h"

#include "converter/jpeg_reader.h"
#include "converter/picture.h"

#include <vips/vips8>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (vips_init("korvimag-fuzz") != 0) std::abort();
    vips_cache_set_max(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korv::converter;
    const fuzz::MemoryFile memory(data, size);
    auto file = SourceFile::open(memory.path());
    if (!file) return 0;
    JpegReader reader(*file);
    auto header = reader.readHeader();
    if (!header || header->cmyk) return 0;
    // The scale a wallpaper asks of a picture this size, and the component's limits on it.
    const int shrink = qint64(header->width) * header->height > 4'000'000 ? 16 : 8;
    const auto [width, height] = reader.scaledSize(shrink);
    if (qint64(width) * height > kMaxDecodedPixels / 8 || header->coefficientBytes > kMaxDecodeBytes / 8) return 0;
    auto decoded = reader.decode(shrink, size % 2 == 0);
    if (decoded) (void)decoded->avg();
    vips_error_clear();
    return 0;
}

// Our BMP reader: the headers, the palette, every kind of pixel data, shrunk as it arrives.

#include "fuzz_file.h"

#include "converter/bmp_reader.h"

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
    BmpReader reader(*file);
    if (!reader.readHeader()) return 0;
    // The component reads every pixel a bitmap declares: it refuses more than its limit, and a
    // fuzzer's run stays quick below a tenth of it.
    const qint64 pixels = qint64(reader.width()) * reader.height();
    if (pixels > 10'000'000) return 0;
    const int shrink = 1 + int(size % 7);
    auto decoded = reader.decode(shrink);
    if (decoded) (void)decoded->avg();
    vips_error_clear();
    return 0;
}

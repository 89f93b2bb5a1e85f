// The GIF writer on any pixels: a few leading bytes choose the size, the palette size and the
// dithering, the rest are the pixels (repeated to fill the picture).

#include "converter/gif_writer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korv::converter;
    if (size < 5) return 0;
    const int width = 1 + data[0] % 128;
    const int height = 1 + data[1] % 128;
    const int colours = 2 + data[2] % 255;
    const bool dither = data[3] & 1;
    const bool interlaced = data[3] & 2;
    data += 4;
    size -= 4;
    std::vector<std::uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = data[i % size];
    const IndexedPicture indexed = quantise(rgb.data(), width, height, colours, dither);
    if (indexed.palette.size() > size_t(colours) || indexed.indices.size() != size_t(width) * size_t(height)) __builtin_trap();
    for (std::uint8_t index : indexed.indices)
        if (index >= indexed.palette.size()) __builtin_trap();
    auto gif = writeGif(indexed, interlaced);
    if (!gif || !gif->startsWith("GIF89a")) __builtin_trap();
    return 0;
}

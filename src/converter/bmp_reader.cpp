/*
 * Decodes a BMP file read through SourceFile into an 8-bit sRGB vips image, shrunk by averaging
 * blocks of pixels. readHeader fills Impl's size, depth, compression, palette and channel masks,
 * and decode depends on every one of them. For RLE4 and RLE8, decode first expands the whole
 * picture into one palette index per pixel; otherwise it reads uncompressed rows in pieces of
 * about kChunk bytes. Either way, each row becomes RGB and goes to Shrinker, which writes block
 * averages into a buffer that the vips image takes over and frees when it closes.
 */
#include "converter/bmp_reader.h"

#include "converter/reasons.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace korv::converter {
namespace {

// Rows are read in pieces of about this much: few reads, little memory.
constexpr qint64 kChunk = 1 << 20;

// Values of the header's compression field; readHeader refuses any other value.
enum Compression : quint32 { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One channel of a bit-field pixel: where it lies and how wide it is.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 maximum = 0;

    // For mask 0x7C00: shift 10, five bits, maximum 31. The width is capped at 31 so the shift
    // cannot reach 32; for a full 32-bit mask the maximum is 0x7FFFFFFF.
    explicit Channel(quint32 m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        const int bits = std::min(std::popcount(m >> shift), 31);
        maximum = (quint32(1) << bits) - 1;
    }
    // The channel's value scaled to 0–255.
    quint8 of(quint32 pixel) const {
        // An absent channel (mask 0) reads as 0.
        if (!maximum) return 0;
        const quint32 v = (pixel & mask) >> shift;
        // Rounded scaling in 64 bits, so v × 255 cannot overflow: v = 16 of 31 gives (4080 + 15) /
        // 31 = 132. The clamp matters for a 32-bit mask, whose values can exceed the capped
        // maximum.
        return quint8(std::min<quint64>((quint64(v) * 255 + maximum / 2) / maximum, 255));
    }
};

// No bounds check; each caller checks the array's size before reading at an offset.
quint16 le16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// postclose handler for decode's pixel buffer, freed once vips closes the image that refers to it.
void freeBuffer(VipsImage*, void* buffer) {
    g_free(buffer);
}

// Averages the rows it is given into blocks of shrink × shrink pixels. Rows come in storage
// order, so the blocks they fall in are reached one after another, in one direction.
class Shrinker {
public:
    // The output width rounds up: width 10 with shrink 4 gives three block columns of 4, 4 and 2
    // pixels. sums_ holds one R, G and B total per block column.
    Shrinker(int width, int shrink, unsigned char* out)
        : width_(width), shrink_(shrink), outWidth_((width + shrink - 1) / shrink), out_(out), sums_(size_t(outWidth_) * 3, 0) {}

    // One row of 8-bit RGB, `y` counted from the top of the upright picture.
    void add(int y, const unsigned char* rgb) {
        // A new block row writes the finished one first. This works in either direction as long as
        // each block's rows arrive together, which uprightRow ensures for both top-down and
        // bottom-up files.
        const int block = y / shrink_;
        if (block != block_) {
            flush();
            block_ = block;
        }
        quint32* sum = sums_.data();
        for (int x0 = 0; x0 < width_; x0 += shrink_, sum += 3) {
            const int end = std::min(width_, x0 + shrink_);
            quint32 r = 0, g = 0, b = 0;
            for (int x = x0; x < end; ++x) {
                r += rgb[3 * x];
                g += rgb[3 * x + 1];
                b += rgb[3 * x + 2];
            }
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
        }
        ++rows_;
    }

    void flush() {
        // Nothing is pending before the first row or right after a flush.
        if (block_ < 0 || rows_ == 0) return;
        unsigned char* row = out_ + size_t(block_) * size_t(outWidth_) * 3;
        for (int bx = 0; bx < outWidth_; ++bx) {
            // Edge blocks may be smaller: with width 10 and shrink 4, block 2 spans 2 columns.
            // rows_ likewise counts only the rows received, so a short last block row is averaged
            // correctly. Adding count / 2 before dividing rounds to nearest.
            const quint32 columns = quint32(std::min(width_, (bx + 1) * shrink_) - bx * shrink_);
            const quint32 count = columns * quint32(rows_);
            for (int c = 0; c < 3; ++c) {
                quint32& sum = sums_[size_t(bx) * 3 + size_t(c)];
                row[bx * 3 + c] = (unsigned char)((sum + count / 2) / count);
                // Cleared so the next block row starts from zero.
                sum = 0;
            }
        }
        rows_ = 0;
    }

private:
    int width_, shrink_, outWidth_;
    unsigned char* out_;
    std::vector<quint32> sums_;
    int block_ = -1;
    int rows_ = 0;
};

}  // namespace

struct BmpReader::Impl {
    const SourceFile& file;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    quint32 compression = kRgb;
    qint64 dataOffset = 0;
    // Bytes per stored row, padded to a multiple of four.
    qint64 stride = 0;
    // Filled only for 1-, 4- and 8-bit pictures, and then it is never empty.
    std::vector<std::array<quint8, 3>> palette;  // RGB
    Channel red, green, blue, alpha;

    explicit Impl(const SourceFile& f) : file(f) {}

    // The detail text is English; the file name goes in beside it.
    Failure broken(const char* what) const { return reasons::undecodable(file.name(), QString::fromLatin1(what)); }

    // One stored row's pixels as 8-bit RGB, transparency laid onto white.
    void toRgb(const unsigned char* in, unsigned char* rgb) const;
    Result<std::vector<quint8>> expandRunLength() const;
};

void BmpReader::Impl::toRgb(const unsigned char* in, unsigned char* rgb) const {
    const auto paletteColour = [&](quint32 index, unsigned char* out) {
        // ImageMagick takes an index past the palette's end for its first colour.
        const auto& c = palette[index < palette.size() ? index : 0];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    };
    switch (bits) {
        case 1:
        case 4:
        case 8: {
            // Indices are packed with the most significant bits first: at 4 bits, x = 0 shifts by
            // 4 and x = 1 by 0; at 1 bit, x = 0 shifts by 7.
            const int perByte = 8 / bits;
            const quint32 mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - bits * (x % perByte + 1);
                paletteColour((in[x / perByte] >> shift) & mask, rgb + 3 * x);
            }
            break;
        }
        case 24:
            for (int x = 0; x < width; ++x) {
                // Stored as blue, green, red; reversed here.
                rgb[3 * x] = in[3 * x + 2];
                rgb[3 * x + 1] = in[3 * x + 1];
                rgb[3 * x + 2] = in[3 * x];
            }
            break;
        case 16:
        case 32:
            for (int x = 0; x < width; ++x) {
                // Both widths are little-endian; the 16-bit pixel is put together from its two
                // bytes.
                const quint32 pixel = bits == 16 ? quint32(in[2 * x] | in[2 * x + 1] << 8)
                                                 : qFromLittleEndian<quint32>(in + 4 * x);
                unsigned char* out = rgb + 3 * x;
                out[0] = red.of(pixel);
                out[1] = green.of(pixel);
                out[2] = blue.of(pixel);
                if (alpha.mask) {
                    const quint32 a = alpha.of(pixel);
                    // Composites onto white: c = 0 with a = 128 gives (0 + 255 × 127 + 127) / 255
                    // = 127.
                    for (int c = 0; c < 3; ++c) out[c] = (unsigned char)((out[c] * a + 255 * (255 - a) + 127) / 255);
                }
            }
            break;
    }
}

// RLE4 and RLE8 as ImageMagick reads them: runs fill the picture in storage order and may run on
// into the next row; "end of line" and "delta" move to where they say; what no run reaches keeps
// the first palette colour, whether "end of bitmap" or the end of the file came first (a byte
// missing inside a stretch of literal values reads as 255).
Result<std::vector<quint8>> BmpReader::Impl::expandRunLength() const {
    // One index byte per pixel in storage order, starting at 0, so pixels no run reaches keep
    // palette entry 0.
    const size_t total = size_t(width) * size_t(height);
    std::vector<quint8> indices(total, 0);
    qint64 at = dataOffset;
    QByteArray chunk;
    qsizetype next = 0;
    bool ended = false;
    // The next byte of the file, or -1 at its end.
    const auto byte = [&]() -> int {
        if (next == chunk.size()) {
            if (ended || at >= file.size()) {
                ended = true;
                return -1;
            }
            auto read = file.read(at, kChunk);
            if (!read || read->isEmpty()) {
                ended = true;
                return -1;
            }
            chunk = std::move(*read);
            at += chunk.size();
            next = 0;
        }
        return quint8(chunk[next++]);
    };
    // q is the write position in indices; x and y are the decoder's column and stored row, and
    // only a delta or an end of line turns them back into q.
    size_t q = 0;
    qint64 x = 0, y = 0;
    const bool four = compression == kRle4;
    while (y < height) {
        if (file.cancelled()) return reasons::cancelled();
        const int count = byte();
        if (count < 0) break;
        if (count > 0) {
            const int value = byte();
            if (value < 0) break;
            // A run is cut to the space left, but x still advances by the full count.
            const size_t n = std::min<size_t>(size_t(count), total - std::min(q, total));
            for (size_t i = 0; i < n; ++i)
                indices[q++] = quint8(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            x += count;
            continue;
        }
        const int escape = byte();
        if (escape < 0) break;
        // Returns at once; the rest keeps index 0.
        if (escape == 1) return indices;  // end of bitmap
        if (escape == 0) {                // end of line
            x = 0;
            ++y;
            // Moves to the start of the next stored row, capped at the buffer's end.
            q = size_t(std::min<qint64>(y * width, qint64(total)));
            continue;
        }
        if (escape == 2) {  // delta: right and up
            const int dx = byte(), dy = byte();
            if (dx < 0 || dy < 0) break;
            x += dx;
            y += dy;
            // Measured from x and y, not from q. x may exceed the width after a long run, so y ×
            // width + x can land in a later row; the clamp keeps it within [0, total].
            q = size_t(std::clamp<qint64>(y * width + x, 0, qint64(total)));
            continue;
        }
        // Absolute: `escape` values as they are, the run padded to 16 bits.
        const size_t n = std::min<size_t>(size_t(escape), total - std::min(q, total));
        int value = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!four) {
                // At the end of the file byte() gives -1, stored as 255 (15 for each RLE4 nibble).
                indices[q++] = quint8(byte());
            } else {
                if ((i & 1) == 0) value = byte();
                indices[q++] = quint8((i & 1) ? value & 0x0F : (value >> 4) & 0x0F);
            }
        }
        x += escape;
        // Literal runs are padded to 16 bits. At 8 bits an odd n leaves one pad byte; at 4 bits n
        // nibbles fill ceil(n / 2) bytes, so n mod 4 of 1 or 2 leaves one: n = 5 uses 3 bytes and
        // one pad byte, while n = 3 uses 2 bytes and none.
        if (!four ? (n & 1) : ((n & 3) == 1 || (n & 3) == 2)) byte();
    }
    // Reached when y passes the last row or the file runs out.
    return indices;
}

BmpReader::BmpReader(const SourceFile& file) : impl_(std::make_unique<Impl>(file)) {}
BmpReader::~BmpReader() = default;

int BmpReader::width() const {
    return impl_->width;
}
int BmpReader::height() const {
    return impl_->height;
}

// One read piece plus one RGB row, plus one index byte per pixel for run-length files. A 1000 ×
// 1000 RLE8 picture gives 1048576 + 3000 + 1000000 bytes. decode's output buffer is not counted.
qint64 BmpReader::workingBytes() const {
    const Impl& d = *impl_;
    const bool runLength = d.compression == kRle8 || d.compression == kRle4;
    return kChunk + d.width * qint64(3) + (runLength ? qint64(d.width) * d.height : 0);
}

Outcome BmpReader::readHeader() {
    Impl& d = *impl_;
    // The 14-byte file header and an info header of up to 124 bytes, in one read; a shorter file
    // returns fewer bytes.
    auto head = d.file.read(0, 14 + 124);
    if (!head) return head.failure();
    const QByteArray& h = *head;
    // 26 bytes cover the file header and every field of the smallest, OS/2, info header.
    if (h.size() < 26) return d.broken("bitmap header cut short");
    // ImageMagick refuses a file shorter than its header says (a file size of 0 says nothing).
    const quint32 declaredSize = le32(h, 2);
    if (declaredSize != 0 && declaredSize > d.file.size()) return d.broken("bitmap shorter than its header says");
    d.dataOffset = le32(h, 10);
    const quint32 infoSize = le32(h, 14);
    int planes = 1;
    qint64 masksAt = 0;
    quint32 colours = 0;
    int paletteEntry = 4;
    // OS/2 sizes are unsigned 16-bit and may be 0, which the check below refuses.
    if (infoSize == 12) {  // OS/2 1.x: 16-bit sizes, three-byte palette entries
        d.width = le16(h, 18);
        d.height = le16(h, 20);
        planes = le16(h, 22);
        d.bits = le16(h, 24);
        paletteEntry = 3;
    } else {
        // Needs the bytes of a 40-byte header, or of the whole header when it is shorter. A header
        // under 16 bytes is refused.
        if (h.size() < qsizetype(14 + std::min<quint32>(infoSize, 40)) || infoSize < 16)
            return d.broken("bitmap header cut short");
        const qint32 w = qint32(le32(h, 18)), hh = qint32(le32(h, 22));
        // A negative height marks a top-down picture. INT32_MIN is refused because negating it
        // would overflow.
        if (w <= 0 || hh == 0 || hh == INT32_MIN) return d.broken("bitmap size out of range");
        d.width = w;
        d.topDown = hh < 0;
        d.height = hh < 0 ? -hh : hh;
        planes = le16(h, 26);
        d.bits = le16(h, 28);
        if (infoSize >= 20) d.compression = le32(h, 30);
        if (infoSize >= 36) colours = le32(h, 46);
        // Version 4 and 5 headers hold the masks; the plain one is followed by them.
        if (infoSize >= 52)
            masksAt = 54;
        else if (infoSize == 40 && (d.compression == kBitFields || d.compression == kAlphaBitFields))
            masksAt = 54;
    }
    if (d.width <= 0 || d.height <= 0) return d.broken("bitmap size out of range");
    if (planes != 1) return d.broken("bitmap planes not 1");
    const bool known = d.bits == 1 || d.bits == 4 || d.bits == 8 || d.bits == 16 || d.bits == 24 || d.bits == 32;
    if (!known) return d.broken("unsupported bits per pixel");
    switch (d.compression) {
        case kRgb:
            break;
        case kRle8:
            if (d.bits != 8) return d.broken("RLE8 needs 8 bits per pixel");
            break;
        case kRle4:
            if (d.bits != 4) return d.broken("RLE4 needs 4 bits per pixel");
            break;
        case kBitFields:
        case kAlphaBitFields:
            if (d.bits != 16 && d.bits != 32) return d.broken("bit fields need 16 or 32 bits per pixel");
            break;
        default:
            return d.broken("unsupported bitmap compression");
    }
    // A top-down run-length bitmap is refused.
    if ((d.compression == kRle8 || d.compression == kRle4) && d.topDown)
        return d.broken("top-down run-length bitmap");

    if (d.bits == 16 || d.bits == 32) {
        if (masksAt) {
            auto masks = d.file.read(masksAt, 16);
            if (!masks) return masks.failure();
            if (masks->size() < 12) return d.broken("bitmap masks cut short");
            d.red = Channel(le32(*masks, 0));
            d.green = Channel(le32(*masks, 4));
            d.blue = Channel(le32(*masks, 8));
            const bool alphaMask = masks->size() >= 16 && (infoSize >= 56 || d.compression == kAlphaBitFields);
            // An alpha mask is taken only from a header long enough to hold one, or with
            // compression 6, and never for uncompressed pixels.
            if (alphaMask && d.compression != kRgb) d.alpha = Channel(le32(*masks, 12));
        }
        // Uncompressed 16- and 32-bit pixels always use the fixed 5-5-5 or 8-8-8 layout with no
        // alpha, replacing any masks read above; the fourth byte of a 32-bit pixel is ignored.
        if (d.compression == kRgb) {
            d.red = Channel(d.bits == 16 ? 0x7C00 : 0xFF0000);
            d.green = Channel(d.bits == 16 ? 0x03E0 : 0x00FF00);
            d.blue = Channel(d.bits == 16 ? 0x001F : 0x0000FF);
            d.alpha = Channel();
        }
    }

    if (d.bits <= 8) {
        // Without a stated count, the full 2^bits: an 8-bit picture reads 256 × 4 = 1024 bytes.
        const quint32 count = colours ? colours : 1u << d.bits;
        if (count > 65536) return d.broken("bitmap palette too large");
        qint64 paletteAt = 14 + qint64(infoSize);
        if (infoSize == 40 && (d.compression == kBitFields || d.compression == kAlphaBitFields))
            paletteAt += d.compression == kAlphaBitFields ? 16 : 12;
        auto entries = d.file.read(paletteAt, qint64(count) * paletteEntry);
        if (!entries) return entries.failure();
        // A palette the file does not hold in full is refused.
        if (entries->size() < qsizetype(count) * paletteEntry) return d.broken("bitmap palette cut short");
        d.palette.resize(count);
        for (quint32 i = 0; i < count; ++i) {
            const char* e = entries->constData() + qsizetype(i) * paletteEntry;
            // Entries are stored blue, green, red and kept as red, green, blue.
            d.palette[i] = {quint8(e[2]), quint8(e[1]), quint8(e[0])};
        }
    }
    // Width 3 at 24 bits: 72 bits rounds up to 3 words, so 12 bytes per row.
    d.stride = (qint64(d.width) * d.bits + 31) / 32 * 4;
    return {};
}

Result<vips::VImage> BmpReader::decode(int shrink) {
    Impl& d = *impl_;
    // A shrink below 1 decodes at full size.
    shrink = std::max(shrink, 1);
    // Rounded up: 1000 × 750 with shrink 4 gives 250 × 188.
    const int outWidth = (d.width + shrink - 1) / shrink, outHeight = (d.height + shrink - 1) / shrink;
    const size_t outBytes = size_t(outWidth) * size_t(outHeight) * 3;
    // g_try_malloc returns null rather than aborting, so a buffer too large becomes an
    // out-of-memory failure.
    auto* pixels = static_cast<unsigned char*>(g_try_malloc(outBytes));
    if (!pixels) return reasons::outOfMemory(d.file.name());
    // Frees the buffer on every early return until it is handed to the image.
    std::unique_ptr<unsigned char, decltype(&g_free)> owned(pixels, g_free);
    Shrinker shrinker(d.width, shrink, pixels);
    std::vector<unsigned char> rgb(size_t(d.width) * 3);
    // In a bottom-up file, stored row 0 is the picture's last row.
    const auto uprightRow = [&](int stored) { return d.topDown ? stored : d.height - 1 - stored; };

    if (d.compression == kRle8 || d.compression == kRle4) {
        auto indices = d.expandRunLength();
        if (!indices) return indices.failure();
        for (int row = 0; row < d.height; ++row) {
            if (d.file.cancelled()) return reasons::cancelled();
            const quint8* in = indices->data() + size_t(row) * size_t(d.width);
            for (int x = 0; x < d.width; ++x) {
                // An index past the palette takes its first colour, as in toRgb.
                const auto& c = d.palette[in[x] < d.palette.size() ? in[x] : 0];
                std::memcpy(&rgb[size_t(x) * 3], c.data(), 3);
            }
            shrinker.add(uprightRow(row), rgb.data());
        }
    } else {
        // ImageMagick reads the pixel data in one piece and refuses a file that has less.
        if (d.dataOffset + d.stride * d.height > d.file.size())
            return reasons::undecodable(d.file.name(), QStringLiteral("bitmap pixel data cut short"));
        // At least one row per read, even when one row exceeds kChunk; a 12-byte stride gives
        // 87381 rows per read.
        const qint64 rowsPerChunk = std::max<qint64>(1, kChunk / d.stride);
        for (int row = 0; row < d.height;) {
            if (d.file.cancelled()) return reasons::cancelled();
            const int rows = int(std::min<qint64>(rowsPerChunk, d.height - row));
            auto chunk = d.file.read(d.dataOffset + d.stride * row, d.stride * rows);
            if (!chunk) return chunk.failure();
            // The size was checked above, so a short read here means the file shrank during
            // decoding.
            if (chunk->size() < d.stride * rows) return reasons::changedWhileReading(d.file.name());
            const auto* data = reinterpret_cast<const unsigned char*>(chunk->constData());
            for (int i = 0; i < rows; ++i) {
                d.toRgb(data + d.stride * i, rgb.data());
                shrinker.add(uprightRow(row + i), rgb.data());
            }
            row += rows;
        }
    }
    // Writes the last, possibly partial, block row.
    shrinker.flush();

    // The image refers to the buffer rather than copying it, so the buffer must live until
    // postclose.
    VipsImage* image = vips_image_new_from_memory(pixels, outBytes, outWidth, outHeight, 3, VIPS_FORMAT_UCHAR);
    // owned still frees the buffer on this path.
    if (!image) return reasons::outOfMemory(d.file.name());
    g_signal_connect(image, "postclose", G_CALLBACK(freeBuffer), owned.release());
    image->Type = VIPS_INTERPRETATION_sRGB;
    return vips::VImage(image);
}

}  // namespace korv::converter

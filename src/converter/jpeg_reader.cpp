/*
 * Decodes a JPEG through libjpeg with its own source and error managers: the source reads the file
 * in 128 KiB chunks with pread at an offset it tracks itself, and every libjpeg error, and the
 * warnings for a file that ends early or whose data runs into a marker, jumps back to the setjmp
 * in readHeader or decode, which turns the error manager's state into a failure. readHeader must
 * run first, since it installs both managers, creates the decompressor and collects size, EXIF
 * orientation and ICC profile. decode then produces 1/1 to 1/8 scale with libjpeg, or 1/16 by
 * averaging libjpeg's 1/8 in 2 × 2 squares, checking for cancellation between rows and chunks, and
 * hands its pixel buffer to a VipsImage that frees it on close.
 */
#include "converter/jpeg_reader.h"

#include "converter/reasons.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace korv::converter {
namespace {

// Big enough that a 10 MB photograph takes a few dozen reads, small enough to stay in cache.
constexpr size_t kChunk = 128 * 1024;

// base must stay the first member: cinfo->err points at it and is cast back to the whole struct.
// failure() reads cancelled first, then systemError, then message.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int systemError;  // set when a read failed
    bool cancelled;   // set when 中止 ended the decode
};

// base comes first for the same cast from cinfo->src. position is the file offset of the next
// pread; the buffer lives inside the struct, so one calloc covers it.
struct SourceManager {
    jpeg_source_mgr base;
    const SourceFile* file;
    int fd;
    off_t position;
    JOCTET buffer[kChunk];
};

// Formats libjpeg's message before jumping, because after the longjmp only this copy is kept; the
// decompressor is left mid-decode for the destructor to destroy.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings such as stray bytes before a marker are common in camera files and harmless; a file
// that ends early, or whose compressed data runs into the next marker before the picture is
// complete, is not: libjpeg would paint the rest grey.
void emitMessage(j_common_ptr cinfo, int level) {
    // Non-negative levels are trace messages. Warnings are counted as usual, except the two that
    // mean missing picture data, which become errors.
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER) errorExit(cinfo);
    ++cinfo->err->num_warnings;
}

// Nothing to set up or release: each read names its own offset, and the descriptor is not closed
// here.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// Ends the decode through libjpeg's error exit, marked as a cancellation.
[[noreturn]] void stopCancelled(j_decompress_ptr cinfo) {
    // Set before ERREXIT so that failure() reports a cancellation rather than the read error's
    // message.
    reinterpret_cast<ErrorManager*>(cinfo->err)->cancelled = true;
    ERREXIT(cinfo, JERR_FILE_READ);
    std::abort();  // ERREXIT does not return
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    // A progressive picture is read whole inside jpeg_start_decompress: each chunk is the
    // place to notice 中止 there.
    if (source->file->cancelled()) stopCancelled(cinfo);
    ssize_t n;
    do {
        n = ::pread(source->fd, source->buffer, kChunk, source->position);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // errno is saved before ERREXIT, whose message formatting may change it.
        reinterpret_cast<ErrorManager*>(cinfo->err)->systemError = errno;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    // Zero bytes means the file ended before libjpeg had all it needs.
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);  // ends the decode (emitMessage)
        static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
        source->base.next_input_byte = endOfImage;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    source->position += n;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = size_t(n);
    return TRUE;
}

// Reading at a position of our own, a skip past the buffer costs no read at all.
void skipInputData(j_decompress_ptr cinfo, long count) {
    // Zero or negative counts are ignored.
    if (count <= 0) return;
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    // With 100 bytes buffered, a skip of 40 only moves the pointer, leaving 60.
    if (size_t(count) <= source->base.bytes_in_buffer) {
        source->base.next_input_byte += count;
        source->base.bytes_in_buffer -= size_t(count);
        return;
    }
    // With 100 bytes buffered, a skip of 300 moves position on by 200 and empties the buffer, so
    // the next fill reads from there.
    source->position += off_t(size_t(count) - source->base.bytes_in_buffer);
    source->base.bytes_in_buffer = 0;
}

quint16 get16(const unsigned char* p, bool little) {
    return little ? quint16(p[0] | p[1] << 8) : quint16(p[0] << 8 | p[1]);
}

quint32 get32(const unsigned char* p, bool little) {
    return little ? quint32(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24)
                  : quint32(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// Connected to the image's postclose signal; the buffer came from g_try_malloc.
void freeBuffer(VipsImage*, void* buffer) {
    g_free(buffer);
}

}  // namespace

int exifOrientation(const unsigned char* tiff, size_t length) {
    // Eight bytes hold the byte-order mark and the first IFD's offset at byte 4.
    if (length < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const quint32 ifd = get32(tiff + 4, little);
    // Keeps the two-byte entry count inside the block; length is at least 8, so length - 2 cannot
    // wrap.
    if (ifd > length - 2) return 1;
    const quint16 count = get16(tiff + ifd, little);
    for (quint32 i = 0; i < count; ++i) {
        // Entries are 12 bytes: tag, type, count, then the value at offset 8. With the IFD at 8,
        // entry 1 starts at 22.
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > length) return 1;
        if (get16(tiff + entry, little) != 0x0112) continue;
        const quint16 type = get16(tiff + entry + 2, little);
        // Type 3 is a 16-bit SHORT, type 4 a 32-bit LONG; any other type gives 0, which becomes 1.
        const int value = type == 3   ? get16(tiff + entry + 8, little)
                          : type == 4 ? int(get32(tiff + entry + 8, little))
                                      : 0;
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// created records whether jpeg_create_decompress ran, so the destructor destroys only what exists.
// source comes from calloc and is released with free.
struct JpegReader::Impl {
    const SourceFile& file;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    SourceManager* source = nullptr;
    JpegHeader header;
    unsigned char* pixels = nullptr;  // owned until handed to the image
    bool created = false;

    explicit Impl(const SourceFile& f) : file(f) {}

    Failure failure() const {
        if (errors.cancelled) return reasons::cancelled();
        if (errors.systemError != 0) return reasons::unreadable(file.name(), errors.systemError);
        return reasons::undecodable(file.name(), QString::fromLocal8Bit(errors.message));
    }
};

JpegReader::JpegReader(const SourceFile& file) : impl_(std::make_unique<Impl>(file)) {}

// pixels is still set here only when decode did not hand it to an image.
JpegReader::~JpegReader() {
    if (impl_->created) jpeg_destroy_decompress(&impl_->cinfo);
    g_free(impl_->pixels);
    std::free(impl_->source);
}

Result<JpegHeader> JpegReader::readHeader() {
    Impl& d = *impl_;
    jpeg_decompress_struct& cinfo = d.cinfo;
    // The error manager is installed before setjmp and jpeg_create_decompress, which can fail
    // through it too.
    cinfo.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = errorExit;
    d.errors.base.emit_message = emitMessage;
    // calloc leaves every field not set below zero. Running out of memory here returns directly,
    // because no jump target exists yet.
    d.source = static_cast<SourceManager*>(std::calloc(1, sizeof(SourceManager)));
    if (!d.source) return reasons::outOfMemory(d.file.name());
    d.source->file = &d.file;
    d.source->fd = d.file.descriptor();
    d.source->base.init_source = initSource;
    d.source->base.fill_input_buffer = fillInputBuffer;
    d.source->base.skip_input_data = skipInputData;
    d.source->base.resync_to_restart = jpeg_resync_to_restart;
    d.source->base.term_source = termSource;

    // A nonzero return means errorExit jumped back here from somewhere below.
    if (setjmp(d.errors.jump)) return d.failure();
    jpeg_create_decompress(&cinfo);
    d.created = true;
    cinfo.src = &d.source->base;
    // Without saving, libjpeg skips these markers and the EXIF and ICC data would be gone after
    // jpeg_read_header.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
    jpeg_read_header(&cinfo, TRUE);

    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // The profile is allocated by libjpeg with malloc; it is copied into the header and freed.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
        d.header.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }

    d.header.width = int(cinfo.image_width);
    d.header.height = int(cinfo.image_height);
    d.header.components = cinfo.num_components;
    d.header.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    d.header.progressive = cinfo.progressive_mode;
    // Example: 4000 × 3000 in 4:2:0 has 500 × 375 luma blocks and 250 × 188 per chroma plane,
    // 281,500 blocks of sizeof(JBLOCK) bytes each.
    if (cinfo.progressive_mode)
        for (int c = 0; c < cinfo.num_components; ++c)
            d.header.coefficientBytes += qint64(cinfo.comp_info[c].width_in_blocks) *
                                         cinfo.comp_info[c].height_in_blocks * qint64(sizeof(JBLOCK));
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            d.header.orientation = exifOrientation(m->data + 6, m->data_length - 6);
            break;
        }
    return d.header;
}

// Example: width 4001 at shrink 8 gives 501; 4000 gives 500.
std::pair<int, int> JpegReader::scaledSize(int shrink) const {
    // libjpeg rounds up, ceil(size / shrink), and so does the halving after it.
    return {(impl_->header.width + shrink - 1) / shrink, (impl_->header.height + shrink - 1) / shrink};
}

Result<vips::VImage> JpegReader::decode(int shrink, bool quick) {
    Impl& d = *impl_;
    jpeg_decompress_struct& cinfo = d.cinfo;
    // Needs a jump target of its own, since readHeader's setjmp returned long ago.
    if (setjmp(d.errors.jump)) return d.failure();
    if (quick) {
        // Plain chroma upsampling, merged with the colour conversion, and the fast integer DCT.
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.dct_method = JDCT_IFAST;
    }
    // 1/16 is libjpeg's 1/8 with each 2 × 2 square averaged as the rows arrive.
    const bool halve = shrink == 16;
    cinfo.scale_num = 1;
    // For 1/16 libjpeg decodes at 1/8 and the loop below halves again.
    cinfo.scale_denom = unsigned(halve ? 8 : shrink);
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int bands = cinfo.output_components;
    const size_t decodedRow = size_t(cinfo.output_width) * size_t(bands);
    // Rounds up like libjpeg: a 1/8 width of 501 halves to 251.
    const int width = halve ? int(cinfo.output_width + 1) / 2 : int(cinfo.output_width);
    const int height = halve ? int(cinfo.output_height + 1) / 2 : int(cinfo.output_height);
    const size_t rowBytes = size_t(width) * size_t(bands);
    // With halving, two decoded rows at the end of the allocation serve as the pair being
    // averaged.
    d.pixels = static_cast<unsigned char*>(g_try_malloc(rowBytes * size_t(height) + (halve ? 2 * decodedRow : 0)));
    if (!d.pixels) {
        jpeg_abort_decompress(&cinfo);
        return reasons::outOfMemory(d.file.name());
    }
    if (halve) {
        unsigned char* pair[2] = {d.pixels + rowBytes * size_t(height),
                                  d.pixels + rowBytes * size_t(height) + decodedRow};
        const int lastColumn = int(cinfo.output_width) - 1;
        for (int y = 0; y < height; ++y) {
            if (d.file.cancelled()) stopCancelled(&cinfo);
            jpeg_read_scanlines(&cinfo, &pair[0], 1);
            // With an odd output height the last row has no partner and is averaged with itself.
            if (cinfo.output_scanline < cinfo.output_height)
                jpeg_read_scanlines(&cinfo, &pair[1], 1);
            else
                std::memcpy(pair[1], pair[0], decodedRow);  // an odd last row pairs with itself
            unsigned char* out = d.pixels + rowBytes * size_t(y);
            for (int x = 0; x < width; ++x) {
                // At an odd width the last column pairs with itself; adding 2 rounds the mean of
                // four to nearest.
                const int left = 2 * x * bands, right = std::min(2 * x + 1, lastColumn) * bands;
                for (int c = 0; c < bands; ++c)
                    out[x * bands + c] = static_cast<unsigned char>(
                        (pair[0][left + c] + pair[0][right + c] + pair[1][left + c] + pair[1][right + c] + 2) / 4);
            }
        }
    } else {
        // Up to 16 rows per call, each written straight to its place in the final buffer.
        while (cinfo.output_scanline < cinfo.output_height) {
            if (d.file.cancelled()) stopCancelled(&cinfo);
            JSAMPROW rows[16];
            const JDIMENSION wanted = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
            for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = d.pixels + rowBytes * (cinfo.output_scanline + i);
            jpeg_read_scanlines(&cinfo, rows, wanted);
        }
    }
    // Whatever follows the last scan (the end marker, trailing junk) holds no pixels.
    jpeg_abort_decompress(&cinfo);

    VipsImage* image =
        vips_image_new_from_memory(d.pixels, rowBytes * size_t(height), width, height, bands, VIPS_FORMAT_UCHAR);
    // The buffer stays owned by d.pixels, so the destructor frees it.
    if (!image) return reasons::outOfMemory(d.file.name());
    g_signal_connect(image, "postclose", G_CALLBACK(freeBuffer), d.pixels);
    // Cleared because the image now frees the buffer on close.
    d.pixels = nullptr;
    image->Type = bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    vips_image_set_int(image, VIPS_META_ORIENTATION, d.header.orientation);
    if (!d.header.iccProfile.isEmpty())
        vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, d.header.iccProfile.constData(),
                                 size_t(d.header.iccProfile.size()));
    return vips::VImage(image);
}

}  // namespace korv::converter

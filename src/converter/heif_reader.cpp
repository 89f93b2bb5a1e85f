#include "converter/heif_reader.h"

#include "converter/colour.h"
#include "converter/heif_boxes.h"
#include "converter/reasons.h"

#include <libheif/heif.h>

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace korv::converter {

using vips::VImage;

namespace {

// libheif reads through us, with pread from a position of its own.
struct ReadPosition {
    const SourceFile* file;
    int64_t position = 0;
    int error = 0;         // the system's, when a read failed
    bool cutShort = false;  // the file ended before what its boxes promised
};

int64_t readerPosition(void* userdata) {
    return static_cast<ReadPosition*>(userdata)->position;
}

// libheif 1.15 asserts that a read it was promised succeeds, and so ends the process when one
// fails. A read is therefore never refused: what cannot be read is given as zeros, which no
// decoder takes for a picture, and the reason is kept for the reason we give. A cancelled call
// reads nothing more: libheif reads each tile's data just before decoding it, so a picture of
// tiles stops at the next tile.
int readerRead(void* data, size_t size, void* userdata) {
    auto* at = static_cast<ReadPosition*>(userdata);
    size_t got = 0;
    while (got < size && !at->file->cancelled() && at->error == 0 && !at->cutShort) {
        const ssize_t n = ::pread(at->file->descriptor(), static_cast<char*>(data) + got, size - got,
                                  off_t(at->position + int64_t(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) at->error = errno;
        if (n == 0) at->cutShort = true;
        if (n > 0) got += size_t(n);
    }
    if (got < size) std::memset(static_cast<char*>(data) + got, 0, size - got);
    at->position += int64_t(size);
    return 0;
}

int readerSeek(int64_t position, void* userdata) {
    static_cast<ReadPosition*>(userdata)->position = position;
    return 0;
}

heif_reader_grow_status readerWait(int64_t size, void* userdata) {
    return size <= static_cast<ReadPosition*>(userdata)->file->size() ? heif_reader_grow_status_size_reached
                                                                      : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader{1, readerPosition, readerRead, readerSeek, readerWait};

QString words(const heif_error& error) {
    return QString::fromUtf8(error.message ? error.message : "libheif error");
}

// The colour description of an image: its ICC profile, or its nclx code points when they say
// more than "unspecified". Nothing when it has neither.
struct ColourDescription {
    QByteArray icc;
    std::optional<NclxColour> nclx;
    bool present() const { return !icc.isEmpty() || nclx.has_value(); }
};

ColourDescription describedColour(const heif_image_handle* handle) {
    ColourDescription colour;
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) colour.icc = icc;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        const bool unspecified = nclx->color_primaries == heif_color_primaries_unspecified &&
                                 nclx->transfer_characteristics == heif_transfer_characteristic_unspecified;
        if (!unspecified) {
            NclxColour described;
            const float p[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                nclx->color_primary_green_x, nclx->color_primary_green_y,
                                nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                nclx->color_primary_white_x, nclx->color_primary_white_y};
            // Primaries libheif does not know come back as nothing: BT.709's then.
            bool known = true;
            for (float v : p) known = known && v > 0 && v < 1;
            if (known && nclx->color_primaries != heif_color_primaries_unspecified)
                for (int i = 0; i < 8; ++i) described.primaries[size_t(i)] = p[i];
            described.transfer = int(nclx->transfer_characteristics);
            colour.nclx = described;
        }
        heif_nclx_color_profile_free(nclx);
    }
    return colour;
}

void releaseImage(VipsImage*, void* image) {
    heif_image_release(static_cast<heif_image*>(image));
}

}  // namespace

struct HeifReader::Impl {
    const SourceFile& file;
    ReadPosition position;
    heif_context* context = nullptr;
    heif_image_handle* primary = nullptr;
    // handles[i] decodes images[i]; handles[0] is the primary.
    QList<heif_image_handle*> handles;
    QList<Image> images;
    ColourDescription primaryColour;

    explicit Impl(const SourceFile& f) : file(f), position{&f} {}
    ~Impl() {
        for (heif_image_handle* handle : handles) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }

    Failure failure(const heif_error& error) const {
        if (file.cancelled()) return reasons::cancelled();
        if (position.error != 0) return reasons::unreadable(file.name(), position.error);
        if (position.cutShort) return reasons::changedWhileReading(file.name());
        return reasons::undecodable(file.name(), words(error));
    }
    // A decode that read zeros in place of the file's data made no picture, whatever it says.
    bool readFailed() const { return file.cancelled() || position.error != 0 || position.cutShort; }

    static Image describe(const heif_image_handle* handle) {
        Image image;
        image.width = heif_image_handle_get_width(handle);
        image.height = heif_image_handle_get_height(handle);
        image.highBitDepth = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        image.alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        return image;
    }

    void findThumbnails(heif_item_id primaryId);

    // An image's colours: its own description, or the picture's when it gives none (a thumbnail
    // that says nothing of its colours is a copy of the picture, in its colours).
    ColourDescription colourOf(int index) const {
        if (index == 0) return primaryColour;
        const ColourDescription own = describedColour(handles[index]);
        return own.present() ? own : primaryColour;
    }
    bool keepsHighBits(int index, const ColourDescription& colour) const {
        return images[index].highBitDepth && colour.icc.isEmpty() && colour.nclx && colour.nclx->isHighDynamicRange();
    }
};

// Thumbnails worth decoding instead of the picture: of its shape within 1 % (a thumbnail of
// another crop is a picture of something else) and with the same rotation, mirroring and crop,
// which libheif applies to each image as its own properties say.
void HeifReader::Impl::findThumbnails(heif_item_id primaryId) {
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) return;
    const auto transformations = heifItemTransformations(file);
    if (!transformations) return;
    const QByteArray primaryTransformations = transformations->value(primaryId);
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    const double shape = double(images[0].width) / images[0].height;
    for (int i = 0; i < listed; ++i) {
        if (transformations->value(ids[size_t(i)]) != primaryTransformations) continue;
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &thumbnail).code != heif_error_Ok) continue;
        const Image image = describe(thumbnail);
        const bool sameShape = image.width > 0 && image.height > 0 &&
                               std::abs(double(image.width) / image.height / shape - 1) <= 0.01;
        if (!sameShape || image.width >= images[0].width) {
            heif_image_handle_release(thumbnail);
            continue;
        }
        handles.append(thumbnail);
        images.append(image);
    }
}

HeifReader::HeifReader(const SourceFile& file) : impl_(std::make_unique<Impl>(file)) {}
HeifReader::~HeifReader() = default;

Outcome HeifReader::readHeader() {
    Impl& d = *impl_;
    d.context = heif_context_alloc();
    if (!d.context) return reasons::outOfMemory(d.file.name());
    if (heif_error e = heif_context_read_from_reader(d.context, &kReader, &d.position, nullptr);
        e.code != heif_error_Ok)
        return d.failure(e);
    heif_item_id primaryId = 0;
    if (heif_error e = heif_context_get_primary_image_ID(d.context, &primaryId); e.code != heif_error_Ok)
        return d.failure(e);
    if (heif_error e = heif_context_get_primary_image_handle(d.context, &d.primary); e.code != heif_error_Ok)
        return d.failure(e);
    d.handles.append(d.primary);
    d.images.append(Impl::describe(d.primary));
    d.primaryColour = describedColour(d.primary);
    d.findThumbnails(primaryId);
    return {};
}

int HeifReader::width() const {
    return impl_->images[0].width;
}

int HeifReader::height() const {
    return impl_->images[0].height;
}

const HeifReader::Image& HeifReader::image(int index) const {
    return impl_->images[index];
}

bool HeifReader::keepsHighBits(int index) const {
    return impl_->keepsHighBits(index, impl_->colourOf(index));
}

int HeifReader::choose(double reduction) const {
    const Image& primary = impl_->images[0];
    int chosen = 0;
    for (int i = 1; i < impl_->images.size(); ++i) {
        const Image& candidate = impl_->images[i];
        // A hair of tolerance: 4032 / 12.6 is 320 only in exact arithmetic.
        const bool largeEnough = candidate.width * reduction >= primary.width * (1 - 1e-9) &&
                                 candidate.height * reduction >= primary.height * (1 - 1e-9);
        if (largeEnough && (chosen == 0 || candidate.width < impl_->images[chosen].width)) chosen = i;
    }
    return chosen;
}

Result<VImage> HeifReader::decode(int index) {
    Impl& d = *impl_;
    heif_image_handle* handle = d.handles[index];
    const Image& wanted = d.images[index];
    const ColourDescription colour = d.colourOf(index);
    const bool keepHighBits = d.keepsHighBits(index, colour);

    heif_decoding_options* options = heif_decoding_options_alloc();
    // More than 8 bits are kept only where a tone curve will spend them.
    options->convert_hdr_to_8bit = keepHighBits ? 0 : 1;
    const heif_chroma chroma = keepHighBits ? (wanted.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                                            : heif_chroma_interleaved_RRGGBB_LE)
                                            : (wanted.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || d.readFailed()) {
        if (decoded) heif_image_release(decoded);
        return d.failure(error);
    }

    int stride = 0;
    uint8_t* plane = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    const int bands = wanted.alpha ? 4 : 3;
    const int sampleBytes = keepHighBits ? 2 : 1;
    const int pixelBytes = bands * sampleBytes;
    if (!plane || width <= 0 || height <= 0 || stride < width * pixelBytes) {
        heif_image_release(decoded);
        return reasons::undecodable(d.file.name(), QStringLiteral("unexpected decoded HEIF layout"));
    }
    // libheif pads its rows; the rows are moved together in place, so that libvips can take
    // the pixels as they lie, and libheif's image lives as long as ours.
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    if (size_t(stride) != rowBytes)
        for (int y = 1; y < height; ++y) std::memmove(plane + rowBytes * size_t(y), plane + size_t(stride) * size_t(y), rowBytes);
    try {
        VipsImage* wrapped = vips_image_new_from_memory(plane, rowBytes * size_t(height), width, height, bands,
                                                        keepHighBits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        if (!wrapped) {
            heif_image_release(decoded);
            return reasons::outOfMemory(d.file.name());
        }
        g_signal_connect(wrapped, "postclose", G_CALLBACK(releaseImage), decoded);
        VImage image(wrapped);
        if (keepHighBits) {
            // libheif leaves the samples at their own depth (0–1023 for 10 bits).
            const int bits = std::clamp(heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved), 9, 16);
            if (bits < 16) image = (image * (65535.0 / ((1 << bits) - 1)) + 0.5).cast(VIPS_FORMAT_USHORT);
        }
        if (wanted.alpha && heif_image_handle_is_premultiplied_alpha(handle))
            image = image.unpremultiply(VImage::option()->set("max_alpha", keepHighBits ? 65535.0 : 255.0))
                        .cast(keepHighBits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        image = image.copy(VImage::option()->set(
            "interpretation", keepHighBits ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
        if (!colour.icc.isEmpty())
            vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, colour.icc.constData(),
                                     size_t(colour.icc.size()));
        else if (colour.nclx && !colour.nclx->isSrgb())
            attachNclx(image, *colour.nclx);
        return image;
    } catch (const vips::VError& e) {
        return reasons::undecodable(d.file.name(), takeVipsError(e));
    }
}

}  // namespace korv::converter

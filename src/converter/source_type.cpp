#include "converter/source_type.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace korv::converter {
namespace {

bool startsWith(const QByteArray& head, qsizetype offset, QByteArrayView magic) {
    return head.size() >= offset + magic.size() && QByteArrayView(head).sliced(offset, magic.size()) == magic;
}

quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// "BM" alone starts too many ordinary files; a real bitmap follows it with one of the known
// info-header sizes at offset 14.
bool looksLikeBitmap(const QByteArray& head) {
    if (!startsWith(head, 0, "BM") || head.size() < 18) return false;
    switch (le32(head, 14)) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

quint32 be32(const QByteArray& b, qsizetype at) {
    return qFromBigEndian<quint32>(b.constData() + at);
}

// HEIC, AVIF and their relatives share the ISO base media file format: an "ftyp" box first,
// naming the brands the file conforms to. Any one of the HEIF brands will do, major or
// compatible.
bool looksLikeHeif(const QByteArray& head) {
    if (!startsWith(head, 4, "ftyp") || head.size() < 16) return false;
    static const QByteArrayView brands[] = {"heic", "heix", "hevc", "heim", "heis", "hevm",
                                            "hevs", "mif1", "msf1", "avif", "avis"};
    const auto isHeifBrand = [&](qsizetype at) {
        for (QByteArrayView brand : brands)
            if (startsWith(head, at, brand)) return true;
        return false;
    };
    if (isHeifBrand(8)) return true;
    // Compatible brands follow the minor version, up to the end of the box.
    const qsizetype boxEnd = std::min<qsizetype>(be32(head, 0), head.size());
    for (qsizetype at = 16; at + 4 <= boxEnd; at += 4)
        if (isHeifBrand(at)) return true;
    return false;
}

}  // namespace

std::optional<SourceType> recogniseSource(const QByteArray& head) {
    if (startsWith(head, 0, "\xFF\xD8\xFF")) return SourceType::Jpeg;
    if (startsWith(head, 0, "\x89PNG\r\n\x1A\n")) return SourceType::Png;
    if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a")) return SourceType::Gif;
    if (startsWith(head, 0, QByteArrayView("II*\0", 4)) || startsWith(head, 0, QByteArrayView("MM\0*", 4)) ||
        startsWith(head, 0, QByteArrayView("II+\0", 4)) || startsWith(head, 0, QByteArrayView("MM\0+", 4)))
        return SourceType::Tiff;
    if (looksLikeBitmap(head)) return SourceType::Bitmap;
    if (startsWith(head, 2048, "PCD_IPI")) return SourceType::PhotoCd;
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) return SourceType::Webp;
    // JPEG XL: a bare codestream, or the container's signature box.
    if (startsWith(head, 0, "\xFF\x0A") ||
        startsWith(head, 0, QByteArrayView("\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A", 12)))
        return SourceType::Jxl;
    if (looksLikeHeif(head)) return SourceType::Heif;
    return std::nullopt;
}

}  // namespace korv::converter

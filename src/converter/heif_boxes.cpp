#include "converter/heif_boxes.h"

#include <QList>
#include <QtEndian>

namespace korv::converter {
namespace {

// A meta box of a phone's picture is a few kilobytes, of a picture of a thousand tiles tens of
// kilobytes; past this it is not a picture we want to look into.
constexpr qint64 kMaxMetaBytes = 4 * 1024 * 1024;

struct Box {
    QByteArray type;
    QByteArrayView body;
};

// The boxes in `data`, one after another; nothing when one runs past the end.
std::optional<QList<Box>> boxesIn(QByteArrayView data) {
    QList<Box> boxes;
    qsizetype at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8) return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(data.data() + at);
        qsizetype header = 8;
        if (size == 1) {
            if (data.size() - at < 16) return std::nullopt;
            size = qFromBigEndian<quint64>(data.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(data.size() - at);
        }
        if (size < quint64(header) || size > quint64(data.size() - at)) return std::nullopt;
        boxes.append({data.sliced(at + 4, 4).toByteArray(), data.sliced(at + header, qsizetype(size) - header)});
        at += qsizetype(size);
    }
    return boxes;
}

std::optional<QByteArrayView> childBody(const QList<Box>& boxes, const char* type) {
    for (const Box& box : boxes)
        if (box.type == type) return box.body;
    return std::nullopt;
}

bool isTransformation(const QByteArray& type) {
    return type == "irot" || type == "imir" || type == "clap";
}

// Reads big-endian numbers from a box body, failing once past its end.
class Cursor {
public:
    explicit Cursor(QByteArrayView data) : data_(data) {}
    bool ok() const { return ok_; }
    quint32 take(int bytes) {
        if (!ok_ || data_.size() - at_ < bytes) {
            ok_ = false;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | quint8(data_[at_ + i]);
        at_ += bytes;
        return value;
    }

private:
    QByteArrayView data_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<QHash<quint32, QByteArray>> heifItemTransformations(const QByteArray& meta) {
    const auto children = boxesIn(meta);
    if (!children) return std::nullopt;
    const auto iprp = childBody(*children, "iprp");
    if (!iprp) return QHash<quint32, QByteArray>{};
    const auto properties = boxesIn(*iprp);
    if (!properties) return std::nullopt;
    const auto ipco = childBody(*properties, "ipco");
    if (!ipco) return std::nullopt;
    const auto list = boxesIn(*ipco);
    if (!list) return std::nullopt;

    QHash<quint32, QByteArray> transformations;
    // A file may split its associations over several ipma boxes.
    for (const Box& box : *properties) {
        if (box.type != "ipma") continue;
        Cursor in(box.body);
        const quint32 version = in.take(1);
        const quint32 flags = in.take(3);
        const quint32 entries = in.take(4);
        for (quint32 e = 0; e < entries && in.ok(); ++e) {
            const quint32 item = in.take(version < 1 ? 2 : 4);
            const quint32 count = in.take(1);
            QByteArray& bytes = transformations[item];
            for (quint32 a = 0; a < count && in.ok(); ++a) {
                // The top bit marks an essential property; the rest is a 1-based index into ipco.
                const quint32 index = (flags & 1) ? in.take(2) & 0x7FFF : in.take(1) & 0x7F;
                if (index == 0) continue;
                if (index > quint32(list->size())) return std::nullopt;
                const Box& property = (*list)[qsizetype(index) - 1];
                if (isTransformation(property.type)) bytes += property.type + property.body.toByteArray();
            }
        }
        if (!in.ok()) return std::nullopt;
    }
    return transformations;
}

std::optional<QHash<quint32, QByteArray>> heifItemTransformations(const SourceFile& file) {
    // The top-level boxes: ftyp, meta, then the media data; meta comes early in every file.
    qint64 at = 0;
    for (int seen = 0; seen < 16 && at < file.size(); ++seen) {
        auto header = file.read(at, 16);
        if (!header || header->size() < 8) return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(header->constData());
        qint64 headerSize = 8;
        if (size == 1) {
            if (header->size() < 16) return std::nullopt;
            size = qFromBigEndian<quint64>(header->constData() + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(file.size() - at);
        }
        if (size < quint64(headerSize) || size > quint64(file.size() - at)) return std::nullopt;
        if (header->mid(4, 4) == "meta") {
            // A full box: its version and flags come before its children.
            if (qint64(size) - headerSize < 4 || qint64(size) > kMaxMetaBytes) return std::nullopt;
            auto body = file.read(at + headerSize + 4, qint64(size) - headerSize - 4);
            if (!body || body->size() != qint64(size) - headerSize - 4) return std::nullopt;
            return heifItemTransformations(*body);
        }
        at += qint64(size);
    }
    return std::nullopt;
}

}  // namespace korv::converter

/*
 * Names each kind in Japanese for reasons, turns a kind mismatch into a wrongKind failure, and
 * reads the held value through std::get_if, giving an empty value for any other kind rather than
 * converting.
 */
#include "automation/variant.h"

#include "automation/reasons.h"

namespace korv::automation {

QString Variant::kindName(Kind kind) {
    switch (kind) {
        case Kind::Empty:
            return QStringLiteral("値なし");
        case Kind::Int16:
            return QStringLiteral("整数");
        case Kind::Boolean:
            return QStringLiteral("真偽値");
        case Kind::String:
            return QStringLiteral("文字列");
        case Kind::StringArray:
            return QStringLiteral("文字列の配列");
        case Kind::ByteArray:
            return QStringLiteral("バイト列");
    }
    // Reached only by a Kind outside the enumerators, which gets an empty name.
    return QString();
}

Outcome Variant::expect(Kind wanted, const QString& name) const {
    if (kind() == wanted) return {};
    return wrongKind(name, wanted, kind());
}

std::int16_t Variant::toInt16() const {
    const auto* v = std::get_if<std::int16_t>(&value_);
    return v ? *v : 0;
}

bool Variant::toBool() const {
    const auto* v = std::get_if<bool>(&value_);
    // A held false and a value of another kind both give false: int16(1).toBool() is false, not
    // true.
    return v && *v;
}

QString Variant::toString() const {
    const auto* v = std::get_if<QString>(&value_);
    return v ? *v : QString();
}

QStringList Variant::toStringArray() const {
    const auto* v = std::get_if<StringArrayValue>(&value_);
    return v ? v->items : QStringList();
}

QByteArray Variant::toByteArray() const {
    const auto* v = std::get_if<ByteArrayValue>(&value_);
    return v ? v->bytes : QByteArray();
}

}  // namespace korv::automation

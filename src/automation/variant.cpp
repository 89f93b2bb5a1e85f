#include "automation/variant.h"

namespace korv::automation {

QString Variant::kindName(Kind kind) {
    switch (kind) {
        case Kind::Empty:
            return QStringLiteral("Empty");
        case Kind::Int16:
            return QStringLiteral("Integer");
        case Kind::Boolean:
            return QStringLiteral("Boolean");
        case Kind::String:
            return QStringLiteral("String");
        case Kind::StringArray:
            return QStringLiteral("String()");
    }
    return QString();
}

void Variant::expect(Kind wanted) const {
    if (kind() != wanted)
        throw AutomationError(
            QStringLiteral("type mismatch: %1 expected, %2 given").arg(kindName(wanted), kindName(kind())));
}

std::int16_t Variant::toInt16() const {
    expect(Kind::Int16);
    return std::get<std::int16_t>(value_);
}

bool Variant::toBool() const {
    expect(Kind::Boolean);
    return std::get<bool>(value_);
}

QString Variant::toString() const {
    expect(Kind::String);
    return std::get<QString>(value_);
}

QStringList Variant::toStringArray() const {
    expect(Kind::StringArray);
    return std::get<StringArrayValue>(value_).items;
}

int Variant::lowerBound() const {
    expect(Kind::StringArray);
    return 0;
}

int Variant::upperBound() const {
    expect(Kind::StringArray);
    return static_cast<int>(std::get<StringArrayValue>(value_).items.size()) - 1;
}

}  // namespace korv::automation

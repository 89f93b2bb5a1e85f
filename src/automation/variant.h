#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

namespace korv::automation {

// The value that travels between a caller and an automation object. It holds exactly the kinds
// the program passes: nothing, a 16-bit integer, a Boolean, a string, a one-dimensional array of
// strings whose bounds are 0 and count - 1, or an array of bytes (a picture handed back whole).
class Variant {
public:
    enum class Kind { Empty, Int16, Boolean, String, StringArray, ByteArray };

    Variant() = default;
    Variant(std::int16_t value) : value_(value) {}
    Variant(bool value) : value_(value) {}
    Variant(const QString& value) : value_(value) {}
    Variant(const char16_t* value) : value_(QString::fromUtf16(value)) {}
    // Plain int and const char* would silently pick a kind; make the caller say which one.
    Variant(int) = delete;
    Variant(const char*) = delete;

    static Variant stringArray(const QStringList& items) {
        Variant v;
        v.value_ = StringArrayValue{items};
        return v;
    }
    static Variant byteArray(const QByteArray& bytes) {
        Variant v;
        v.value_ = ByteArrayValue{bytes};
        return v;
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool is(Kind k) const { return kind() == k; }
    // How a kind is named in the reasons people read, e.g. "整数": in Japanese alone, since the
    // names the kinds have in code mean nothing to the person who reads the reason.
    static QString kindName(Kind kind);

    // Each accessor gives the held value when the variant holds that kind, else an empty one
    // (0, false, ""): ask is() or use expect() first where the kind is not certain.
    std::int16_t toInt16() const;
    bool toBool() const;
    QString toString() const;
    QStringList toStringArray() const;
    QByteArray toByteArray() const;
    int lowerBound() const { return 0; }                                            // arrays
    int upperBound() const { return static_cast<int>(toStringArray().size()) - 1; }  // arrays

    // Success when the variant holds `wanted`; otherwise the failure to report for the property
    // or argument `name`.
    Outcome expect(Kind wanted, const QString& name) const;

    bool operator==(const Variant& other) const { return value_ == other.value_; }

private:
    struct StringArrayValue {
        QStringList items;
        bool operator==(const StringArrayValue&) const = default;
    };
    struct ByteArrayValue {
        QByteArray bytes;
        bool operator==(const ByteArrayValue&) const = default;
    };
    std::variant<std::monostate, std::int16_t, bool, QString, StringArrayValue, ByteArrayValue> value_;
};

// A 16-bit integer from a value the caller knows to fit (a size, a setting's number).
inline Variant int16(int value) {
    return Variant(static_cast<std::int16_t>(value));
}

}  // namespace korv::automation

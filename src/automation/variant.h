#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <variant>

namespace korv::automation {

// Raised for everything an automation call can get wrong: a class that is not registered, an
// unknown property or method, a value of the wrong kind, or a method that failed outright.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// The value that travels between a caller and an automation object. It holds exactly the kinds
// the program passes: nothing, a 16-bit integer, a Boolean, a string, or a one-dimensional array
// of strings whose bounds are 0 and count - 1.
class Variant {
public:
    enum class Kind { Empty, Int16, Boolean, String, StringArray };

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

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    static QString kindName(Kind kind);

    // Each accessor raises AutomationError when the variant holds another kind.
    std::int16_t toInt16() const;
    bool toBool() const;
    QString toString() const;
    QStringList toStringArray() const;
    int lowerBound() const;  // arrays only: always 0
    int upperBound() const;  // arrays only: count - 1

    bool operator==(const Variant& other) const { return value_ == other.value_; }

private:
    struct StringArrayValue {
        QStringList items;
        bool operator==(const StringArrayValue&) const = default;
    };
    std::variant<std::monostate, std::int16_t, bool, QString, StringArrayValue> value_;
    void expect(Kind wanted) const;
};

}  // namespace korv::automation

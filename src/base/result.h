#pragma once

// The one way an operation reports how it went: a value (or nothing) on success, or a Failure
// that says why in a sentence a person can read.

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace korv {

// Why something could not be done. `reason` is Japanese and complete: the windows show it as it
// stands. `details` holds what a person may want to look at besides (a server's whole reply, a
// library's own words); it may be empty.
struct Failure {
    QString reason;
    QString details;
    // The system's error number behind it, when there is one (so that a caller can add what the
    // user can do about it); 0 otherwise.
    int systemError = 0;
};

// Success carrying a T, or a failure of type E.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
public:
    // Named apart from value() and failure(): a Result of a function pointer would otherwise have
    // its parameter shadow the member function (-Wshadow).
    Result(T success) : state_(std::in_place_index<0>, std::move(success)) {}
    Result(E why) : state_(std::in_place_index<1>, std::move(why)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const E& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// Success with nothing to carry, or a failure.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E why) : failure_(std::move(why)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& failure() const { return *failure_; }

private:
    std::optional<E> failure_;
};

using Outcome = Result<void>;

// Shorthand for a failure: `return fail(QStringLiteral("…"));`
inline Failure fail(QString reason, QString details = {}) {
    return Failure{std::move(reason), std::move(details)};
}

}  // namespace korv

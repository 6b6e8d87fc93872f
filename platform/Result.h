// Result: the answer of a platform operation that can fail, carrying either a
// value or the reason of the failure.
//
// The reason is a readable text (for system calls the errno text with the
// path or call it concerns) and, where there is one, the errno code. No
// exception crosses a component boundary; callers test ok() or the bool.
#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace pf {

struct Error {
    int code = 0;        // errno, or 0 when the failure has no system code
    std::string message; // what failed and why

    static Error fromErrno(const std::string& what, int err = errno)
    {
        return Error{err, what + ": " + std::strerror(err)};
    }
    static Error withMessage(std::string message) { return Error{0, std::move(message)}; }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    T valueOr(T fallback) const { return ok() ? *value_ : std::move(fallback); }

    const Error& error() const { return error_; }
    const std::string& errorMessage() const { return error_.message; }

private:
    std::optional<T> value_;
    Error error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    const std::string& errorMessage() const { return error_.message; }

private:
    bool failed_ = false;
    Error error_;
};

using Status = Result<void>;

} // namespace pf

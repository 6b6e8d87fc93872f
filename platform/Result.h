// Result: the answer of a platform operation that can fail, carrying either a
// value or the reason of the failure.
//
// The reason is a readable text (for system calls the errno text with the
// path or call it concerns) and, where there is one, the errno code. No
// exception crosses a component boundary; callers test ok() or the bool.
// Reaching for the value of a failed result is a programming error: it ends the
// process with the error on stderr (in every build), never reads an empty value.
//
// PF_TRY(expression) passes a failure up: it evaluates a Result and returns its
// error from the calling function (which answers a Result or a Status) when it
// failed; otherwise it yields the value (nothing for a Status):
//     Data bytes = PF_TRY(readFileContents(path));
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

[[noreturn]] inline void valueOfFailedResult(const Error& error)
{
    std::fprintf(stderr, "value of a failed Result: %s\n", error.message.c_str());
    std::abort();
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return checked(); }
    T& value() & { return checked(); }
    T&& value() && { return std::move(checked()); }
    const T& operator*() const& { return checked(); }
    T& operator*() & { return checked(); }
    T&& operator*() && { return std::move(checked()); }
    const T* operator->() const { return &checked(); }
    T* operator->() { return &checked(); }
    T valueOr(T fallback) const { return ok() ? *value_ : std::move(fallback); }

    const Error& error() const { return error_; }
    const std::string& errorMessage() const { return error_.message; }

    // For PF_TRY: the value, moved out.
    T releaseValue() { return std::move(checked()); }

private:
    T& checked()
    {
        if (!value_) [[unlikely]]
            valueOfFailedResult(error_);
        return *value_;
    }
    const T& checked() const
    {
        if (!value_) [[unlikely]]
            valueOfFailedResult(error_);
        return *value_;
    }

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
    void releaseValue() {}

private:
    bool failed_ = false;
    Error error_;
};

using Status = Result<void>;

} // namespace pf

#define PF_TRY(expression)                                                                                     \
    ({                                                                                                         \
        auto _pf_try_result = (expression);                                                                    \
        if (!_pf_try_result.ok())                                                                              \
            return _pf_try_result.error();                                                                     \
        _pf_try_result.releaseValue();                                                                         \
    })

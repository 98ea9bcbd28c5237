#pragma once
// The exception classes of the platform layer. Code catches `Exception` for every
// error the platform raises on purpose; `EAbort` is the silent abort that ends an
// operation without any message to the user.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

/// The silent abort: callers stop what they do and show nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

/// A text that should have been a number or a date was not.
class EConvertError : public Exception {
    using Exception::Exception;
};

/// A variant could not be read as the type asked for, or an array index is out of bounds.
class EVariantError : public Exception {
    using Exception::Exception;
};

/// A late-bound call failed: no object, unknown name, unknown class or an error inside the callee.
class EOleException : public Exception {
    using Exception::Exception;
};

/// An input/output failure (file, folder, settings).
class EInOutError : public Exception {
    using Exception::Exception;
};

/// Raises the silent abort.
[[noreturn]] inline void Abort() {
    throw EAbort();
}

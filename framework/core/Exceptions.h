// The framework's exception classes. Failures in the libraries are raised as
// one of these, thrown by value and caught as `const RuntimeException&`.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <typeinfo>
#include <vector>
#include <version>

namespace framework {

// Where a call was made from, for messages that name the caller. libstdc++ 12
// declares std::source_location only when the compiler has
// __builtin_source_location, which clang before 15 lacks; there the
// compilers' older builtins stand in, evaluated at the caller as default
// arguments. They give the function's bare name (not its class or
// signature), so messages built with clang 14 name less.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        where.column_ = column;
        return where;
    }
    constexpr SourceLocation() noexcept = default;
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return column_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
    unsigned column_ = 0;
};
#endif

class RuntimeException : public std::exception {
public:
    RuntimeException();
    explicit RuntimeException(std::string message, int64_t errorNumber = 0);
    ~RuntimeException() override;
    RuntimeException(const RuntimeException&);
    RuntimeException& operator=(const RuntimeException&);

    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    int64_t ErrorNumber() const noexcept { return errorNumber_; }
    void SetErrorNumber(int64_t n) noexcept { errorNumber_ = n; }

    // The call stack where the exception was made, as frame texts, innermost
    // first (frames of the exception machinery itself are left out).
    virtual std::vector<std::string> Stack() const;

    // The qualified class name as reports show it: "NilObjectException",
    // "Cocoa.NSException" (namespaces joined with points; the framework's own
    // namespace is left out).
    virtual std::string FullName() const;

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    int64_t errorNumber_ = 0;
    std::vector<void*> frames_;
};

// Declares an exception kind with the constructors of its base.
#define FRAMEWORK_EXCEPTION(Name, Base)                                           \
    class Name : public Base {                                                    \
    public:                                                                       \
        Name() = default;                                                         \
        explicit Name(std::string message, int64_t errorNumber = 0)               \
            : Base(std::move(message), errorNumber) {}                            \
    }

FRAMEWORK_EXCEPTION(NilObjectException, RuntimeException);
FRAMEWORK_EXCEPTION(OutOfBoundsException, RuntimeException);
FRAMEWORK_EXCEPTION(TypeMismatchException, RuntimeException);
FRAMEWORK_EXCEPTION(UnsupportedFormatException, RuntimeException);
FRAMEWORK_EXCEPTION(UnsupportedOperationException, RuntimeException);
FRAMEWORK_EXCEPTION(InvalidArgumentException, RuntimeException);
FRAMEWORK_EXCEPTION(FunctionNotFoundException, RuntimeException);
FRAMEWORK_EXCEPTION(CryptoException, RuntimeException);
FRAMEWORK_EXCEPTION(IOException, RuntimeException);
FRAMEWORK_EXCEPTION(KeyNotFoundException, RuntimeException);
FRAMEWORK_EXCEPTION(IllegalCastException, RuntimeException);
// User-interface access from a thread other than the main one.
FRAMEWORK_EXCEPTION(ThreadAccessingUIException, RuntimeException);

// The framework's own control-flow exceptions: ending the application and
// ending a thread. The unhandled-exception path passes over them silently.
FRAMEWORK_EXCEPTION(EndException, RuntimeException);
FRAMEWORK_EXCEPTION(ThreadEndException, RuntimeException);

// True for the control-flow kinds above, which are not failures.
bool IsControlFlowException(const RuntimeException& e) noexcept;

// The failures of references (framework/core/Object.h), with messages that
// name the class: member access through a Nil reference, and a checked cast
// to a class the object is not of.
[[noreturn]] void ThrowNilObjectUse(const std::type_info& type);

// The operation that raises, for a message: the calling function's class and
// name ("CFArray.Value" for CoreFoundation::CFArray::Value).
std::string OperationName(const SourceLocation& where = SourceLocation::current());
[[noreturn]] void ThrowIllegalCast(const std::type_info& from, const std::type_info& to);

// Turns a C++ type name into the framework's qualified form ("a::b::C" gives
// "a.b.C", the framework's own namespace dropped).
std::string QualifiedTypeName(const std::type_info& type);

}  // namespace framework

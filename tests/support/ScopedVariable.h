// An environment variable set (or unset) while it lives, as it was after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Saves the variable's old value before changing it and puts that back on destruction, so objects
// for one name must end in reverse order.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the characters must outlive this object.
    const char* name_;
    // Without a value the variable was unset, which differs from set to "".
    std::optional<std::string> old_;
};

}  // namespace testsupport

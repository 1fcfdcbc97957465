// The message of the framework exception that a piece of code raises, or
// "(nothing raised)", for tables of failures and their messages.
#pragma once

#include <functional>
#include <string>

#include "framework/core/Exceptions.h"

namespace testsupport {

inline std::string RaisedMessage(const std::function<void()>& run) {
    try {
        run();
    } catch (const framework::RuntimeException& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

}  // namespace testsupport

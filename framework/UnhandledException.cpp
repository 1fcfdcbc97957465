/*
 * Reports an escaped exception on stderr, rethrowing it to learn its type; control-flow exceptions
 * end here without output.
 */
#include "framework/UnhandledException.h"

#include <cstdio>

#include "framework/Exceptions.h"

namespace framework {

void HandUnhandledException(std::exception_ptr exception) noexcept {
    // Rethrowing a null exception_ptr is undefined, so it is dropped first.
    if (!exception) return;
    try {
        std::rethrow_exception(exception);
    } catch (const RuntimeException& e) {
        if (IsControlFlowException(e)) return;
        std::fprintf(stderr, "Unhandled %s: %s\n", e.FullName().c_str(), e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception of unknown kind\n");
    }
}

}  // namespace framework

// Runs a piece of C++ code and catches a platform (Objective-C) exception
// that leaves it. This is the one step that cannot be written in C++: a C++
// `catch (...)` does catch platform exceptions, but libstdc++ calls
// std::terminate when the thread is already inside a C++ handler (foreign
// exceptions cannot be stacked), which is exactly where error reporting code
// runs. The Objective-C handler below does not touch the C++ exception state,
// and C++ exceptions pass through it untouched.
#include <objc/objc.h>

int hostbind_objc_guarded_call(void (*body)(void*), void* context, id* caught) {
    @try {
        body(context);
        return 0;
    } @catch (id exception) {
        *caught = exception;
        return 1;
    }
}

// The dynamic type of an object reached through a call (a reference's *, a
// getter): written typeid(*call()), the call is evaluated inside typeid,
// which clang warns of.
#pragma once

#include <typeinfo>

namespace testsupport {

template <class T>
const std::type_info& DynamicType(const T& object) {
    return typeid(object);
}

}  // namespace testsupport

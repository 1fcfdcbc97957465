// Kinds of reference that libraries above this one add: their classes made
// at run time (CoreGraphics and media objects) get a type identifier of
// their own, which CFGetTypeID answers for instances of the class and its
// subclasses, and CFCopyTypeIDDescription describes.
#pragma once

#include "platform/cf/CoreFoundation.h"

CF_EXTERN_C_BEGIN

// The identifier of the kind of the class named `className` (registered
// again, the same identifier); 0 for an empty name.
CF_EXPORT CFTypeID hostbind_cf_register_type(const char* className, const char* description);

CF_EXTERN_C_END

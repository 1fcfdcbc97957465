// Property lists, seeded with the binary form.
#include "PropertyListFuzzing.h"

HOSTBIND_FUZZ_TARGET(plist_binary) { hostbind_fuzz::ReadPropertyList(data, size); }

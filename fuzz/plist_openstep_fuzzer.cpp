// Property lists, seeded with OpenStep text.
#include "PropertyListFuzzing.h"

HOSTBIND_FUZZ_TARGET(plist_openstep) { hostbind_fuzz::ReadPropertyList(data, size); }

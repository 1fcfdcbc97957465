// Property lists, seeded with the XML form.
#include "PropertyListFuzzing.h"

HOSTBIND_FUZZ_TARGET(plist_xml) { hostbind_fuzz::ReadPropertyList(data, size); }

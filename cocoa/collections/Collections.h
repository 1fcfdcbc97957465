// The array and dictionary wrappers, for code that names both.
#pragma once

#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"

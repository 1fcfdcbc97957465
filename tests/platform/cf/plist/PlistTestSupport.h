// Shared by the property-list engine tests: values made from C++, a
// canonical text of a tree (keys sorted, dates to the second) that the
// oracles print too, and the two oracles.
#pragma once

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/cf/PropertyListEngine.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/StrongId.h"

namespace plisttest {

using platform::objc::StrongId;
namespace plist = platform::cf::plist;

StrongId Str(std::string_view utf8);
StrongId Str16(std::u16string_view units);
StrongId Int(int64_t v);
StrongId UInt(uint64_t v);
StrongId Real(double v);
StrongId Bool(bool v);
StrongId Date(double secondsSince2001);
StrongId Data(std::string_view bytes);
StrongId Array(std::initializer_list<StrongId> items);
StrongId Array(const std::vector<StrongId>& items);
StrongId Dict(std::initializer_list<std::pair<std::string, StrongId>> entries);
StrongId MutableArray();
void Add(id mutableArray, id object);
// Arrays nested `levels` deep, the innermost empty.
StrongId Nested(int levels);

// The canonical text of a tree: s<utf8 hex> i<n> T F r<double bits hex or
// nan> d<whole seconds> x<hex> [a,b] {k:v,...} with keys sorted by bytes.
std::string Canonical(id object);
std::string Canonical(plist_t node);

// Compares two canonical texts, showing where they part.
::testing::AssertionResult SameTree(const std::string& expected, const std::string& actual);

// The engine, with failures as test failures.
std::string WriteOrFail(id object, plist::Format format);
StrongId ReadOrFail(const std::string& bytes, unsigned mutability = 0);
// The failure of a read that must fail (an empty result is checked).
plist::Failure ReadFailure(const std::string& bytes);

// Python's plistlib: the canonical text of a file, or of its own value
// table written in "xml" or "binary" to `path`.
std::string PythonCanonical(const std::string& bytes);
std::string PythonWriteTable(const std::string& format, std::string& bytes);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

class PlistTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

}  // namespace plisttest

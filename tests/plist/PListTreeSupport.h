// Shared by the property-list tree tests: a fixture with an autorelease
// pool, small value makers, and the canonical text of a tree that the
// engine tests' plistlib oracle prints too (s<utf8 hex> i<n> T F r<double
// bits hex> d<whole seconds since 2001> x<hex> [a,b] {k:v,...} sorted).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "plist/MacPListBrowser.h"

namespace plisttreetest {

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using Node = MacPListBrowser;
using NodeRef = Ref<MacPListBrowser>;

class TreeTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// A framework dictionary of the pairs, in order.
Ref<framework::Dictionary> Dict(std::initializer_list<std::pair<const char*, Variant>> entries);
Variant Arr(std::vector<Variant> elements);
Ref<framework::MemoryBlock> Bytes(const std::string& bytes);

// The canonical text of a tree (folder items as their alias bytes).
std::string Canonical(MacPListBrowser& node);

// Python's plistlib: the canonical text of a file; the file written by the
// oracle's value table in "xml" or "binary" (its canonical text returned).
std::string PythonCanonical(const std::string& path);
std::string PythonWriteTable(const std::string& format, const std::string& path);
// Runs plistutil to convert a file to XML; "" when it fails.
std::string PlistutilToXML(const std::string& path, const std::string& out);

// The message of the RuntimeException that `f` raises ("<none>" if none).
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const framework::RuntimeException& e) {
        return e.Message();
    }
    return "<none>";
}

}  // namespace plisttreetest

// Class-level members as a program's first call: each case runs in a fresh
// process (a death test in the re-executing style), where nothing has made
// a wrapper or started the GUI before it, so the completions that the
// member's selector needs must be installed by the member's own road.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBitmapImageRep;
using Cocoa::NSColor;
using Cocoa::NSColorspace;
using Cocoa::NSImage;
using Cocoa::NSImageRep;
using Model = Cocoa::NSColorspace::NSColorSpaceModel;

struct FirstCall {
    const char* name;
    // True when the member answered what it should.
    std::function<bool()> call;
};

bool Holds(const framework::Ref<NSColorspace>& space) { return space && space->id() != nullptr; }

template <class T>
bool NotEmpty(const std::vector<T>& list) {
    return !list.empty();
}

bool ListsPng(const std::vector<framework::String>& types) {
    for (const auto& type : types) {
        if (type == framework::String("png")) return true;
    }
    return false;
}

const std::vector<FirstCall>& FirstCalls() {
    static const std::vector<FirstCall> calls = {
        {"sRGBColorSpace", [] { return Holds(NSColorspace::sRGBColorSpace()); }},
        {"AdobeRGB1998ColorSpace", [] { return Holds(NSColorspace::AdobeRGB1998ColorSpace()); }},
        {"GenericRGBColorSpace", [] { return Holds(NSColorspace::GenericRGBColorSpace()); }},
        {"GenericGamma22GrayColorSpace", [] { return Holds(NSColorspace::GenericGamma22GrayColorSpace()); }},
        {"DeviceCMYKColorSpace", [] { return Holds(NSColorspace::DeviceCMYKColorSpace()); }},
        {"AvailableColorSpacesRGB", [] { return NotEmpty(NSColorspace::AvailableColorSpaces(Model::RGB)); }},
        {"NSImageImageTypes", [] { return NotEmpty(NSImage::ImageTypes()); }},
        {"NSImageImageUnfilteredTypes", [] { return NotEmpty(NSImage::ImageUnfilteredTypes()); }},
        {"NSImageImageFileTypes", [] { return ListsPng(NSImage::ImageFileTypes()); }},
        // The abstract class reads nothing itself: its lists are its file
        // type lists (empty here, as the platform's base class has them).
        {"NSImageRepImageTypes", [] { return NSImageRep::ImageTypes() == NSImageRep::ImageFileTypes(); }},
        {"NSImageRepImageUnfilteredTypes",
         [] { return NSImageRep::ImageUnfilteredTypes() == NSImageRep::ImageUnfilteredFileTypes(); }},
        {"NSImageRepRegisteredClasses", [] { return NotEmpty(NSImageRep::RegisteredImageRepClasses()); }},
        {"NSBitmapImageRepImageTypes", [] { return NotEmpty(NSBitmapImageRep::ImageTypes()); }},
        {"NSBitmapImageRepImageUnfilteredTypes", [] { return NotEmpty(NSBitmapImageRep::ImageUnfilteredTypes()); }},
        {"NSBitmapImageRepFileTypes", [] { return ListsPng(NSBitmapImageRep::ImageUnfilteredFileTypes()); }},
        {"ColorWithSRGB", [] { return NSColor::ColorWithSRGB(1, 0, 0, 1) != nullptr; }},
        {"NSImageNameFolder", [] { return !NSImage::NSImageNameFolder().IsEmpty(); }},
        // A system image GNUstep does not ship: the icon theme's.
        {"NSImageNetwork", [] { return !NSImage::Network().IsNil(); }},
    };
    return calls;
}

// Runs the case and ends the process: 0 when it answered as it should, 1
// with the reason on standard error otherwise.
[[noreturn]] void RunAndExit(const FirstCall& call) {
    try {
        if (call.call()) std::exit(0);
        std::fprintf(stderr, "%s: wrong answer\n", call.name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", call.name, e.what());
    }
    std::exit(1);
}

class FirstCallDeathTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FirstCallDeathTest, WorksAsTheProgramsFirstCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FirstCall& call = FirstCalls()[GetParam()];
    EXPECT_EXIT(RunAndExit(call), ::testing::ExitedWithCode(0), "") << call.name;
}

INSTANTIATE_TEST_SUITE_P(ClassMembers, FirstCallDeathTest, ::testing::Range<size_t>(0, FirstCalls().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(FirstCalls()[info.param].name);
                         });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT

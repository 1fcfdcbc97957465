// Pictures and Graphics: loading PNG files (written here by hand, so the
// reader is checked against bytes it did not make), pixels, drawing, saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <limits>
#include <string>

#include "framework/core/Exceptions.h"
#include "framework/system/FolderItem.h"
#include "framework/gui/Graphics.h"
#include "framework/core/MemoryBlock.h"
#include "framework/gui/Picture.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Color;
using framework::FolderItem;
using framework::Graphics;
using framework::New;
using framework::Picture;
using framework::Ref;
using framework::String;

template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// 2 x 2, RGBA: red, green / blue, white at half opacity (alpha 128).
const std::string kRgba = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06\x00"
    "\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x0c\x81\x34\x08\x34"
    "\x00\x00\x49\x49\x09\x78\x28\xa0\xdb\x77\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82");
// 3 x 1, RGB without alpha: (10,20,30) (40,50,60) (70,80,90).
const std::string kRgb = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x01\x08\x02\x00"
    "\x00\x00\x94\x82\x83\xe3\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xe0\x12\x91\xd3\x30\xb2\x71\x0b\x88\x02"
    "\x00\x06\x7c\x01\xc3\xdf\x7c\xa3\xe0\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82");
// 1 x 1, grey 200.
const std::string kGray = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00"
    "\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x38\x01\x00\x00\xca\x00\xc9\x99\xca\x5d"
    "\x7e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82");
// 2 x 1, palette: entry 1 (250,100,50), entry 0 (9,8,7).
const std::string kPalette = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x03\x00"
    "\x00\x00\xc3\xfc\x8f\xb8\x00\x00\x00\x06\x50\x4c\x54\x45\x09\x08\x07\xfa\x64\x32\x5e\xda\x92\x5a\x00\x00\x00"
    "\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x64\x00\x00\x00\x05\x00\x02\xd1\x66\x33\x78\x00\x00\x00\x00\x49\x45\x4e"
    "\x44\xae\x42\x60\x82");

// Sound chunks, but a header of 40000 x 1 pixels (past cairo's limit).
const std::string kTooWide = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x9c\x40\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\xbd\x60\xcb\x84\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82");
// Sound chunks, but image data that does not decode.
const std::string kGarbageData = Bytes(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06\x00"
    "\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x08\x49\x44\x41\x54\x67\x61\x72\x62\x61\x67\x65\x21\x26\x5e\xf9\xec\x00"
    "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82");

// 8 x 8 JPEG of the colour (48, 96, 192), written by FFmpeg at full quality.
const std::string kJpeg = Bytes(
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00\xff\xfe\x00\x10\x4c\x61\x76"
    "\x63\x35\x39\x2e\x33\x37\x2e\x31\x30\x30\x00\xff\xdb\x00\x43\x00\x08\x04\x04\x04\x04\x04\x05\x05\x05\x05\x05"
    "\x05\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x07\x07\x07\x08\x08\x08\x07\x07\x07\x06\x06\x07\x07"
    "\x08\x08\x08\x08\x09\x09\x09\x08\x08\x08\x08\x09\x09\x0a\x0a\x0a\x0c\x0c\x0b\x0b\x0e\x0e\x0e\x11\x11\x14\xff"
    "\xc4\x00\x4c\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x01\x01\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xc0\x00\x11"
    "\x08\x00\x08\x00\x08\x03\x01\x12\x00\x02\x12\x00\x03\x12\x00\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00"
    "\x3f\x00\x9c\x17\x02\x7c\x7f\xff\xd9");

const Color kRed(255, 0, 0);
const Color kGreen(0, 255, 0);
const Color kBlue(0, 0, 255);
const Color kWhite(255, 255, 255);
const Color kBlack(0, 0, 0);
const Color kClear(0, 0, 0, 255);

struct PngCase {
    const char* name;
    const std::string* bytes;
    int64_t width, height;
    std::vector<Color> pixels;  // row by row
};

class PngFormats : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngFormats, ReadsEveryPixel) {
    const PngCase& c = GetParam();
    const auto picture = Picture::FromData(String::FromBytes(*c.bytes));
    ASSERT_EQ(picture->Width(), c.width);
    ASSERT_EQ(picture->Height(), c.height);
    for (int64_t y = 0; y < c.height; ++y) {
        for (int64_t x = 0; x < c.width; ++x) {
            EXPECT_EQ(picture->Pixel(x, y), c.pixels[static_cast<size_t>(y * c.width + x)])
                << c.name << " pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Picture, PngFormats,
    ::testing::Values(PngCase{"rgba", &kRgba, 2, 2, {kRed, kGreen, kBlue, Color(255, 255, 255, 127)}},
                      PngCase{"rgb", &kRgb, 3, 1, {Color(10, 20, 30), Color(40, 50, 60), Color(70, 80, 90)}},
                      PngCase{"gray", &kGray, 1, 1, {Color(200, 200, 200)}},
                      PngCase{"palette", &kPalette, 2, 1, {Color(250, 100, 50), Color(9, 8, 7)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Picture, OpensFilesAndRefusesWhatIsNoPicture) {
    testsupport::TempFolder folder;
    const auto good = New<FolderItem>(folder.Write("good.png", kRgba));
    EXPECT_EQ(Picture::Open(good)->Pixel(1, 0), kGreen);

    EXPECT_THROW(Picture::Open(New<FolderItem>(folder / "missing.png")), framework::IOException);
    EXPECT_THROW(Picture::Open(New<FolderItem>(folder.Path())), framework::IOException);
    EXPECT_THROW(Picture::Open(Ref<FolderItem>()), framework::NilObjectException);
    // Not a PNG at all, a PNG cut short, a PNG with a damaged chunk.
    EXPECT_THROW(Picture::Open(New<FolderItem>(folder.Write("text.png", "just text"))),
                 framework::UnsupportedFormatException);
    EXPECT_THROW(Picture::FromData(String::FromBytes(kRgba.substr(0, 40))), framework::UnsupportedFormatException);
    std::string damaged = kRgba;
    damaged[45] ^= 0x55;
    EXPECT_THROW(Picture::FromData(String::FromBytes(damaged)), framework::UnsupportedFormatException);
    // Bytes without a picture's signature are no picture at all.
    EXPECT_TRUE(Picture::FromData(String()).IsNil());
    EXPECT_TRUE(Picture::FromData(String::FromBytes("just text")).IsNil());
    EXPECT_THROW(Picture::FromData(String::FromBytes(kTooWide)), framework::UnsupportedFormatException);
    EXPECT_THROW(Picture::FromData(String::FromBytes(kGarbageData)), framework::UnsupportedFormatException);
    try {
        Picture::FromData(String::FromBytes(damaged));
    } catch (const framework::UnsupportedFormatException& e) {
        EXPECT_NE(e.Message().find("damaged"), std::string::npos) << e.Message();
    }
}

TEST(Picture, ReadsJpegAndRefusesDamagedJpeg) {
    const auto picture = Picture::FromData(String::FromBytes(kJpeg));
    ASSERT_FALSE(picture.IsNil());
    EXPECT_EQ(picture->Width(), 8);
    EXPECT_EQ(picture->Height(), 8);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}}) {
        const Color pixel = picture->Pixel(x, y);
        EXPECT_NEAR(pixel.Red(), 48, 2);
        EXPECT_NEAR(pixel.Green(), 96, 2);
        EXPECT_NEAR(pixel.Blue(), 192, 2);
        EXPECT_EQ(pixel.Alpha(), 0);
    }
    testsupport::TempFolder folder;
    EXPECT_EQ(Picture::Open(New<FolderItem>(folder.Write("good.jpg", kJpeg)))->Width(), 8);
    // Cut anywhere after its signature, or with its frame header damaged, a
    // JPEG raises; it never gives a picture made up of what was missing.
    for (size_t length : {size_t{3}, size_t{20}, size_t{160}, kJpeg.size() - 2}) {
        EXPECT_THROW(Picture::FromData(String::FromBytes(kJpeg.substr(0, length))),
                     framework::UnsupportedFormatException)
            << length;
    }
    std::string damaged = kJpeg;
    damaged[damaged.find("\xff\xc0") + 6] = 0;  // a height of 0
    EXPECT_THROW(Picture::FromData(String::FromBytes(damaged)), framework::UnsupportedFormatException);
}

TEST(Picture, ReadsFromAMemoryBlock) {
    const auto block = New<framework::MemoryBlock>(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(kRgb.data()), kRgb.size()));
    EXPECT_EQ(Picture::FromData(block)->Pixel(2, 0), Color(70, 80, 90));
}

TEST(Picture, NewPicturesAreTransparentAndSized) {
    const auto picture = New<Picture>(3, 2);
    EXPECT_EQ(picture->Width(), 3);
    EXPECT_EQ(picture->Height(), 2);
    EXPECT_EQ(picture->Pixel(2, 1), kClear);
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 1}, {1, 0}, {-5, 4}, {Picture::kMaxSide + 1, 1}}) {
        EXPECT_THROW(New<Picture>(w, h), framework::InvalidArgumentException) << w << "x" << h;
    }
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
        EXPECT_THROW(picture->Pixel(x, y), framework::OutOfBoundsException) << x << "," << y;
        EXPECT_THROW(picture->SetPixel(x, y, kRed), framework::OutOfBoundsException) << x << "," << y;
    }
}

TEST(Picture, PixelsKeepTheirColourAndTransparency) {
    const auto picture = New<Picture>(2, 1);
    picture->SetPixel(0, 0, Color(12, 34, 56));
    picture->SetPixel(1, 0, Color(200, 100, 0, 0xFF));
    EXPECT_EQ(picture->Pixel(0, 0), Color(12, 34, 56));
    // A fully transparent pixel has no colour left.
    EXPECT_EQ(picture->Pixel(1, 0), kClear);
    // Half transparency survives within the rounding of premultiplied pixels.
    picture->SetPixel(1, 0, Color(255, 0, 0, 128));
    const Color half = picture->Pixel(1, 0);
    EXPECT_EQ(half.Red(), 255);
    EXPECT_EQ(half.Alpha(), 128);
}

TEST(Picture, SavesAPngThatReadsBackTheSame) {
    testsupport::TempFolder folder;
    const auto picture = Picture::FromData(String::FromBytes(kRgba));
    const auto file = New<FolderItem>(folder / "saved.png");
    picture->Save(file);
    const auto again = Picture::Open(file);
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 0; x < 2; ++x) EXPECT_EQ(again->Pixel(x, y), picture->Pixel(x, y));
    }
    // Saving over an existing file replaces it; a folder that does not
    // exist is an error and leaves nothing behind.
    New<Picture>(1, 1)->Save(file);
    EXPECT_EQ(Picture::Open(file)->Width(), 1);
    EXPECT_THROW(picture->Save(New<FolderItem>(folder / "no/such/folder.png")), framework::IOException);

    // A save that a file-size limit stops part way, in a program that ignores
    // SIGXFSZ: IOException (EFBIG), the older file whole, nothing beside it.
    const std::string before = testsupport::TempFolder::Read(file->NativePath().ToUTF8());
    const auto large = New<Picture>(512, 512);
    for (int64_t y = 0; y < 512; ++y) {
        for (int64_t x = 0; x < 512; ++x) large->SetPixel(x, y, Color(static_cast<uint8_t>(x * 7 + y * 13), 0, 0));
    }
    EXPECT_TRUE(testsupport::InChildUnderFileSizeLimit(4096, [&] {
        try {
            large->Save(file);
            return false;
        } catch (const framework::IOException& e) {
            return e.ErrorNumber() == EFBIG;
        }
    }));
    EXPECT_EQ(testsupport::TempFolder::Read(file->NativePath().ToUTF8()), before);
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++names;
    EXPECT_EQ(names, 1u) << "a temporary file was left";
}

TEST(Picture, CopyIsIndependent) {
    const auto picture = Picture::FromData(String::FromBytes(kRgba));
    const auto copy = picture->Copy();
    copy->SetPixel(0, 0, kBlack);
    EXPECT_EQ(picture->Pixel(0, 0), kRed);
    EXPECT_EQ(copy->Pixel(0, 0), kBlack);
}

TEST(Picture, ApplicationResourcesComeFromTheInstalledLookUp) {
    testsupport::TempFolder folder;
    folder.Write("Logo.png", kRgb);
    folder.Write("Broken.png", "no picture");
    static std::string root;
    root = folder.Path();
    framework::SetPictureResourceLookup([](const String& name) -> Ref<FolderItem> {
        return New<FolderItem>(root + "/" + name.ToUTF8());
    });
    EXPECT_EQ(Picture::FromApplicationResources("Logo.png")->Width(), 3);
    // Missing and unreadable resources give Nil, not an exception.
    EXPECT_FALSE(Picture::FromApplicationResources("Missing.png"));
    EXPECT_FALSE(Picture::FromApplicationResources("Broken.png"));
    framework::SetPictureResourceLookup(nullptr);
    // This test executable lies in no bundle.
    EXPECT_FALSE(Picture::FromApplicationResources("Logo.png"));
}

// A FIFO or a device among the resources (the about window's backdrop, say)
// gives no picture, at once: the FIFO held the reader in open() for good. In
// a child process each, which its alarm ends should it wait.
TEST(PictureDeathTest, AFIFOOrADeviceAsAResourceGivesNoPicture) {
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "Fifo.png").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("/dev/zero", (folder / "Zero.png").c_str()), 0);
    static std::string root;
    root = folder.Path();
    framework::SetPictureResourceLookup([](const String& name) -> Ref<FolderItem> {
        return New<FolderItem>(root + "/" + name.ToUTF8());
    });
    for (const char* name : {"Fifo.png", "Zero.png"}) {
        EXPECT_EXIT(
            {
                ::alarm(10);
                std::_Exit(Picture::FromApplicationResources(name) ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
    framework::SetPictureResourceLookup(nullptr);
}

// --- Graphics ---

class GraphicsTest : public ::testing::Test {
protected:
    Ref<Picture> picture = New<Picture>(20, 10);
    Ref<Graphics> g = picture->Graphics();

    // The pixels of a row as a text: '#' for the colour, '.' for anything else.
    std::string Row(int64_t y, Color colour) const {
        std::string row;
        for (int64_t x = 0; x < picture->Width(); ++x) row += picture->Pixel(x, y) == colour ? '#' : '.';
        return row;
    }
};

TEST_F(GraphicsTest, LinesSetExactlyThePixelsFromEndToEnd) {
    g->SetForeColor(kRed);
    g->DrawLine(2, 3, 7, 3);
    EXPECT_EQ(Row(3, kRed), "..######............");
    EXPECT_EQ(Row(2, kRed), "....................");
    g->DrawLine(10, 0, 10, 9);
    for (int64_t y = 0; y < 10; ++y) EXPECT_EQ(picture->Pixel(10, y), kRed) << y;
    g->SetPenWidth(3);
    g->SetForeColor(kBlue);
    g->DrawLine(12, 5, 15, 5);
    EXPECT_EQ(Row(4, kBlue), Row(5, kBlue));
    EXPECT_EQ(Row(6, kBlue), Row(5, kBlue));
    EXPECT_EQ(Row(3, kBlue), "....................");
}

TEST_F(GraphicsTest, RectanglesOutlineInsideAndFill) {
    g->SetForeColor(kGreen);
    g->DrawRect(1, 1, 5, 4);
    EXPECT_EQ(Row(1, kGreen), ".#####..............");
    EXPECT_EQ(Row(2, kGreen), ".#...#..............");
    EXPECT_EQ(Row(4, kGreen), ".#####..............");
    EXPECT_EQ(Row(5, kGreen), "....................");
    g->SetForeColor(kBlue);
    g->FillRect(10, 2, 3, 2);
    EXPECT_EQ(Row(2, kBlue), "..........###.......");
    EXPECT_EQ(Row(3, kBlue), "..........###.......");
    g->ClearRect(11, 2, 1, 1);
    EXPECT_EQ(picture->Pixel(11, 2), kClear);
    // Empty and negative sizes draw nothing.
    g->FillRect(0, 8, 0, 2);
    g->FillRect(0, 8, -3, 2);
    g->DrawRect(0, 8, 4, 0);
    EXPECT_EQ(Row(8, kBlue), "....................");
}

TEST_F(GraphicsTest, OvalsStayInsideTheirRectangle) {
    g->SetForeColor(kRed);
    g->FillOval(2, 2, 8, 6);
    EXPECT_EQ(picture->Pixel(6, 5), kRed);     // the middle
    EXPECT_EQ(picture->Pixel(2, 2), kClear);   // a corner of the rectangle
    EXPECT_EQ(picture->Pixel(11, 5), kClear);  // outside
    g->DrawOval(12, 0, 8, 10);
    EXPECT_EQ(picture->Pixel(16, 5), kClear);  // the outline leaves the inside empty
    EXPECT_NE(picture->Pixel(12, 5), kClear);
}

TEST_F(GraphicsTest, DrawsPicturesPlainScaledAndCut) {
    const auto source = Picture::FromData(String::FromBytes(kRgba));
    g->DrawPicture(source, 3, 4);
    EXPECT_EQ(picture->Pixel(3, 4), kRed);
    EXPECT_EQ(picture->Pixel(4, 4), kGreen);
    EXPECT_EQ(picture->Pixel(3, 5), kBlue);
    EXPECT_EQ(picture->Pixel(2, 4), kClear);
    // The green pixel alone, scaled to 4 x 3.
    g->DrawPicture(source, 10, 0, 4, 3, 1, 0, 1, 1);
    EXPECT_EQ(Row(0, kGreen), "..........####......");
    EXPECT_EQ(Row(2, kGreen), "..........####......");
    EXPECT_EQ(Row(3, kGreen), "....................");
    // A picture drawn into itself reads what it held before.
    g->DrawPicture(picture, 1, 0);
    EXPECT_EQ(picture->Pixel(4, 4), kRed);
    EXPECT_THROW(g->DrawPicture(Ref<Picture>(), 0, 0), framework::NilObjectException);
}

TEST_F(GraphicsTest, DrawsTextInTheForeColourOnItsBaseLine) {
    const auto canvas = New<Picture>(200, 60);
    const auto text = canvas->Graphics();
    text->SetForeColor(kBlack);
    text->SetTextSize(20);
    const double width = text->StringWidth("Hello");
    EXPECT_GT(width, 20);
    EXPECT_LT(width, 120);
    text->SetBold(true);
    EXPECT_GT(text->StringWidth("Hello"), width * 0.99);
    EXPECT_NEAR(text->StringHeight("a\nb\r\nc"), 3 * text->TextHeight(), 1e-9);
    EXPECT_NEAR(text->StringWidth("Hello\nHi"), text->StringWidth("Hello"), 1e-9);

    text->DrawString("Hello", 10, 30);
    // Ink above the base line and within the measured width; nothing below
    // the descent or right of the text.
    int64_t inked = 0, left = 200, right = 0, top = 60, bottom = 0;
    for (int64_t y = 0; y < 60; ++y) {
        for (int64_t x = 0; x < 200; ++x) {
            if (canvas->Pixel(x, y).Alpha() < 128) {
                ++inked;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GT(inked, 40);
    EXPECT_GE(left, 10);
    EXPECT_LE(right, 10 + static_cast<int64_t>(text->StringWidth("Hello")) + 1);
    EXPECT_LT(top, 30);
    EXPECT_LE(bottom, 30);  // "Hello" has no descender
    EXPECT_GT(top, 30 - text->TextAscent() - 2);
}

TEST_F(GraphicsTest, UnderlineAndLinesOfText) {
    const auto canvas = New<Picture>(100, 80);
    const auto text = canvas->Graphics();
    text->SetForeColor(kBlue);
    text->SetUnderline(true);
    text->DrawString("ab\ncd", 5, 20);
    auto inkedRows = [&](int64_t from, int64_t to) {
        int64_t rows = 0;
        for (int64_t y = from; y < to; ++y) {
            for (int64_t x = 0; x < 100; ++x) {
                if (canvas->Pixel(x, y).Alpha() < 128) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    // The underline below the first base line, and a second line further down.
    EXPECT_GT(inkedRows(21, 24), 0);
    const auto second = static_cast<int64_t>(20 + text->TextHeight());
    EXPECT_GT(inkedRows(second - 6, second), 0);
    // Text with a NUL character is drawn up to the end, not cut at the NUL.
    const auto plain = New<Picture>(100, 30);
    const auto g2 = plain->Graphics();
    EXPECT_NEAR(g2->StringWidth(String::FromBytes(std::string("a\0b", 3), framework::Encodings::UTF8)),
                g2->StringWidth("a b"), 1e-9);
}

// FreeType scales no em of 65,536 pixels or more, and cairo kept the error
// on the Graphics for good: every later drawing of it was undone.
TEST_F(GraphicsTest, TextPastFreeTypesSizesIsMeasuredAndLeavesTheGraphicsDrawing) {
    const auto canvas = New<Picture>(60, 40);
    const auto text = canvas->Graphics();
    text->SetForeColor(kBlack);
    text->SetTextSize(1000);
    const double width = text->StringWidth("Hello");
    for (const double size : {1e5, 1e9, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(size);
        text->SetTextSize(size);
        text->DrawString("Hello", 0, 30);
        if (std::isfinite(size)) {
            EXPECT_NEAR(text->StringWidth("Hello"), width * size / 1000, width * size / 1000 * 0.02);
        }
        EXPECT_GT(text->TextHeight(), 0);
    }
    for (int64_t y = 0; y < 40; ++y) {
        for (int64_t x = 0; x < 60; ++x) ASSERT_EQ(canvas->Pixel(x, y), kClear) << x << ", " << y;
    }
    text->SetTextSize(20);
    text->DrawString("Hi", 5, 30);
    int64_t inked = 0;
    for (int64_t y = 0; y < 40; ++y) {
        for (int64_t x = 0; x < 60; ++x) inked += canvas->Pixel(x, y).Alpha() < 128;
    }
    EXPECT_GT(inked, 20);
    text->SetForeColor(kRed);
    text->FillRect(0, 0, 2, 2);
    EXPECT_EQ(canvas->Pixel(1, 1), kRed);
}

TEST_F(GraphicsTest, PenSizesNeverFallBelowOne) {
    g->SetPenWidth(0);
    g->SetPenHeight(-4);
    EXPECT_EQ(g->PenWidth(), 1);
    EXPECT_EQ(g->PenHeight(), 1);
    EXPECT_THROW(New<Graphics>(Ref<Picture>()), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT

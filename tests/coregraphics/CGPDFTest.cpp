// PDF documents and pages, on fixtures made here and passed by qpdf --check:
// answers against pdfinfo, pages drawn against pdftocairo, the drawing
// transform against corner positions worked out by hand, locked documents,
// and files that are no PDF.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/HandWrittenPdf.h"
#include "../support/RunProgram.h"
#include "../support/TempFolder.h"
#include "corefoundation/CFURL.h"
#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGPDFDocument.h"
#include "platform/cg/CoreGraphics.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using CoreFoundation::CFTypeRef;
using CoreFoundation::CFURL;
using CoreGraphics::CGAffineTransform;
using CoreGraphics::CGBitmapContext;
using CoreGraphics::CGColorSpace;
using CoreGraphics::CGPDFDocument;
using CoreGraphics::CGPDFPage;
using CoreGraphics::CGPoint;
using CoreGraphics::CGRect;
using CoreGraphics::CGRectMake;
using framework::New;
using framework::Ref;

// The bitmap info passed to each CGBitmapContext in these tests; it works out as 2 + 8192 = 8194.
// ExpectPageMatchesPdftocairo compares the bitmap with a cairo image byte by byte at the same
// offsets, so a value with another channel order or pixel size would make equal pictures differ.
constexpr int64_t kARGBPDF = 2 | (2 << 12);

// Three pages of text and vector art from cairo's PDF surface.
void WriteCairoPDF(const std::string& path, int pages) {
    // The size is in points. OutlivesItsDocument makes its bitmap 200 by 120 to match, so change
    // the two together.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 200, 120);
    cairo_t* cr = cairo_create(surface);
    // Colour, rectangle and caption depend on the page number, so a mixed-up page shows in the
    // comparison: page 1 has its rectangle at x = 15, page 3 at x = 25.
    for (int page = 1; page <= pages; ++page) {
        cairo_set_source_rgb(cr, 0.1 * page, 0.3, 0.8 - 0.1 * page);
        cairo_rectangle(cr, 10 + page * 5, 60, 80, 40);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 3);
        // cairo_fill has emptied the path, so the circle starts without a current point and no
        // line runs to it from the rectangle.
        cairo_arc(cr, 150, 80, 25, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 18);
        cairo_move_to(cr, 12, 30);
        cairo_show_text(cr, ("Page " + std::to_string(page)).c_str());
        // Puts out the finished page and starts the next. Without it the three drawings would land
        // on top of each other on one page.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF to the path. It has to happen before qpdf, pdfinfo or
    // the wrappers read the file.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A file written by hand: the media box inherited from the page tree, a
// page turned 90 degrees with crop and trim boxes (the trim box reaching
// beyond the media box), a page with a media box of its own, Info and ID.
std::string HandWrittenPDF() {
    // Both pages use this stream. On page 2, only 100 wide, the red rectangle (x from 20 to 120)
    // is cut at 100 and the blue one (x from 200) falls outside; the 80 by 50 points of red that
    // remain are enough for the painted count in ExpectPageMatchesPdftocairo.
    const std::string content = "1 0 0 rg 20 30 100 50 re f 0 0 1 rg 200 120 60 40 re f\n";
    // The references count from 1 in the order of this list: `2 0 R` is the page tree, `5 0 R` the
    // content stream, `6 0 R` the Info dictionary. An entry added in the middle means renumbering
    // those after it, here and in the /Info reference below.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 90 /CropBox [10 20 270 180] /TrimBox [20 30 400 170] "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 150] /Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Title (Fixture) /Producer (hostbind tests) >>",
    };
    // Info and ID are entries of the trailer, not numbered objects, so they are handed over apart
    // from the list.
    return testsupport::HandWrittenPdf(
        objects, " /Info 6 0 R /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]");
}

testsupport::ProgramResult RunPDF(const std::vector<std::string>& arguments) {
    return testsupport::RunProgram(arguments);
}

// An ASSERT returns only from this function. The calling test is marked as failed but goes on with
// its next statement.
void CheckedByQpdf(const std::string& path, const std::string& password = "") {
    const auto check = RunPDF({"/usr/bin/qpdf", "--password=" + password, "--check", path});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
}

// The fixtures, made once for the file's tests.
struct FixturesPDF {
    // The paths below point into this folder, so it has to exist before the constructor's body
    // runs and for as long as a test opens one of the files.
    testsupport::TempFolder folder;
    // `pages` is cairo's plain file and `hand` the one from HandWrittenPDF. The other three are
    // encrypted copies of `pages`: two need a password to open, `ownerOnly` opens without one but
    // restricts its use.
    std::string pages, hand, user128, user256, ownerOnly;
    // `pages` must be written first, since the three qpdf runs read it. Their exit status is not
    // looked at here; the CheckedByQpdf calls in PasswordsAndPermissions report an encrypted file
    // that did not come out.
    FixturesPDF() {
        pages = folder / "pages.pdf";
        WriteCairoPDF(pages, 3);
        hand = folder.Write("hand.pdf", HandWrittenPDF());
        user128 = folder / "user128.pdf";
        user256 = folder / "user256.pdf";
        ownerOnly = folder / "owner.pdf";
        // qpdf takes the user's password, the owner's password and the key length, then options up
        // to `--`, then input and output. The 128-bit form needs the flag to get AES; the 256-bit
        // form uses it without being told.
        RunPDF({"/usr/bin/qpdf", "--encrypt", "user", "owner", "128", "--use-aes=y", "--", pages, user128});
        RunPDF({"/usr/bin/qpdf", "--encrypt", "user", "owner", "256", "--", pages, user256});
        // With an empty user's password the file opens for anyone, and the two limits apply until
        // the owner's password is given. pdfinfo reports them as print:no and copy:no.
        RunPDF({"/usr/bin/qpdf", "--encrypt", "", "owner", "128", "--use-aes=y", "--print=none", "--extract=n", "--",
                pages, ownerOnly});
    }
};

// The local static is built at the first call, so a run whose tests need no fixture starts no
// qpdf. Later calls share the same files, which is why tests may read them but not change them.
const FixturesPDF& FixturePDF() {
    static const FixturesPDF made;
    return made;
}

// Gives Nil when no document can be made, as BadInput expects for a folder and a missing file. A
// file that wants a password still gives a document, only a locked one.
Ref<CGPDFDocument> OpenPDF(const std::string& path) {
    return CGPDFDocument::Create(CFURL::CreateFromPOSIXPath(path, false));
}

Ref<CGPDFDocument> OpenPDFBytes(const std::string& bytes) {
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
    CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
    // CFDataCreate has copied the bytes and the provider holds its own reference to the data, so
    // neither the string nor this reference is needed any longer.
    CFRelease(data);
    const auto wrapper = New<CoreGraphics::CGDataProvider>(CFTypeRef{provider}, true);
    return CGPDFDocument::Create(wrapper);
}

// pdfinfo's answers: "key" → value, and per page "N Box" → four numbers.
std::map<std::string, std::string> PdfInfo(const std::string& path, const std::string& password = "") {
    // Given a page range, pdfinfo prints rotation and boxes for each page on lines that carry the
    // page number, the form `pageLine` reads. The upper limit of 100 is well above the page counts
    // of the fixtures.
    std::vector<std::string> arguments{"/usr/bin/pdfinfo", "-box", "-f", "1", "-l", "100"};
    if (!password.empty()) arguments.insert(arguments.end(), {"-upw", password});
    arguments.push_back(path);
    const auto info = RunPDF(arguments);
    // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
    // here and the caller stops at the first `at` whose key is missing.
    EXPECT_EQ(info.status, 0) << info.err;
    std::map<std::string, std::string> answers;
    std::istringstream in(info.out);
    // "Page    1 rot:   90" becomes the key "1 rot" with the value "90". The line "Pages:   3"
    // does not match, because white space must follow "Page", and is kept under "Pages" by the
    // other branch.
    const std::regex pageLine(R"(Page\s+(\d+)\s+(\w+):\s+(.*))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // Page lines contain a colon too, so they must be tried first; the plain split would file
        // them under keys with the padding still inside.
        if (std::regex_match(line, m, pageLine)) {
            answers[m[1].str() + " " + m[2].str()] = m[3].str();
        } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
            // The split is at the first colon, so a value such as "yes (print:no copy:no)" stays
            // whole. A key with nothing after it gets an empty string, since substr would throw at
            // npos.
            const size_t value = line.find_first_not_of(' ', colon + 1);
            answers[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        }
    }
    return answers;
}

// Reading stops at the first piece that is no number, so a box line in an unexpected form gives
// fewer than four values and fails the size check in AnswersAgainstPdfInfo.
std::vector<double> NumbersPDF(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

TEST(CGPDFDocumentWrapper, AnswersAgainstPdfInfo) {
    const auto& f = FixturePDF();
    for (const std::string& path : {f.pages, f.hand}) {
        SCOPED_TRACE(path);
        CheckedByQpdf(path);
        const auto info = PdfInfo(path);
        const Ref<CGPDFDocument> document = OpenPDF(path);
        ASSERT_FALSE(document.IsNil());
        EXPECT_EQ(document->TypeID(), CGPDFDocument::ClassID());
        EXPECT_EQ(document->PageCount(), std::stoll(info.at("Pages")));
        // Major and minor number are joined as text because pdfinfo prints the version that way,
        // for example "1.5".
        EXPECT_EQ(std::to_string(document->MajorVersion()) + "." + std::to_string(document->MinorVersion()),
                  info.at("PDF version"));
        EXPECT_FALSE(document->IsEncrypted());
        EXPECT_TRUE(document->IsUnlocked());
        EXPECT_TRUE(document->AllowsPrinting());
        EXPECT_TRUE(document->AllowsCopying());
        EXPECT_NE(document->Catalog()->Reference(), nullptr);
        // The position in this array is the number BoxRect takes, 0 for the media box up to 4 for
        // the art box, so the order must not change.
        const char* boxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
        for (int64_t n = 1; n <= document->PageCount(); ++n) {
            const Ref<CGPDFPage> page = document->Page(n);
            ASSERT_FALSE(page.IsNil());
            EXPECT_EQ(page->Number(), n);
            EXPECT_EQ(page->RotationAngleInDegrees(), std::stoll(info.at(std::to_string(n) + " rot")));
            EXPECT_NE(page->Dictionary()->Reference(), nullptr);
            for (int64_t box = 0; box < 5; ++box) {
                const auto expected = NumbersPDF(info.at(std::to_string(n) + " " + boxes[box]));
                ASSERT_EQ(expected.size(), 4u);
                const CGRect r = page->BoxRect(box);
                // pdfinfo prints the left, bottom, right and top edge, while a CGRect holds origin
                // and size, so the far edges are sums: a crop box at 10, 20 sized 260 by 160 is
                // printed as 10 20 270 180. The tolerance is half of the last of the two decimals
                // printed.
                EXPECT_NEAR(r.origin.x, expected[0], 0.005) << boxes[box];
                EXPECT_NEAR(r.origin.y, expected[1], 0.005) << boxes[box];
                EXPECT_NEAR(r.origin.x + r.size.width, expected[2], 0.005) << boxes[box];
                EXPECT_NEAR(r.origin.y + r.size.height, expected[3], 0.005) << boxes[box];
            }
            // Each call makes a new wrapper of the one page, which knows its document.
            EXPECT_EQ(document->Page(n)->Reference(), page->Reference());
            EXPECT_EQ(page->Document()->Reference(), document->Reference());
        }
        // Page numbers start at 1; zero, a negative number and one past the end give Nil instead
        // of raising.
        EXPECT_TRUE(document->Page(0).IsNil());
        EXPECT_TRUE(document->Page(document->PageCount() + 1).IsNil());
        EXPECT_TRUE(document->Page(-1).IsNil());
    }
}

TEST(CGPDFDocumentWrapper, HandWrittenBoxesInfoAndID) {
    const auto& f = FixturePDF();
    const Ref<CGPDFDocument> hand = OpenPDF(f.hand);
    ASSERT_FALSE(hand.IsNil());
    EXPECT_NE(hand->Info()->Reference(), nullptr);
    EXPECT_NE(hand->ID()->Reference(), nullptr);
    const Ref<CGPDFPage> turned = hand->Page(1);
    EXPECT_EQ(turned->RotationAngleInDegrees(), 90);
    // Inherited media box; the trim box cut to it; bleed and art from crop.
    struct Case {
        int64_t box;
        CGRect rect;
    } cases[] = {{0, CGRectMake(0, 0, 300, 200)},
                 {1, CGRectMake(10, 20, 260, 160)},
                 {2, CGRectMake(10, 20, 260, 160)},
                 {3, CGRectMake(20, 30, 280, 140)},
                 {4, CGRectMake(10, 20, 260, 160)}};
    // The trim box runs to x = 400 in the file but the media box ends at 300, so its width is 300
    // - 20 = 280. The boxes are those of the unturned page: /Rotate 90 does not swap width and
    // height. Whole numbers allow exact comparison.
    for (const Case& c : cases) {
        const CGRect r = turned->BoxRect(c.box);
        EXPECT_EQ(r.origin.x, c.rect.origin.x) << c.box;
        EXPECT_EQ(r.origin.y, c.rect.origin.y) << c.box;
        EXPECT_EQ(r.size.width, c.rect.size.width) << c.box;
        EXPECT_EQ(r.size.height, c.rect.size.height) << c.box;
    }
    // The page's own media box wins over the 300 by 200 one in the page tree.
    EXPECT_EQ(hand->Page(2)->BoxRect(0).size.height, 150);
    // cairo's files carry no Info dictionary... but an ID.
    const Ref<CGPDFDocument> pages = OpenPDF(f.pages);
    EXPECT_NE(pages->Catalog()->Reference(), nullptr);
}

// Where the transform puts the box's corners, by hand: the box turned
// clockwise (its lower-left corner goes to the upper left after a quarter
// turn), scaled down only, centred in the rectangle.
TEST(CGPDFPageWrapper, DrawingTransformTable) {
    const auto& f = FixturePDF();
    const Ref<CGPDFDocument> hand = OpenPDF(f.hand);
    const Ref<CGPDFPage> plain = hand->Page(2);   // media 0 0 100 150, no rotation
    const Ref<CGPDFPage> turned = hand->Page(1);  // crop 10 20 260 160, rotated 90
    struct Case {
        const char* name;
        Ref<CGPDFPage> page;
        int64_t box;
        CGRect rect;
        // Quarter turns, clockwise when positive, added to the page's own rotation. -1 lands where
        // 3 does, and 4 where 0 does.
        int64_t rotate;
        // True uses one scale for both directions, the smaller: min(50/100, 50/150) = 1/3. False
        // scales each direction on its own.
        bool keepAspect;
        CGPoint lowerLeft;  // where the box's lower-left corner lands
        // For "quarter", the 100 by 150 box takes up 150 by 100 once turned, leaving margins of 75
        // and 100 in the 300 by 300 rectangle: x from 75 to 225, y from 100 to 200. The box's
        // lower left goes to the upper left, (75, 200), and its upper right to the lower right,
        // (225, 100).
        CGPoint upperRight;
    } cases[] = {
        // 100 × 150 into a larger rectangle: no scaling, centred.
        {"larger", plain, 0, CGRectMake(0, 0, 300, 300), 0, true, {100, 75}, {200, 225}},
        // into 50 × 50: scaled by 1/3, centred.
        {"smaller kept", plain, 0, CGRectMake(0, 0, 50, 50), 0, true, {25 - 50.0 / 3, 0}, {25 + 50.0 / 3, 50}},
        // each way on its own: 0.5 and 1/3.
        {"smaller free", plain, 0, CGRectMake(0, 0, 50, 50), 0, false, {0, 0}, {50, 50}},
        // a quarter turn clockwise: lower-left → upper-left.
        {"quarter", plain, 0, CGRectMake(0, 0, 300, 300), 1, true, {75, 200}, {225, 100}},
        {"half", plain, 0, CGRectMake(0, 0, 300, 300), 2, true, {200, 225}, {100, 75}},
        {"three quarters", plain, 0, CGRectMake(0, 0, 300, 300), 3, true, {225, 100}, {75, 200}},
        {"back a quarter", plain, 0, CGRectMake(0, 0, 300, 300), -1, true, {225, 100}, {75, 200}},
        {"four quarters", plain, 0, CGRectMake(0, 0, 300, 300), 4, true, {100, 75}, {200, 225}},
        // the page's own 90 degrees add to the angle asked.
        {"page turned", turned, 1, CGRectMake(0, 0, 400, 400), 0, true, {120, 330}, {280, 70}},
        {"page turned back", turned, 1, CGRectMake(0, 0, 400, 400), -1, true, {70, 120}, {330, 280}},
        // a rectangle away from the origin.
        {"offset", plain, 0, CGRectMake(1000, -500, 100, 150), 0, true, {1000, -500}, {1100, -350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGAffineTransform t = c.page->DrawingTransform(c.box, c.rect, c.rotate, c.keepAspect);
        const CGRect b = c.page->BoxRect(c.box);
        // Applies the matrix as CoreGraphics defines it, with the point as a row vector: `c`
        // carries y into x and `b` carries x into y. Exchanging the two would turn the other way.
        auto apply = [&](double x, double y) {
            return CGPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
        };
        const CGPoint ll = apply(b.origin.x, b.origin.y);
        const CGPoint ur = apply(b.origin.x + b.size.width, b.origin.y + b.size.height);
        EXPECT_NEAR(ll.x, c.lowerLeft.x, 1e-9);
        EXPECT_NEAR(ll.y, c.lowerLeft.y, 1e-9);
        EXPECT_NEAR(ur.x, c.upperRight.x, 1e-9);
        EXPECT_NEAR(ur.y, c.upperRight.y, 1e-9);
    }
}

// Draws page n of the file into a white bitmap of `width` × `height`
// through the transform, and compares it with pdftocairo's picture of it.
void ExpectPageMatchesPdftocairo(const std::string& path, int64_t n, bool throughTransform) {
    SCOPED_TRACE(path + " page " + std::to_string(n));
    testsupport::TempFolder folder;
    const std::string out = folder / "page";
    // At 72 dots per inch one pixel is one point, so the page can be drawn without scaling.
    // -singlefile keeps the page number out of the file name, which is why plain ".png" is added
    // below.
    const auto made = RunPDF({"/usr/bin/pdftocairo", "-png", "-cropbox", "-r", "72", "-f", std::to_string(n), "-l",
                              std::to_string(n), "-singlefile", path, out});
    ASSERT_EQ(made.status, 0) << made.err;
    cairo_surface_t* expected = cairo_image_surface_create_from_png((out + ".png").c_str());
    // cairo returns a surface in an error state, not null, when the picture cannot be read, so the
    // status has to be asked.
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(expected);
    const int height = cairo_image_surface_get_height(expected);

    const Ref<CGPDFDocument> document = OpenPDF(path);
    const Ref<CGPDFPage> page = document->Page(n);
    const auto context = New<CGBitmapContext>(width, height, CGColorSpace::DeviceRGB(), 0, 8, kARGBPDF);
    // pdftocairo paints on opaque white. On an unfilled bitmap the places the page leaves blank
    // would differ.
    context->SetFillColor(framework::Color(255, 255, 255), 1.0);
    context->FillRect(CGRectMake(0, 0, width, height));
    const CGRect crop = page->BoxRect(1);
    // The unturned pages only need the corner of their crop box moved to the origin. The turned
    // one needs the full transform: its 260 by 160 crop box becomes 160 by 260, the size of the
    // picture, so the scale stays 1.
    if (throughTransform) {
        context->ConcatCTM(page->DrawingTransform(1, CGRectMake(0, 0, width, height), 0, true));
    } else {
        context->TranslateCTM(-crop.origin.x, -crop.origin.y);
    }
    context->DrawPDFPage(page);

    // cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(expected);
    const uint8_t* want = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    const auto got = context->Data();
    // Both count bytes, not pixels, so one pixel can add up to four.
    int differing = 0, painted = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width * 4; ++column) {
            const int a = want[row * stride + column];
            // The bitmap's rows are taken as width * 4 bytes without padding, while cairo's rows
            // are stepped by its own stride.
            const int b = got->UInt8Value(row * width * 4 + column);
            if (std::abs(a - b) > 2) ++differing;
            // Counts what is not white in the expected picture, so that two blank pictures do not
            // pass as a match.
            if (a != 255) ++painted;
        }
    }
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(expected);
}

TEST(CGPDFPageWrapper, DrawnPagesMatchPdftocairo) {
    const auto& f = FixturePDF();
    for (int64_t n = 1; n <= 3; ++n) ExpectPageMatchesPdftocairo(f.pages, n, false);
    ExpectPageMatchesPdftocairo(f.hand, 2, false);
    // The turned page, turned by its drawing transform as viewers show it.
    ExpectPageMatchesPdftocairo(f.hand, 1, true);
}

TEST(CGPDFDocumentWrapper, PasswordsAndPermissions) {
    const auto& f = FixturePDF();
    for (const std::string& path : {f.user128, f.user256}) {
        SCOPED_TRACE(path);
        CheckedByQpdf(path, "user");
        EXPECT_NE(PdfInfo(path, "user").at("Encrypted").find("yes"), std::string::npos);
        const Ref<CGPDFDocument> document = OpenPDF(path);
        ASSERT_FALSE(document.IsNil());
        EXPECT_TRUE(document->IsEncrypted());
        EXPECT_FALSE(document->IsUnlocked());
        EXPECT_EQ(document->PageCount(), 0);
        EXPECT_TRUE(document->Page(1).IsNil());
        // A locked document gives a wrapper around null here, whereas the empty document in
        // NilAndEmptyWrappers gives Nil.
        EXPECT_EQ(document->Catalog()->Reference(), nullptr);
        EXPECT_FALSE(document->AllowsPrinting());
        // The empty password, a wrong one, one in the wrong case and one with a byte that is not
        // valid UTF-8. None may unlock the document, and none may keep the right password from
        // working afterwards.
        for (const char* wrong : {"", "wrong", "User", "user\xff"}) {
            document->Unlock(wrong);
            EXPECT_FALSE(document->IsUnlocked()) << wrong;
        }
        // Unlocks the same object in place: the page count goes from 0 to 3 without opening the
        // file again.
        document->Unlock("user");
        EXPECT_TRUE(document->IsUnlocked());
        EXPECT_EQ(document->PageCount(), 3);
        EXPECT_FALSE(document->Page(3).IsNil());
        EXPECT_TRUE(document->AllowsPrinting());
    }
    // An owner's password alone: open, with its restrictions until the
    // owner's password lifts them.
    CheckedByQpdf(f.ownerOnly);
    const auto info = PdfInfo(f.ownerOnly);
    EXPECT_NE(info.at("Encrypted").find("print:no"), std::string::npos);
    EXPECT_NE(info.at("Encrypted").find("copy:no"), std::string::npos);
    const Ref<CGPDFDocument> restricted = OpenPDF(f.ownerOnly);
    ASSERT_FALSE(restricted.IsNil());
    EXPECT_TRUE(restricted->IsEncrypted());
    // The empty user's password is enough to unlock the document at opening, but the owner's
    // limits stay in force.
    EXPECT_TRUE(restricted->IsUnlocked());
    EXPECT_EQ(restricted->PageCount(), 3);
    EXPECT_FALSE(restricted->AllowsPrinting());
    EXPECT_FALSE(restricted->AllowsCopying());
    restricted->Unlock("wrong");
    EXPECT_FALSE(restricted->AllowsPrinting());
    restricted->Unlock("owner");
    EXPECT_TRUE(restricted->AllowsPrinting());
    EXPECT_TRUE(restricted->AllowsCopying());
}

TEST(CGPDFDocumentWrapper, NilAndEmptyWrappers) {
    // Two kinds of nothing are tried for each source: a Ref that is Nil, and a wrapper that exists
    // but holds no platform object.
    EXPECT_TRUE(CGPDFDocument::Create(Ref<CFURL>()).IsNil());
    EXPECT_TRUE(CGPDFDocument::Create(New<CFURL>()).IsNil());
    EXPECT_TRUE(CGPDFDocument::Create(Ref<CoreGraphics::CGDataProvider>()).IsNil());
    EXPECT_TRUE(CGPDFDocument::Create(New<CoreGraphics::CGDataProvider>()).IsNil());
    const auto document = New<CGPDFDocument>();
    EXPECT_TRUE(document->Catalog().IsNil());
    EXPECT_TRUE(document->Info().IsNil());
    EXPECT_TRUE(document->ID().IsNil());
    EXPECT_TRUE(document->Page(1).IsNil());
    document->Unlock("x");
    EXPECT_FALSE(document->IsEncrypted() || document->IsUnlocked() || document->AllowsCopying() ||
                 document->AllowsPrinting());
    EXPECT_EQ(document->PageCount() + document->MajorVersion() + document->MinorVersion(), 0);
    const auto page = New<CGPDFPage>();
    const CGRect r = page->BoxRect(0);
    const CGRect null = CoreGraphics::CGRectNull();
    // A comparison of the raw bytes covers the four fields at once, including the infinite origin
    // of the null rectangle; it would also tell -0 from 0.
    EXPECT_EQ(std::memcmp(&r, &null, sizeof r), 0);
    const CGAffineTransform t = page->DrawingTransform(0, CGRectMake(0, 0, 10, 10), 1, true);
    const CGAffineTransform identity = CoreGraphics::CGAffineTransformIdentity();
    EXPECT_EQ(std::memcmp(&t, &identity, sizeof t), 0);
    EXPECT_TRUE(page->Document().IsNil());
    EXPECT_TRUE(page->Dictionary().IsNil());
    EXPECT_EQ(page->Number() + page->RotationAngleInDegrees(), 0);
}

// A page kept beyond its document still answers and draws; it then has no
// document.
TEST(CGPDFPageWrapper, OutlivesItsDocument) {
    // Declared outside the block so that it is still held when the document's only Ref here goes
    // away.
    Ref<CGPDFPage> page;
    {
        const Ref<CGPDFDocument> document = OpenPDF(FixturePDF().pages);
        page = document->Page(2);
    }
    ASSERT_FALSE(page.IsNil());
    EXPECT_EQ(page->Number(), 2);
    // The page still returns a wrapper, but an empty one. A page wrapper that never held a page
    // returns Nil instead.
    EXPECT_TRUE(page->Document()->IsEmpty());
    const auto context = New<CGBitmapContext>(200, 120, CGColorSpace::DeviceRGB(), 0, 8, kARGBPDF);
    context->DrawPDFPage(page);
    int painted = 0;
    // Looks at the last byte of each four-byte pixel, which is not zero where the page has
    // painted, as the bitmap was not filled beforehand. The rectangle alone covers 80 * 40 = 3200
    // pixels, well above the limit.
    for (int64_t i = 3; i < context->Data()->Size(); i += 4) painted += context->Data()->UInt8Value(i) != 0;
    EXPECT_GT(painted, 500);
}

// Files that are no PDF, cut or damaged ones, an empty one and a folder: no
// document, or (for a file poppler repairs) one whose pages draw; quickly.
TEST(CGPDFDocumentWrapper, BadInput) {
    const auto& f = FixturePDF();
    const std::string good = testsupport::TempFolder::Read(f.pages);
    std::string noise(8192, '\0');
    uint32_t seed = 46;
    // A fixed seed gives the same noise in each run, so a failure can be repeated. Only the top
    // eight bits are used, since the low bits of such a generator repeat after a short period; the
    // multiplication wraps at 32 bits.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::string damaged = good;
    // Overwrites every seventh byte between a third and half of the file. The length stays the
    // same, so the offsets of what lies behind are still right.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 2; i += 7) damaged[i] = '#';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"noise", noise},
                 {"header only", "%PDF-1.7\n"},
                 {"half", good.substr(0, good.size() / 2)},
                 {"no xref", good.substr(0, good.rfind("xref"))},
                 {"damaged", damaged},
                 {"noise after a header", "%PDF-1.4\n" + noise}};
    testsupport::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        // The same bytes go in once as a file and once from memory. Nil is an accepted answer for
        // either; a document that does open must deliver and draw each page it counts.
        for (const Ref<CGPDFDocument>& document : {OpenPDF(folder.Write(c.name, c.bytes)), OpenPDFBytes(c.bytes)}) {
            if (document.IsNil()) continue;
            for (int64_t n = 1; n <= document->PageCount(); ++n) {
                const Ref<CGPDFPage> page = document->Page(n);
                ASSERT_FALSE(page.IsNil());
                const auto context = New<CGBitmapContext>(50, 50, CGColorSpace::DeviceRGB(), 0, 8, kARGBPDF);
                context->DrawPDFPage(page);
                page->DrawingTransform(0, CGRectMake(0, 0, 50, 50), 1, true);
            }
        }
        // The limit covers both roads together, opening and drawing included.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_TRUE(OpenPDF(folder.Path().string()).IsNil());
    EXPECT_TRUE(OpenPDF(folder / "missing.pdf").IsNil());
    EXPECT_TRUE(CGPDFDocument::Create(New<CFURL>(framework::String("http://127.0.0.1:9/x.pdf"))).IsNil());
    // The provider road opens what the URL road opens.
    EXPECT_EQ(OpenPDFBytes(good)->PageCount(), 3);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT

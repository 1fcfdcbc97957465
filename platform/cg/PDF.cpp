// PDF documents and pages on poppler. Its glib interface opens documents,
// unlocks them, counts pages and reads version, permissions and ID, and
// draws a page on a cairo context; its C++ interface gives what Debian 12's
// glib interface lacks: page boxes, rotation and the encryption state.
//
// Documents are opened from memory through a GInputStream: the glib
// interface's constructors from bytes and from data crash (measured) on a
// wrong password for an AES-encrypted file, its stream constructor and the
// C++ interface answer failure.
#include <gio/gio.h>
#include <poppler.h>
// Both interfaces name their headers alike: the C++ ones by their folder.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/SystemCalls.h"
#include "platform/cg/Context.h"
#include "platform/cg/DeviceSources.h"
#include "platform/cg/Images.h"

// What the dictionary and array references point at: markers owned by the
// document (or its page) that nothing reads yet.
struct CGPDFDictionary {
    int kind = 0;
};
struct CGPDFArray {
    std::string permanent, update;
};

namespace platform::cg {

namespace {

template <class T>
struct GDeleter {
    void operator()(T* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GDeleter<T>>;

void Quiet(const std::string&, void*) {}

// poppler reports every oddity of a damaged file on the standard error
// stream; the answers (a document or none) say what callers need.
void SilencePoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(&Quiet, nullptr); });
}

// A document opened by glib from the bytes, or nullptr (with `encrypted`
// set when the password is what failed).
GPtr<PopplerDocument> OpenGlib(const std::vector<char>& bytes, const char* password, bool* encrypted) {
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()),
                                                                  nullptr));
    GError* error = nullptr;
    GPtr<PopplerDocument> document(poppler_document_new_from_stream(
        stream.get(), static_cast<goffset>(bytes.size()), password, nullptr, &error));
    if (encrypted != nullptr) {
        *encrypted = error != nullptr && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    }
    if (error != nullptr) g_error_free(error);
    return document;
}

// What a document's pages share with it, kept alive by every page so that
// a page outlives its document's object without dangling.
struct Core {
    std::vector<char> bytes;
    std::unique_ptr<poppler::document> cpp;  // locked while `glib` is null
    GPtr<PopplerDocument> glib;
    void* object = nullptr;  // the document's object while it lives
    CGPDFDictionary catalog, info;
    CGPDFArray id;
    bool hasInfo = false, hasID = false;
    // poppler's C++ interface answers false for a document still locked.
    bool lockedWhenOpened = false;

    void ReadStructure() {
        hasInfo = !cpp->info_keys().empty();
        gchar* permanent = nullptr;
        gchar* update = nullptr;
        hasID = poppler_document_get_id(glib.get(), &permanent, &update) != FALSE;
        if (hasID) {
            id.permanent.assign(permanent, 32);
            id.update.assign(update, 32);
        }
        g_free(permanent);
        g_free(update);
    }
};

class PageState : public State {
public:
    static constexpr Kind kKind = Kind::PDFPage;
    PageState(std::shared_ptr<Core> core, GPtr<PopplerPage> page, int number, const poppler::page& boxes)
        : core(std::move(core)), page(std::move(page)), number(number) {
        for (size_t i = 0; i < rects.size(); ++i) {
            const poppler::rectf r = boxes.page_rect(static_cast<poppler::page_box_enum>(i));
            rects[i] = CGRect{{r.x(), r.y()}, {r.width(), r.height()}};
        }
        switch (boxes.orientation()) {
            case poppler::page::landscape: rotation = 90; break;
            case poppler::page::upside_down: rotation = 180; break;
            case poppler::page::seascape: rotation = 270; break;
            default: rotation = 0; break;
        }
    }

    std::shared_ptr<Core> core;
    GPtr<PopplerPage> page;
    int number = 0;
    int rotation = 0;
    // media, crop, bleed, trim, art: as poppler reads them, by the PDF
    // rules (crop defaults to media, the others to crop; all within media).
    std::array<CGRect, 5> rects{};
    CGPDFDictionary dictionary;

    // The largest text of the page in page units, as poppler's text layout
    // measures it (a run's transformed size, a character's box either
    // way); read once.
    double LargestText() const {
        std::call_once(textRead_, [&] {
            GList* runs = poppler_page_get_text_attributes(page.get());
            for (GList* run = runs; run != nullptr; run = run->next) {
                largestText_ = std::max(largestText_, static_cast<PopplerTextAttributes*>(run->data)->font_size);
            }
            poppler_page_free_text_attributes(runs);
            PopplerRectangle* boxes = nullptr;
            guint count = 0;
            if (poppler_page_get_text_layout(page.get(), &boxes, &count)) {
                for (guint i = 0; i < count; ++i) {
                    largestText_ = std::max({largestText_, std::abs(boxes[i].x2 - boxes[i].x1),
                                             std::abs(boxes[i].y2 - boxes[i].y1)});
                }
            }
            g_free(boxes);
            if (!std::isfinite(largestText_)) largestText_ = DBL_MAX;
        });
        return largestText_;
    }

private:
    mutable std::once_flag textRead_;
    mutable double largestText_ = 0;
};

class DocumentState : public State {
public:
    static constexpr Kind kKind = Kind::PDFDocument;
    explicit DocumentState(std::shared_ptr<Core> core) : core(std::move(core)) {}
    ~DocumentState() override { core->object = nullptr; }
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;

    bool Unlocked() const noexcept { return core->glib != nullptr; }

    // The page (owned by the document), made on first use.
    CGPDFPageRef Page(size_t number) {
        if (!Unlocked() || number < 1 || number > static_cast<size_t>(poppler_document_get_n_pages(core->glib.get()))) {
            return nullptr;
        }
        if (pages.size() < number) pages.resize(number);
        Held& held = pages[number - 1];
        if (!held) {
            GPtr<PopplerPage> page(poppler_document_get_page(core->glib.get(), static_cast<int>(number - 1)));
            const std::unique_ptr<poppler::page> boxes(core->cpp->create_page(static_cast<int>(number - 1)));
            if (page == nullptr || boxes == nullptr) return nullptr;
            held = Held::Adopt(Make<PageState>(core, std::move(page), static_cast<int>(number), *boxes));
        }
        return static_cast<CGPDFPageRef>(held.Get());
    }

    std::shared_ptr<Core> core;
    std::vector<Held> pages;
};

CGPDFDocumentRef NewDocument(std::vector<char> bytes) {
    // poppler's C++ interface counts bytes in an int.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    SilencePoppler();
    auto core = std::make_shared<Core>();
    core->bytes = std::move(bytes);
    bool encrypted = false;
    core->glib = OpenGlib(core->bytes, nullptr, &encrypted);
    if (core->glib == nullptr && !encrypted) return nullptr;
    core->lockedWhenOpened = encrypted;
    core->cpp.reset(poppler::document::load_from_raw_data(core->bytes.data(), static_cast<int>(core->bytes.size())));
    if (core->cpp == nullptr) return nullptr;
    if (core->glib != nullptr) core->ReadStructure();
    std::shared_ptr<Core> kept = core;
    void* made = Make<DocumentState>(std::move(core));
    kept->object = made;
    return static_cast<CGPDFDocumentRef>(made);
}

std::optional<std::vector<char>> ReadPDFFile(const char* path) {
    std::vector<char> bytes;
    if (framework::ReadFileWhole(path, bytes) != 0) return std::nullopt;
    return bytes;
}

template <class R, class F>
R WithDocument(CGPDFDocumentRef document, R failure, F&& f) {
    auto* d = As<DocumentState>(document);
    if (d == nullptr) return failure;
    return Guarded<R>(failure, [&] { return f(*d); });
}

template <class R, class F>
R WithPage(CGPDFPageRef page, R failure, F&& f) {
    auto* p = As<PageState>(page);
    if (p == nullptr) return failure;
    return Guarded<R>(failure, [&] { return f(*p); });
}

CGAffineTransform Then(const CGAffineTransform& first, const CGAffineTransform& then) {
    return CGAffineTransformConcat(first, then);
}

// Draws the page (`page` mapping poppler's drawing onto PDF user space)
// into the device pixels of `box` at `shrink` times the device's
// resolution, then those pixels onto the device, stretched back.
void DrawShrunk(ContextState& s, PopplerPage* page, const cairo_matrix_t& pageMatrix, PixelBox box, double shrink) {
    const int width = std::max(1, static_cast<int>(std::ceil(box.width * shrink)));
    const int height = std::max(1, static_cast<int>(std::ceil(box.height * shrink)));
    cairo_surface_t* shrunk = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_matrix_t deviceToShrunk, userToShrunk, userToDevice;
    cairo_matrix_init_scale(&deviceToShrunk, width / static_cast<double>(box.width),
                            height / static_cast<double>(box.height));
    cairo_matrix_translate(&deviceToShrunk, -box.x, -box.y);
    cairo_get_matrix(s.cr, &userToDevice);
    cairo_matrix_multiply(&userToShrunk, &userToDevice, &deviceToShrunk);
    cairo_t* drawn = cairo_create(shrunk);
    cairo_set_matrix(drawn, &userToShrunk);
    cairo_transform(drawn, &pageMatrix);
    poppler_page_render(page, drawn);
    cairo_destroy(drawn);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(shrunk);
    cairo_pattern_set_matrix(pattern, &deviceToShrunk);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(s.cr);
    cairo_identity_matrix(s.cr);
    cairo_set_source(s.cr, pattern);
    cairo_paint(s.cr);
    cairo_restore(s.cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(shrunk);
}

}  // namespace

}  // namespace platform::cg

using namespace platform::cg;

extern "C" {

CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider) {
    const auto* p = As<DataProviderState>(provider);
    if (p == nullptr) return nullptr;
    return Guarded<CGPDFDocumentRef>(nullptr, [&] {
        const auto* bytes = reinterpret_cast<const char*>(p->Bytes());
        return NewDocument(std::vector<char>(bytes, bytes + p->Size()));
    });
}

// Only file URLs: the bytes are read when the document is made.
CGPDFDocumentRef CGPDFDocumentCreateWithURL(CFURLRef url) {
    if (url == nullptr || CFGetTypeID(url) != CFURLGetTypeID()) return nullptr;
    return Guarded<CGPDFDocumentRef>(nullptr, [&]() -> CGPDFDocumentRef {
        const CFStringRef scheme = CFURLCopyScheme(url);
        if (scheme == nullptr) return nullptr;
        const CFStringRef file = CFStringCreateWithCString(nullptr, "file", kCFStringEncodingUTF8);
        const bool isFile = CFStringCompare(scheme, file, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
        CFRelease(file);
        CFRelease(scheme);
        std::vector<UInt8> path(PATH_MAX + 1);
        if (!isFile || !CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size()))) {
            return nullptr;
        }
        std::optional<std::vector<char>> bytes = ReadPDFFile(reinterpret_cast<const char*>(path.data()));
        return bytes ? NewDocument(std::move(*bytes)) : nullptr;
    });
}

CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document) {
    return As<DocumentState>(document) ? static_cast<CGPDFDocumentRef>(RetainObject(document)) : nullptr;
}

void CGPDFDocumentRelease(CGPDFDocumentRef document) {
    if (As<DocumentState>(document)) ReleaseObject(document);
}

size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document) {
    return WithDocument(document, size_t{0}, [](DocumentState& d) -> size_t {
        return d.Unlocked() ? static_cast<size_t>(std::max(0, poppler_document_get_n_pages(d.core->glib.get()))) : 0;
    });
}

CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber) {
    return WithDocument(document, static_cast<CGPDFPageRef>(nullptr),
                        [&](DocumentState& d) { return d.Page(pageNumber); });
}

void CGPDFDocumentGetVersion(CGPDFDocumentRef document, int* majorVersion, int* minorVersion) {
    int major = 0, minor = 0;
    // A locked document answers no version, as every reader of its
    // contents answers its failure value: poppler reads the version from
    // the catalog, which a locked document does not have (its C++
    // interface dereferences null there).
    WithDocument(document, false, [&](DocumentState& d) {
        if (!d.Unlocked()) return false;
        guint gMajor = 0, gMinor = 0;
        poppler_document_get_pdf_version(d.core->glib.get(), &gMajor, &gMinor);
        major = static_cast<int>(gMajor);
        minor = static_cast<int>(gMinor);
        return true;
    });
    if (majorVersion != nullptr) *majorVersion = major;
    if (minorVersion != nullptr) *minorVersion = minor;
}

bool CGPDFDocumentIsEncrypted(CGPDFDocumentRef document) {
    return WithDocument(document, false,
                        [](DocumentState& d) { return d.core->lockedWhenOpened || d.core->cpp->is_encrypted(); });
}

bool CGPDFDocumentIsUnlocked(CGPDFDocumentRef document) {
    return WithDocument(document, false, [](DocumentState& d) { return d.Unlocked(); });
}

// The password is tried as the owner's and the user's; a document opened
// again with it replaces the one held (so that an owner's password lifts
// the restrictions). A wrong one changes nothing.
bool CGPDFDocumentUnlockWithPassword(CGPDFDocumentRef document, const char* password) {
    if (password == nullptr) return false;
    return WithDocument(document, false, [&](DocumentState& d) {
        GPtr<PopplerDocument> opened = OpenGlib(d.core->bytes, password, nullptr);
        if (opened == nullptr) return false;
        std::unique_ptr<poppler::document> cpp(poppler::document::load_from_raw_data(
            d.core->bytes.data(), static_cast<int>(d.core->bytes.size()), password, password));
        if (cpp == nullptr || cpp->is_locked()) return false;
        d.core->glib = std::move(opened);
        d.core->cpp = std::move(cpp);
        d.core->ReadStructure();
        return true;
    });
}

bool CGPDFDocumentAllowsPrinting(CGPDFDocumentRef document) {
    return WithDocument(document, false, [](DocumentState& d) {
        return d.Unlocked() && (poppler_document_get_permissions(d.core->glib.get()) & POPPLER_PERMISSIONS_OK_TO_PRINT);
    });
}

bool CGPDFDocumentAllowsCopying(CGPDFDocumentRef document) {
    return WithDocument(document, false, [](DocumentState& d) {
        return d.Unlocked() && (poppler_document_get_permissions(d.core->glib.get()) & POPPLER_PERMISSIONS_OK_TO_COPY);
    });
}

CGPDFDictionaryRef CGPDFDocumentGetCatalog(CGPDFDocumentRef document) {
    return WithDocument(document, static_cast<CGPDFDictionaryRef>(nullptr), [](DocumentState& d) {
        return d.Unlocked() ? &d.core->catalog : nullptr;
    });
}

CGPDFDictionaryRef CGPDFDocumentGetInfo(CGPDFDocumentRef document) {
    return WithDocument(document, static_cast<CGPDFDictionaryRef>(nullptr), [](DocumentState& d) {
        return d.Unlocked() && d.core->hasInfo ? &d.core->info : nullptr;
    });
}

CGPDFArrayRef CGPDFDocumentGetID(CGPDFDocumentRef document) {
    return WithDocument(document, static_cast<CGPDFArrayRef>(nullptr), [](DocumentState& d) {
        return d.Unlocked() && d.core->hasID ? &d.core->id : nullptr;
    });
}

CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page) {
    return As<PageState>(page) ? static_cast<CGPDFPageRef>(RetainObject(page)) : nullptr;
}

void CGPDFPageRelease(CGPDFPageRef page) {
    if (As<PageState>(page)) ReleaseObject(page);
}

CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page) {
    return WithPage(page, static_cast<CGPDFDocumentRef>(nullptr),
                    [](PageState& p) { return static_cast<CGPDFDocumentRef>(p.core->object); });
}

size_t CGPDFPageGetPageNumber(CGPDFPageRef page) {
    return WithPage(page, size_t{0}, [](PageState& p) { return static_cast<size_t>(p.number); });
}

int CGPDFPageGetRotationAngle(CGPDFPageRef page) {
    return WithPage(page, 0, [](PageState& p) { return p.rotation; });
}

CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox box) {
    return WithPage(page, CGRectNull, [&](PageState& p) {
        return box >= 0 && static_cast<size_t>(box) < p.rects.size() ? p.rects[static_cast<size_t>(box)] : CGRectNull;
    });
}

CGPDFDictionaryRef CGPDFPageGetDictionary(CGPDFPageRef page) {
    return WithPage(page, static_cast<CGPDFDictionaryRef>(nullptr), [](PageState& p) { return &p.dictionary; });
}

// Maps the box into the rectangle: turned clockwise by the angle asked plus
// the page's own rotation (a multiple of 90 degrees; other angles are taken
// down to one), scaled down to fit (never up; both ways alike when the
// aspect ratio is kept) and centred.
CGAffineTransform CGPDFPageGetDrawingTransform(CGPDFPageRef page, CGPDFBox box, CGRect rect, int rotate,
                                               bool preserveAspectRatio) {
    return WithPage(page, CGAffineTransformIdentity, [&](PageState& p) -> CGAffineTransform {
        const CGRect b = CGRectStandardize(CGPDFPageGetBoxRect(page, box));
        const CGRect r = CGRectStandardize(rect);
        if (CGRectIsNull(b) || b.size.width <= 0 || b.size.height <= 0 || !Finite(r)) return CGAffineTransformIdentity;
        const int quarter = static_cast<int>(((static_cast<long long>(rotate) + p.rotation) % 360 + 360) % 360) / 90;
        const bool sideways = quarter % 2 == 1;
        const double w = sideways ? b.size.height : b.size.width;
        const double h = sideways ? b.size.width : b.size.height;
        double sx = std::min(1.0, r.size.width / w);
        double sy = std::min(1.0, r.size.height / h);
        if (preserveAspectRatio) sx = sy = std::min(sx, sy);
        // Clockwise in a y-up space is a negative angle.
        static constexpr double kCos[] = {1, 0, -1, 0};
        static constexpr double kSin[] = {0, -1, 0, 1};
        const CGAffineTransform toOrigin{
            1, 0, 0, 1, -(b.origin.x + b.size.width / 2), -(b.origin.y + b.size.height / 2)};
        const CGAffineTransform turn{kCos[quarter], kSin[quarter], -kSin[quarter], kCos[quarter], 0, 0};
        const CGAffineTransform scale{sx, 0, 0, sy, 0, 0};
        const CGAffineTransform toRect{1, 0, 0, 1, (r.origin.x + r.size.width / 2), (r.origin.y + r.size.height / 2)};
        return Then(Then(Then(toOrigin, turn), scale), toRect);
    });
}

// The page unrotated in PDF user space, clipped to its crop box, through
// the context's alpha.
void CGContextDrawPDFPage(CGContextRef c, CGPDFPageRef page) {
    auto* p = As<PageState>(page);
    ContextState* s = As<ContextState>(c);
    if (p == nullptr || s == nullptr || !s->Heal()) return;
    GuardedVoid([&] {
        if (s->CairoCtm()) {
            const CGRect crop = p->rects[1];
            cairo_t* cr = s->cr;
            cairo_save(cr);
            // The crop box in device space, brought within cairo's range.
            PathState box;
            EditFinite(box, [&](PathState& path) { AddRect(path, s->Ctm(), crop); });
            s->LoadPath(box, ContextState::Shape::Fill);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
            if (s->gs.alpha < 1) cairo_push_group(cr);
            // poppler draws the crop box as a viewer shows it: turned by
            // the page's rotation (clockwise), its top-left corner at the
            // origin, y down. This maps that drawing back onto the page.
            const double x0 = crop.origin.x, y0 = crop.origin.y;
            const double x1 = x0 + crop.size.width, y1 = y0 + crop.size.height;
            cairo_matrix_t m;
            switch (p->rotation) {
                case 90: cairo_matrix_init(&m, 0, 1, 1, 0, x0, y0); break;
                case 180: cairo_matrix_init(&m, -1, 0, 0, 1, x1, y0); break;
                case 270: cairo_matrix_init(&m, 0, -1, -1, 0, x1, y1); break;
                default: cairo_matrix_init(&m, 1, 0, 0, -1, x0, y1); break;
            }
            // poppler's cairo faces are the process's, one a font file,
            // and cairo keeps a face's error for good: text whose em on the
            // device is past what FreeType scales (65,536 pixels) would
            // leave that font's text undrawn in every document after. Such
            // a page is drawn at a scale that keeps its largest text within
            // a quarter of that, into the device pixels the clip leaves,
            // and those are stretched to the CTM's scale.
            constexpr double kLargestTextPixels = 16384;
            const double stretch = MajorAxis(s->gs.ctm), text = p->LargestText();
            if (!(text * stretch > kLargestTextPixels)) {
                cairo_transform(cr, &m);
                poppler_page_render(p->page.get(), cr);
            } else if (const auto pixels = DrawnPixels(*s)) {
                DrawShrunk(*s, p->page.get(), m, *pixels, kLargestTextPixels / (text * stretch));
            }
            if (s->gs.alpha < 1) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, s->gs.alpha);
            }
            cairo_restore(cr);
            cairo_new_path(cr);
        }
        s->Finish();
    });
    // A page that cairo could not draw leaves it failed: it is made again.
    GuardedVoid([&] { s->Heal(); });
}

}  // extern "C"

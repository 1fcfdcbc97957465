#include "platform/gnustep/gui/FontBackend.h"

#include <mutex>

#include "platform/gnustep/gui/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"

// Exported by gnustep-gui and declared in none of its headers: it loads the
// back end bundle and sets the font enumerator and font classes that every
// font look-up asks for.
extern "C" int initialize_gnustep_backend(void);

namespace platform::gnustep::gui {

void EnsureFontBackend() {
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureStarted();
        const platform::objc::AutoreleasePool pool;
        auto start = [] {
            initialize_gnustep_backend();
            // Until the enumerator has read the font list, fontWithName:size:
            // answers nil for every name: read it now.
            const Class enumerator = objc::CachedClass<"GSFontEnumerator">();
            if (enumerator != nullptr) {
                objc::Send<id>(objc::Send<id>(enumerator, objc::Sel<"sharedEnumerator">()),
                               objc::Sel<"availableFonts">());
            }
        };
        platform::objc::detail::RunGuarded(start);
    });
}

}  // namespace platform::gnustep::gui

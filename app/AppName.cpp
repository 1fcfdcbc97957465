#include "app/AppName.h"

#include <filesystem>

#include "framework/core/Exceptions.h"

namespace app {

framework::String ApplicationNameFromExecutable(const framework::String& executablePath) {
    std::filesystem::path p(executablePath.ToUTF8());
    for (int i = 0; i < 3; ++i) {
        // The root has no parent: asking for it is the nil-object failure.
        if (!p.has_relative_path()) throw framework::NilObjectException();
        p = p.parent_path();
    }
    return framework::String(p.filename().string()).Replace(".app", "");
}

}  // namespace app

// Points a loaded shared object's calls of one imported function at another
// function: the object's own slots for it (its global offset table, which
// the dynamic linker fills) are written over, so only that object's calls
// change; the rest of the process keeps calling the original.
#pragma once

namespace platform::gnustep::gui {

// `inObject`: any address inside the object (one of its classes, say).
// `name`: the imported function, as the object's dynamic symbols name it.
// Answers how many slots now lead to `replacement` (0: the object does not
// import the function, or its tables could not be read; an architecture
// whose relocations this does not know answers 0 too).
int RedirectImport(const void* inObject, const char* name, void* replacement);

}  // namespace platform::gnustep::gui

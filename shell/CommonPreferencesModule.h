// Reads a preference file of "KEY = value" lines into a dictionary with
// case-blind keys and answers typed questions about its keys.
#pragma once

#include <cstdint>

#include "framework/core/Dictionary.h"
#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace shell::CommonPreferencesModule {

// The entries read so far (Nil until a load opened an existing file) and
// whether the last load read its file to the end.
extern framework::Ref<framework::Dictionary> dictionary_;
extern bool isFileLoaded_;

// Reads the file's entries: split at the first " = ", key and value trimmed;
// empty lines, lines starting with "#" and lines without " = " are skipped. A
// missing file (or Nil) and one that cannot be opened are read as nothing. A
// read error leaves as IOException, with the entries read so far kept.
void loadFile(const framework::Ref<framework::FolderItem>& file);

bool isValueOfVariableDefined(const framework::String& name);
framework::String getStringOfVariable(const framework::String& name);
// True exactly when the value is "True", letter case aside.
bool getBooleanOfVariable(const framework::String& name);
framework::String getStringFromBoolean(bool value);
double getDoubleOfVariable(const framework::String& name);
// getDoubleOfVariable truncated toward zero, saturated to the 64-bit range.
int64_t getIntegerOfVariable(const framework::String& name);

}  // namespace shell::CommonPreferencesModule

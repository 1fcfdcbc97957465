// Wrapper of AppKit's printer descriptions: finding printers by name or
// type, listing them, and reading a printer's description and tables.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/String.h"

namespace CoreFoundation {
class CFDictionary;
}

namespace Cocoa {

class NSPrinter : public NSObject {
public:
    // The platform's table status, carried unchanged.
    enum class TableStatus : int64_t { OK = 0, NotFound = 1, Error = 2 };

    NSPrinter(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // Nil when the platform knows no such printer.
    static framework::Ref<NSPrinter> CreateWithName(const framework::String& name);
    static framework::Ref<NSPrinter> CreateWithType(const framework::String& type);
    static framework::Ref<NSPrinter> Get(const framework::String& name);
    static std::vector<framework::String> Names();
    static std::vector<framework::String> Types();

    // Table look-ups: the key first, then the table.
    virtual bool BooleanValue(const framework::String& key, const framework::String& table);
    virtual int64_t IntegerValue(const framework::String& key, const framework::String& table);
    virtual bool IsKeyInTable(const framework::String& key, const framework::String& table);
    virtual NSRect NSRectValue(const framework::String& key, const framework::String& table);
    virtual NSSize NSSizeValue(const framework::String& key, const framework::String& table);
    virtual double SingleValue(const framework::String& key, const framework::String& table);
    // Empty when the table holds no list for the key.
    virtual std::vector<framework::String> StringListValue(const framework::String& key,
                                                           const framework::String& table);
    virtual framework::String StringValue(const framework::String& key, const framework::String& table);

    // A wrapper that holds nil when the platform answers nil.
    virtual framework::Ref<CoreFoundation::CFDictionary> DeviceDescription();
    virtual NSSize PageSize(const framework::String& paperName);
    virtual enum TableStatus TableStatus(const framework::String& table);

    int64_t LanguageLevel() const;
    framework::String Name() const;
    framework::String Type() const;
};

}  // namespace Cocoa

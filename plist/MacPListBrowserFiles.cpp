// The tree to and from property-list files and texts, and the listing.
#include <string>
#include <string_view>
#include <unordered_map>

#include "corefoundation/CFDate.h"
#include "corefoundation/CFPropertyList.h"
#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "framework/core/MemoryBlock.h"
#include "framework/system/BinaryStream.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/StrongId.h"
#include "plist/FolderItemAlias.h"
#include "plist/Keyed.h"
#include "plist/MacPListBrowser.h"

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::StrongId;

namespace {

StrongId Owned(const void* created) {
    return StrongId::Adopt(reinterpret_cast<id>(const_cast<void*>(created)));
}

}  // namespace

// Lists repeat their keys (every item of a profile has the same ones), and a
// platform string is immutable: one object serves every equal key.
struct MacPListBrowser::KeyStrings {
    std::unordered_map<std::string, StrongId> made;
    id For(const String& key) {
        auto [it, added] = made.try_emplace(key.Bytes());
        if (added) it->second = CoreFoundation::PlatformString(key);
        return it->second.Get();
    }
};

// One walk of the tree, each platform object made from its children's. A
// folder-item leaf goes in as data holding its alias bytes, so that a tree
// holding one can be written and read back.
void* MacPListBrowser::NewReference(KeyStrings& keyStrings) {
    if (type_ == ValueType::Dictionary) {
        const auto& entries = dictionary_->Entries();
        std::vector<const void*> keys;
        std::vector<StrongId> values;
        keys.reserve(entries.size());
        values.reserve(entries.size());
        for (const auto& e : entries) {
            keys.push_back(keyStrings.For(e.key));
            if (keys.back() == nullptr)
                throw framework::TypeMismatchException("Cannot write the property list: a key is not valid text");
            values.push_back(Owned(e.node->NewReference(keyStrings)));
        }
        static_assert(sizeof(StrongId) == sizeof(void*), "a StrongId is the bare reference");
        const void* made = ::CFDictionaryCreate(nullptr, keys.data(),
                                                reinterpret_cast<const void**>(values.data()),
                                                static_cast<CFIndex>(keys.size()), nullptr, nullptr);
        if (made == nullptr) throw framework::TypeMismatchException("Cannot write the property list: a dictionary could not be made");
        // Two keys the platform takes for one would leave an entry out of
        // what is written, without a word.
        if (::CFDictionaryGetCount(static_cast<CFDictionaryRef>(made)) != static_cast<CFIndex>(keys.size())) {
            ::CFRelease(made);
            throw framework::TypeMismatchException("Cannot write the property list: a dictionary holds a key twice");
        }
        return const_cast<void*>(made);
    }
    if (type_ == ValueType::Array) {
        std::vector<StrongId> values;
        values.reserve(array_.size());
        for (const auto& child : array_) values.push_back(Owned(child->NewReference(keyStrings)));
        const void* made = ::CFArrayCreate(nullptr, reinterpret_cast<const void**>(values.data()),
                                           static_cast<CFIndex>(values.size()), nullptr);
        if (made == nullptr) throw framework::TypeMismatchException("Cannot write the property list: an array could not be made");
        return const_cast<void*>(made);
    }
    if (type_ == ValueType::Data) {
        const Ref<framework::MemoryBlock> block = leaf_.ObjectValue().As<framework::MemoryBlock>();
        if (!block || !block->HasSize())
            throw framework::TypeMismatchException("Cannot write the property list: a data node holds no sized memory block");
        const void* made =
            ::CFDataCreate(nullptr, block->Data(), static_cast<CFIndex>(block->Size()));
        if (made == nullptr) throw framework::TypeMismatchException("Cannot write the property list: data could not be made");
        return const_cast<void*>(made);
    }
    bool handled = false;
    StrongId leaf = CoreFoundation::detail::LeafReference(leaf_, handled);
    if (!handled || !leaf)
        throw framework::TypeMismatchException("Cannot write the property list: a value is of no property-list type");
    return leaf.Detach();
}

Ref<CoreFoundation::CFType> MacPListBrowser::CFPropertyListValue() {
    KeyStrings keys;
    void* root = NewReference(keys);
    return CoreFoundation::CFType::NewObject(CoreFoundation::CFTypeRef{root}, true, 0);
}

Ref<MacPListBrowser> MacPListBrowser::CreateFromPListFile(const Ref<framework::FolderItem>& file, bool caseSensitive) {
    if (file.IsNil() || !file->Exists()) return nullptr;
    // Read as the CoreFoundation layer reads a file: a file that cannot be
    // opened raises.
    const Ref<framework::BinaryStream> stream = framework::BinaryStream::Open(file, false);
    const String bytes = stream->Read(static_cast<size_t>(stream->Length()));
    return FromBytes(bytes.Bytes(), caseSensitive);
}

Ref<MacPListBrowser> MacPListBrowser::CreateFromPListString(const String& text, bool caseSensitive) {
    // Byte searches: XML's markup is case-sensitive, so "</PLIST>" closes
    // nothing. The cut falls right after the first closing tag, so that a
    // second list (or any text) after it is left out and the first stays
    // well formed.
    std::string_view bytes(text.Bytes());
    const size_t p = bytes.find("<?xml version=");
    if (p != std::string_view::npos) bytes.remove_prefix(p);
    constexpr std::string_view kClose = "</plist>";
    const size_t q = bytes.find(kClose);
    if (q != std::string_view::npos) bytes = bytes.substr(0, q + kClose.size());
    return FromBytes(bytes, caseSensitive);
}

bool MacPListBrowser::SaveToFile(const Ref<framework::FolderItem>& file, bool binary) {
    if (file.IsNil()) return false;
    return CFPropertyListValue()->WriteToFile(file, !binary);
}

String MacPListBrowser::PrettyText() {
    std::vector<String> lines;
    pPrettyText(lines, 0, nullptr);
    return String::Join(lines, framework::EndOfLine());
}

void MacPListBrowser::pPrettyText(std::vector<String>& lines, int64_t depth, MacPListBrowser* parent) {
    std::string indent;
    for (int64_t i = 0; i < depth; ++i) indent += "| ";
    std::string line = indent;
    if (parent != nullptr && parent->IsDictionary() && parent_ == parent && !parentKey_.IsEmpty()) {
        line += parentKey_.ToUTF8();
        line += ": ";
    }
    if (IsDictionary() || IsArray()) {
        line += IsDictionary() ? "<Dictionary>" : "<Array>";
        lines.emplace_back(std::move(line));
        pForEachChild([&](const String*, const Ref<MacPListBrowser>& child) {
            child->pPrettyText(lines, depth + 1, this);
        });
        lines.emplace_back(indent + "-");
        return;
    }
    if (isFolderItem_) {
        line += "<folderitem>";
        if (auto file = plist::detail::FolderItemOfAliasData(leaf_.ObjectValue().As<framework::MemoryBlock>())) {
            line += file->NativePath().ToUTF8();
        }
        lines.emplace_back(std::move(line));
        return;
    }
    switch (type_) {
        case ValueType::Boolean: line += "<bool>" + leaf_.StringValue().ToUTF8(); break;
        case ValueType::Data: {
            // The bytes as text, as the framework's buffers read as text.
            const Ref<framework::MemoryBlock> block = leaf_.ObjectValue().As<framework::MemoryBlock>();
            line += "<data>";
            if (block && block->HasSize()) line.append(reinterpret_cast<const char*>(block->Data()), block->Size());
            break;
        }
        case ValueType::Date: line += "<date>" + leaf_.DateValue()->SQLDateTime().ToUTF8(); break;
        case ValueType::Number: line += "<num>" + leaf_.StringValue().ToUTF8(); break;
        case ValueType::String: line += "<str>" + leaf_.StringValue().ToUTF8(); break;
        default: line += "<unkown>"; break;
    }
    lines.emplace_back(std::move(line));
}

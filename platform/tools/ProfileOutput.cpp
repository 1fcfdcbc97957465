/*
 * Turns collected sections into an XML property list or into indented text, and writes a finished
 * string to standard output. ProfileAsXml builds a libplist tree in which a new node belongs to a
 * PlistPtr until a parent takes it, so an exception midway frees whatever is not yet attached.
 * ProfileAsText walks the same items straight into a string. Both recurse where a field holds a
 * nested item.
 */
#include "platform/tools/ProfileOutput.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace platform::tools {

namespace {

// plist_free takes a node's children with it, so a PlistPtr may hold only a root or a node that
// has no parent yet.
struct PlistDeleter {
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct XmlDeleter {
    void operator()(char* text) const noexcept { plist_to_xml_free(text); }
};

// Turns libplist's null on failure into an exception, so the builders below need no checks of
// their own.
PlistPtr Checked(plist_t node) {
    if (!node) throw std::bad_alloc();
    return PlistPtr(node);
}

PlistPtr ItemNode(const Item& item) {
    auto dict = Checked(plist_new_dict());
    for (const auto& field : item) {
        PlistPtr value;
        if (const auto* text = std::get_if<std::string>(&field.value)) value = Checked(plist_new_string(text->c_str()));
        else if (const auto* number = std::get_if<std::int64_t>(&field.value))
            value = Checked(plist_new_uint(static_cast<std::uint64_t>(*number)));
        else value = ItemNode(std::get<Item>(field.value));
        // The dictionary takes the node over.
        plist_dict_set_item(dict.get(), field.key.c_str(), value.release());
    }
    return dict;
}

// An item's "_name" is its heading; nested items list theirs as a line.
void AppendItemText(std::string& out, const Item& item, const std::string& indent, bool nameAsHeading) {
    for (const auto& field : item) {
        // Only the top level skips the name, since ProfileAsText has already printed it as the
        // heading.
        if (nameAsHeading && field.key == "_name") continue;
        if (const auto* nested = std::get_if<Item>(&field.value)) {
            out += indent + field.key + ":\n";
            AppendItemText(out, *nested, indent + "  ", false);
        } else if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
            out += indent + field.key + ": " + std::to_string(*number) + "\n";
        } else {
            out += indent + field.key + ": " + std::get<std::string>(field.value) + "\n";
        }
    }
}

}  // namespace

std::string ProfileAsXml(const std::vector<Section>& sections) {
    auto root = Checked(plist_new_array());
    for (const auto& section : sections) {
        auto dict = Checked(plist_new_dict());
        // release() hands the node to the dictionary; keeping ownership here as well would free it
        // twice.
        plist_dict_set_item(dict.get(), "_dataType", Checked(plist_new_string(section.dataType.c_str())).release());
        auto items = Checked(plist_new_array());
        for (const auto& item : section.items) plist_array_append_item(items.get(), ItemNode(item).release());
        plist_dict_set_item(dict.get(), "_items", items.release());
        plist_array_append_item(root.get(), dict.release());
    }
    // Stays null when the conversion fails, which the check below reports as an exception.
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const std::unique_ptr<char, XmlDeleter> owned(xml);
    if (!owned) throw std::bad_alloc();
    return std::string(owned.get(), length);
}

std::string ProfileAsText(const std::vector<Section>& sections) {
    std::string out;
    for (const auto& section : sections) {
        out += section.dataType + ":\n\n";
        for (const auto& item : section.items) {
            const auto name = std::find_if(item.begin(), item.end(), [](const Field& f) { return f.key == "_name"; });
            // A "_name" must hold text: std::get throws for another type. An item without one gets
            // no heading.
            if (name != item.end()) out += "    " + std::get<std::string>(name->value) + ":\n\n";
            AppendItemText(out, item, "      ", true);
            out += "\n";
        }
    }
    return out;
}

bool WriteToStandardOutput(std::string_view text) {
    // A full count only means that stdio took the bytes; they may still sit in its buffer until
    // the flush.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // A full disk or a closed pipe must not look like success.
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

}  // namespace platform::tools

// What gnustep-gui 0.29's NSWorkspace lacks of files and types.
//
// - performFileOperation: does nothing and answers NO. Here it copies,
//   moves, links, destroys, duplicates and recycles (FileOperations.cpp),
//   taking each operation by GNUstep's value ("copy") or by the constant's
//   own name ("NSWorkspaceCopyOperation"), and posts the file-operation
//   notification to the workspace's centre; the tag is 0 on success and the
//   negative errno of the first failure.
// - The type methods echo their input (a .txt file's type is "txt"). Types
//   here are shared-mime-info types through GIO, with the well-known
//   uniform type identifiers taken as aliases of theirs, conformance along
//   the declared type tree, and extensions as the database's package files
//   list them (platform/gnustep/ContentTypes.h, which the CoreFoundation
//   library's resource values read too).
// - getInfoForFile:'s application is GIO's default one for the file's type
//   (its desktop entry's path).
// - The desktop picture is GSettings' when its schema is installed (search:
//   WorkspaceLaunching.cpp). Icons and labels: WorkspaceIcons.cpp.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gnustep/ContentTypes.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/FileOperations.h"
#include "platform/gnustep/gui/GioSupport.h"
#include "platform/gnustep/gui/WorkspaceSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

namespace {

using objc::NSInteger;
using objc::Sel;

using gio::GRef;
using gio::GText;

std::string WorkspaceText(id string) { return objc::StringToUTF8(string); }

id WorkspaceString(const std::string& text) { return workspace::StringOf(text); }

// A nil array gives an empty list, the same as an array with nothing in it. PerformFileOperation
// then has no name to fail on, so it answers YES and posts its notification without touching a
// file.
std::vector<std::string> WorkspaceStrings(id array) {
    std::vector<std::string> strings;
    if (array == nullptr) return strings;
    const auto count = Msg<objc::NSUInteger>(array, Sel<"count">());
    for (objc::NSUInteger i = 0; i < count; ++i) {
        strings.push_back(WorkspaceText(Msg<id, objc::NSUInteger>(array, Sel<"objectAtIndex:">(), i)));
    }
    return strings;
}

// The symbol is a global variable that holds a string object, so dlsym gives the variable's
// address and one more read gives the object. Null comes back both when no loaded library exports
// the symbol and when the variable is still nil.
id WorkspaceExported(const char* symbol) {
    auto* const slot = static_cast<id*>(::dlsym(RTLD_DEFAULT, symbol));
    return slot != nullptr ? *slot : nullptr;
}

// --- file operations ---

enum class WorkspaceOperation { Copy, Move, Link, Destroy, Duplicate, Recycle, Compress, Decompress, Encrypt, Decrypt, None };

// One row ties the two spellings a caller may use to the operation they mean. The constant's name
// also serves as the symbol to look up for the exported value.
struct WorkspaceOperationName {
    const char* value;
    const char* constant;
    WorkspaceOperation operation;
};

// The array's size must equal the number of rows: a spare element would be filled with null names,
// which the std::string comparison in WorkspaceOperationOf cannot take. None has no row, as it is
// the answer for a name that matches nothing.
constexpr std::array<WorkspaceOperationName, 10> kWorkspaceOperations = {{
    {"copy", "NSWorkspaceCopyOperation", WorkspaceOperation::Copy},
    {"move", "NSWorkspaceMoveOperation", WorkspaceOperation::Move},
    {"link", "NSWorkspaceLinkOperation", WorkspaceOperation::Link},
    {"destroy", "NSWorkspaceDestroyOperation", WorkspaceOperation::Destroy},
    {"duplicate", "NSWorkspaceDuplicateOperation", WorkspaceOperation::Duplicate},
    {"recycle", "NSWorkspaceRecycleOperation", WorkspaceOperation::Recycle},
    {"compress", "NSWorkspaceCompressOperation", WorkspaceOperation::Compress},
    {"decompress", "NSWorkspaceDecompressOperation", WorkspaceOperation::Decompress},
    {"encrypt", "NSWorkspaceEncryptOperation", WorkspaceOperation::Encrypt},
    {"decrypt", "NSWorkspaceDecryptOperation", WorkspaceOperation::Decrypt},
}};

// Goes through the rows in order and compares exactly, case included. "copy" matches the first row
// at once; "move" first fails against the copy row's two names and its exported value, then
// matches the second row. A name that matches no row costs a symbol lookup for each of them and
// gives None.
WorkspaceOperation WorkspaceOperationOf(const std::string& name) {
    for (const WorkspaceOperationName& known : kWorkspaceOperations) {
        if (name == known.value || name == known.constant) return known.operation;
        // GNUstep's exported value, whatever its text.
        if (const id exported = WorkspaceExported(known.constant);
            exported != nullptr && name == WorkspaceText(exported)) {
            return known.operation;
        }
    }
    return WorkspaceOperation::None;
}

// "/tmp" and "a" give "/tmp/a", while "/" and "a" give "/a" without a doubled slash. An empty
// folder gives the bare name, a relative path, so the callers refuse empty folders before they
// join.
std::string WorkspaceJoin(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Handles one name and returns 0 or an errno value, positive as errno has it; PerformFileOperation
// turns the sign. The name is checked before any path is built, so "a/b" is refused with EINVAL
// even if that file exists.
int WorkspaceRunOne(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                    const std::string& name) {
    // A name must stay inside its folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
    const std::string from = WorkspaceJoin(source, name);
    switch (operation) {
        case WorkspaceOperation::Copy:
            // Without the check for an empty destination the joined path would be the name alone,
            // and the copy would land in the process's current directory. Moving and linking need
            // the same check.
            return destination.empty() ? EINVAL : files::CopyItem(from, WorkspaceJoin(destination, name));
        case WorkspaceOperation::Move:
            return destination.empty() ? EINVAL : files::MoveItem(from, WorkspaceJoin(destination, name));
        case WorkspaceOperation::Link:
            return destination.empty() ? EINVAL : files::LinkItem(from, WorkspaceJoin(destination, name));
        case WorkspaceOperation::Destroy:
            // Destroying, duplicating and recycling work from the source path alone, so an empty
            // destination is no error for them.
            return files::DestroyItem(from);
        case WorkspaceOperation::Duplicate:
            return files::DuplicateItem(from, nullptr);
        case WorkspaceOperation::Recycle:
            return files::RecycleItem(from, nullptr);
        default:
            // PerformFileOperation turns these operations away before its loop, so this answer
            // only matters to a caller that skips that check.
            return ENOTSUP;
    }
}

// Checks the request as a whole, then runs the names in order. With a, b and c where b fails with
// ENOENT (2), a stays done, c is not tried, the tag becomes -2, the answer is NO and no
// notification is posted. Nothing already done is rolled back.
BOOL PerformFileOperation(id self, SEL, id operationName, id source, id destination, id names, NSInteger* tag) {
    const WorkspaceOperation operation = WorkspaceOperationOf(WorkspaceText(operationName));
    const std::string from = WorkspaceText(source);
    const std::string to = WorkspaceText(destination);
    // An unknown name must be settled here: None is the last enumerator, so the range test below
    // would otherwise report it as ENOTSUP instead of EINVAL.
    int failure = operation == WorkspaceOperation::None ? EINVAL : 0;
    if (failure == 0 && from.empty()) failure = EINVAL;
    // Relies on the enumerators' order: Compress and those after it are unsupported. A newly
    // supported operation has to be declared before Compress. Testing here rather than per name
    // makes the request fail even when the list of names is empty.
    if (failure == 0 && operation >= WorkspaceOperation::Compress) failure = ENOTSUP;
    if (failure == 0) {
        // The first failure stops the rest.
        for (const std::string& name : WorkspaceStrings(names)) {
            failure = WorkspaceRunOne(operation, from, to, name);
            if (failure != 0) break;
        }
    }
    if (tag != nullptr) *tag = failure == 0 ? 0 : -failure;
    if (failure != 0) return NO;
    const id number = Msg<id, int>(objc::AsId(objc::CachedClass<"NSNumber">()), Sel<"numberWithInt:">(), 0);
    const id info = Msg<id, id, id>(objc::AsId(objc::CachedClass<"NSDictionary">()), Sel<"dictionaryWithObject:forKey:">(), number,
                                    WorkspaceString("NSOperationNumber"));
    workspace::PostWorkspaceNotification(self, "NSWorkspaceDidPerformFileOperationNotification", info);
    return YES;
}

// Empty stands for a nil URL, for one that is not a file URL and for one without a path;
// OperateOnURLs treats them alike, as a failure.
std::string WorkspaceURLPath(id url) {
    if (url == nullptr || Msg<BOOL>(url, Sel<"isFileURL">()) == NO) return {};
    return WorkspaceText(Msg<id>(url, Sel<"path">()));
}

// The URL lists' operations, one item at a time up to the first failure;
// the completion handler, a block, is not called (the library sends none).
template <int (*Operate)(const std::string&, std::string*)>
void OperateOnURLs(id, SEL, id urls, id) {
    if (urls == nullptr) return;
    const auto count = Msg<objc::NSUInteger>(urls, Sel<"count">());
    for (objc::NSUInteger i = 0; i < count; ++i) {
        const std::string path = WorkspaceURLPath(Msg<id, objc::NSUInteger>(urls, Sel<"objectAtIndex:">(), i));
        // A URL that is not a file's ends the run just as a failed operation does: with a web
        // address second of three, the first item is handled and the third is left alone. The
        // method returns nothing, so the caller is not told.
        if (path.empty() || Operate(path, nullptr) != 0) return;
    }
}

// --- types ---

BOOL ConformsTo(id, SEL, id first, id second) {
    return types::ConformsTo(WorkspaceText(first), WorkspaceText(second)) ? YES : NO;
}

id LocalizedDescription(id, SEL, id type) {
    const std::string description = types::DescriptionOf(WorkspaceText(type));
    return description.empty() ? nullptr : WorkspaceString(description);
}

id PreferredExtension(id, SEL, id type) {
    const std::string extension = types::PreferredExtensionOf(WorkspaceText(type));
    return extension.empty() ? nullptr : WorkspaceString(extension);
}

BOOL ExtensionValid(id, SEL, id extension, id type) {
    return types::IsValidExtension(WorkspaceText(extension), WorkspaceText(type)) ? YES : NO;
}

// The error is written only on failure and only if the caller passed a place for it; on success
// whatever it held stays.
id TypeOfFile(id, SEL, id path, id* error) {
    const std::string file = WorkspaceText(path);
    std::string type;
    const int failure = types::ContentTypeOfFile(file, &type);
    if (failure != 0) {
        if (error != nullptr) *error = workspace::PosixError(failure, file);
        return nullptr;
    }
    return WorkspaceString(type);
}

// The implementation that GetInfoForFile replaced, stored by WorkspaceFiles. While it is null,
// GetInfoForFile answers NO and leaves both out-parameters alone.
IMP originalGetInfo = nullptr;

// Lets the library answer first, then replaces only the application. The BOOL and the type stay
// the library's, so YES can come with a nil application when the file's type is not found or has
// no default application.
BOOL GetInfoForFile(id self, SEL cmd, id path, id* application, id* type) {
    if (originalGetInfo == nullptr) return NO;
    const BOOL answer = CallImp<BOOL, id, id*, id*>(originalGetInfo, self, cmd, path, application, type);
    if (application == nullptr) return answer;
    *application = nullptr;
    const std::string file = WorkspaceText(path);
    std::string mime;
    if (types::ContentTypeOfFile(file, &mime) != 0) return answer;
    // FALSE also admits applications that take only paths, not URIs.
    const GRef<GAppInfo> app(g_app_info_get_default_for_type(mime.c_str(), FALSE));
    // GAppInfo is an interface, and only its desktop-entry implementation has a file name, so the
    // type is tested before the cast. The name itself may still be null, for an entry that was not
    // loaded from a file.
    if (app && G_IS_DESKTOP_APP_INFO(app.get())) {
        const char* entry = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get()));
        if (entry != nullptr) *application = WorkspaceString(entry);
    }
    return answer;
}

// --- desktop picture ---

constexpr const char* kWorkspaceBackgroundSchema = "org.gnome.desktop.background";

// g_settings_new ends the program when the schema is not installed, so the schema is looked up
// first and a null result tells the callers there is no such setting.
GRef<GSettings> WorkspaceBackground() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kWorkspaceBackgroundSchema, TRUE);
    if (schema == nullptr) return nullptr;
    // The lookup returned a reference of our own, needed only to learn that the schema exists;
    // g_settings_new finds it again by name. The default source above is borrowed and must not be
    // released.
    g_settings_schema_unref(schema);
    return GRef<GSettings>(g_settings_new(kWorkspaceBackgroundSchema));
}

// The screen is ignored, so every screen gets the same URL. Nil means that the schema is missing
// or the setting is empty.
id DesktopImageURL(id, SEL, id) {
    const GRef<GSettings> settings = WorkspaceBackground();
    if (!settings) return nullptr;
    const GText uri(g_settings_get_string(settings.get(), "picture-uri"));
    if (!uri || uri.get()[0] == '\0') return nullptr;
    return Msg<id, id>(objc::AsId(objc::CachedClass<"NSURL">()), Sel<"URLWithString:">(), WorkspaceString(uri.get()));
}

BOOL SetDesktopImageURL(id, SEL, id url, id, id, id* error) {
    const GRef<GSettings> settings = WorkspaceBackground();
    // A nil URL becomes empty text, so one test below covers both. When the schema is missing too,
    // ENOTSUP wins over EINVAL.
    const std::string text = url != nullptr ? WorkspaceText(Msg<id>(url, Sel<"absoluteString">())) : "";
    if (!settings || text.empty()) {
        if (error != nullptr) *error = workspace::PosixError(settings ? EINVAL : ENOTSUP, text);
        return NO;
    }
    const bool set = g_settings_set_string(settings.get(), "picture-uri", text.c_str()) != FALSE;
    // GSettings hands writes to its backend asynchronously; this waits for them, so that a program
    // which exits soon afterwards does not lose the change. A FALSE from the set call means the
    // key is not writable, hence EPERM.
    g_settings_sync();
    if (!set && error != nullptr) *error = workspace::PosixError(EPERM, text);
    return set ? YES : NO;
}

}  // namespace

namespace workspace {

// Reads up to the first zero byte, so text with one inside is cut there.
id StringOf(const std::string& text) {
    return Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(), text.c_str());
}

// Takes the errno value as it is, positive, unlike the tag of PerformFileOperation: ENOENT gives
// code 2 with the system's message for it. SetDesktopImageURL passes a URL's text as the path, so
// NSFilePath is not always a plain path.
id PosixError(int code, const std::string& path) {
    const id info = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    Msg<void, id, id>(info, Sel<"setObject:forKey:">(), StringOf(path), StringOf("NSFilePath"));
    Msg<void, id, id>(info, Sel<"setObject:forKey:">(), StringOf(std::strerror(code)), StringOf("NSLocalizedDescription"));
    return Msg<id, id, NSInteger, id>(objc::AsId(objc::CachedClass<"NSError">()), Sel<"errorWithDomain:code:userInfo:">(),
                                      StringOf("NSPOSIXErrorDomain"), NSInteger{code}, info);
}

void PostWorkspaceNotification(id workspace, const char* name, id userInfo) {
    const id center = workspace != nullptr ? Msg<id>(workspace, Sel<"notificationCenter">()) : nullptr;
    if (center == nullptr) return;
    // The workspace centre's local post delivers in this process at once;
    // its ordinary post goes through gdnc and arrives later, if at all.
    if (Msg<BOOL, SEL>(center, Sel<"respondsToSelector:">(), Sel<"_postLocal:userInfo:">()) != NO) {
        // This path has no argument for the object, while the ordinary post below names the
        // workspace as its sender.
        Msg<void, id, id>(center, Sel<"_postLocal:userInfo:">(), WorkspaceString(name), userInfo);
    } else {
        Msg<void, id, id, id>(center, Sel<"postNotificationName:object:userInfo:">(), WorkspaceString(name), workspace,
                              userInfo);
    }
}

}  // namespace workspace

namespace completions {

// Installs the methods above on NSWorkspace. It changes nothing when the class is not loaded or
// FirstToComplete turns it down.
void WorkspaceFiles() {
    const Class workspace = objc::CachedClass<"NSWorkspace">();
    if (workspace == nullptr || !FirstToComplete(workspace, "hostbindWorkspaceFiles")) return;
    ReplaceGuarded<&PerformFileOperation>(workspace, Sel<"performFileOperation:source:destination:files:tag:">());
    // The operation is a template argument, so each list method gets a function of its own with
    // the plain signature a method needs.
    ReplaceGuarded<&OperateOnURLs<&files::DuplicateItem>>(workspace, Sel<"duplicateURLs:completionHandler:">());
    ReplaceGuarded<&OperateOnURLs<&files::RecycleItem>>(workspace, Sel<"recycleURLs:completionHandler:">());
    ReplaceGuarded<&ConformsTo>(workspace, Sel<"type:conformsToType:">());
    ReplaceGuarded<&LocalizedDescription>(workspace, Sel<"localizedDescriptionForType:">());
    ReplaceGuarded<&PreferredExtension>(workspace, Sel<"preferredFilenameExtensionForType:">());
    ReplaceGuarded<&ExtensionValid>(workspace, Sel<"filenameExtension:isValidForType:">());
    ReplaceGuarded<&TypeOfFile>(workspace, Sel<"typeOfFile:error:">());
    // The one result kept here, because GetInfoForFile calls through to the library; the other
    // functions of this file installed here answer on their own.
    originalGetInfo = ReplaceGuarded<&GetInfoForFile>(workspace, Sel<"getInfoForFile:application:type:">());
    workspace::CompleteIcons(workspace);
    ReplaceGuarded<&DesktopImageURL>(workspace, Sel<"desktopImageURLForScreen:">());
    ReplaceGuarded<&SetDesktopImageURL>(workspace, Sel<"setDesktopImageURL:forScreen:options:error:">());
}

}  // namespace completions

}  // namespace platform::gnustep::gui

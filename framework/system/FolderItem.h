// File references: a FolderItem names a file or folder by its absolute path,
// whether or not something exists there. The path forms (native, shell, URL),
// existence and kind tests, parents and children, deletion, dates, the Mac
// type and creator codes and the user's special folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/Date.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class MemoryBlock;

// How a path text is written. Native and Absolute are the same here: an
// absolute POSIX path (a relative one is taken from the current folder).
enum class PathKind : int {
    Absolute = 0,  // POSIX path
    Shell = 1,     // POSIX path as a shell word: backslash escapes and quotes
    URL = 2,       // "file://" URL, percent-encoded
    Native = 3,    // POSIX path
};

class FolderItem : public Object {
public:
    // The item at an absolute POSIX path (bytes, as the file system keeps
    // them); the path is normalised (no ".", "..", doubled or trailing "/").
    // A relative path is taken from the current working folder.
    explicit FolderItem(std::string nativePath);
    // The item named by a path text of the given kind. A text that is not a
    // path of that kind raises UnsupportedFormatException.
    FolderItem(const String& path, PathKind kind);

    // --- names and paths ---
    // The last path component; "/" for the root folder.
    String Name() const;
    // The absolute POSIX path ("/" for the root, no trailing "/" otherwise).
    String NativePath() const;
    String AbsolutePath() const { return NativePath(); }
    // The path as one shell word, with every character that a POSIX shell
    // treats specially escaped, so that it can be pasted into a command line.
    String ShellPath() const;
    // "file://" followed by the percent-encoded path; a folder's URL ends in "/".
    String URLPath() const;
    // The path as the file system takes it.
    const std::string& Path() const noexcept { return path_; }

    // --- state ---
    // True when something (a file, a folder, a link) is there.
    bool Exists() const;
    // True for a folder, or a link to one.
    bool Directory() const;
    // True when the item is a symbolic link (the platform's alias).
    bool Alias() const;
    // The size in bytes of a file (of a link's target); 0 for anything else.
    int64_t Length() const;
    bool IsReadable() const;
    bool IsWriteable() const;

    // --- dates: Nil when the item does not exist. The creation date is the
    // birth time where the file system records it, else the time of the last
    // change of the item's status ---
    Ref<Date> CreationDate() const;
    Ref<Date> ModificationDate() const;
    // Sets the modification time; False (LastErrorCode set) when it cannot.
    bool SetModificationDate(const Ref<Date>& date);

    // --- Mac type and creator: four-character codes kept as extended
    // attributes ("user.mac.type", "user.mac.creator"). Empty where the
    // file system keeps none; setting is silently dropped where it cannot
    // keep them. Setting the empty text removes the code ---
    String MacType() const;
    void SetMacType(const String& code);
    String MacCreator() const;
    void SetMacCreator(const String& code);

    // --- relations ---
    // The folder that holds the item; Nil for the root folder.
    Ref<FolderItem> Parent() const;
    // The item of that name inside this folder, a symbolic link resolved to
    // its target (a broken link gives the link itself). Nil when the name
    // cannot name an item ("", ".", "..", a name with "/" or a zero byte).
    Ref<FolderItem> Child(const String& name) const;
    // The same, without resolving a link.
    Ref<FolderItem> TrueChild(const String& name) const;
    // The number of items in a folder (0 for anything else) and the item at a
    // 1-based index in name order (Nil outside 1..Count). Item resolves links,
    // TrueItem does not.
    int64_t Count() const;
    Ref<FolderItem> Item(int64_t index) const;
    Ref<FolderItem> TrueItem(int64_t index) const;

    // --- changes: False when the change failed; LastErrorCode() then holds
    // the system's error number (0 after success) ---
    // Removes a file, a link or an empty folder.
    bool Delete();
    // Makes the folder; True when it exists afterwards.
    bool CreateAsFolder();
    // Also the reason why a text stream's Open, Create or Append answered Nil.
    int LastErrorCode() const noexcept { return lastError_; }

    // --- volumes: the mounted file systems, the root folder's first ---
    static int64_t VolumeCount();
    static Ref<FolderItem> Volume(int64_t index);
    // The volume number of the file system that holds the item: -100 for the
    // root's, -101 for the next volume and so on; 0 when the item does not exist.
    int MacVRefNum() const;

    // --- the Carbon file-system reference (80 bytes) of the item itself,
    // made by "Carbon.framework"'s FSPathMakeRef, found by name; Nil when
    // nothing is there or the framework is missing. CreateFromMacFSRef gives
    // the item such a reference names (FSRefMakePath); Nil for a Nil block,
    // a block of another size, or a reference that names nothing ---
    Ref<MemoryBlock> MacFSRef() const;
    static Ref<FolderItem> CreateFromMacFSRef(const Ref<MemoryBlock>& ref);

private:
    // Their Open, Create and Append leave the reason for a Nil answer here.
    friend class TextInputStream;
    friend class TextOutputStream;

    std::string path_;
    int lastError_ = 0;
};

// The item named by a path text of the given kind, Nil when the text is not
// such a path (a URL of another scheme or host, a malformed escape).
Ref<FolderItem> GetFolderItem(const String& path, PathKind kind = PathKind::Native);

// The user's special folders. Each is Nil when it cannot be found or made.
namespace SpecialFolder {
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (made when missing).
Ref<FolderItem> Preferences();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (made when missing).
Ref<FolderItem> ApplicationData();
// $TMPDIR when it names a folder, else /tmp.
Ref<FolderItem> Temporary();
// $HOME, else the password database's home folder.
Ref<FolderItem> UserHome();
// The current working folder.
Ref<FolderItem> CurrentWorkingDirectory();
}  // namespace SpecialFolder

}  // namespace framework

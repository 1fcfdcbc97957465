// NSWorkspace's file systems and volumes through GIO. gnustep-gui 0.29
// reads mount tables of its own and unmounts by running commands; here:
//
// - getFileSystemInfoForPath: names the file system that holds the path
//   (GIO's mount entry: its type, "ext4", "tmpfs"…), writable when it is
//   not mounted read-only, unmountable and removable as GIO's volume
//   monitor sees the mount (a system mount, such as "/", is neither). The
//   description is "network" for a remote file system, "removable" for a
//   removable one, else "local".
// - unmountAndEjectDeviceAtPath: and unmountAndEjectDeviceAtURL:error: take
//   the root of a mount that GIO shows as a volume and eject it when its
//   drive can be ejected, else unmount it. Any failure (not a volume's
//   root, busy, not allowed) answers NO with the POSIX error, and nothing
//   is unmounted.
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/GioSupport.h"
#include "platform/gnustep/gui/WorkspaceSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

namespace {

using gio::GErrorRef;
using gio::GRef;
using gio::GText;
using objc::Sel;

std::string VolumeText(id string) { return string != nullptr ? objc::StringToUTF8(string) : std::string(); }

// The path with links and dots resolved; "" when it does not exist.
std::string VolumeRealPath(const std::string& path) {
    if (path.empty()) return {};
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The volume mount that GIO shows for the file, or none (system mounts).
GRef<GMount> VolumeMountOf(const std::string& path) {
    const GRef<GFile> file(g_file_new_for_path(path.c_str()));
    return GRef<GMount>(g_file_find_enclosing_mount(file.get(), nullptr, nullptr));
}

BOOL FileSystemInfo(id, SEL, id given, BOOL* removable, BOOL* writable, BOOL* unmountable, id* description, id* type) {
    const std::string path = VolumeRealPath(VolumeText(given));
    if (path.empty()) return NO;
    struct statvfs system {};
    if (::statvfs(path.c_str(), &system) != 0) return NO;
    GUnixMountEntry* entry = g_unix_mount_for(path.c_str(), nullptr);
    const std::string fsType = entry != nullptr ? g_unix_mount_get_fs_type(entry) : "";
    if (entry != nullptr) g_unix_mount_free(entry);
    const GRef<GMount> mount = VolumeMountOf(path);
    bool isRemovable = false;
    if (mount) {
        const GRef<GDrive> drive(g_mount_get_drive(mount.get()));
        isRemovable = g_mount_can_eject(mount.get()) || (drive && g_drive_is_removable(drive.get()));
    }
    const GRef<GFile> file(g_file_new_for_path(path.c_str()));
    const GRef<GFileInfo> info(
        g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE, nullptr, nullptr));
    const bool remote = info && g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE);
    if (removable != nullptr) *removable = isRemovable ? YES : NO;
    if (writable != nullptr) *writable = (system.f_flag & ST_RDONLY) == 0 ? YES : NO;
    if (unmountable != nullptr) *unmountable = mount && g_mount_can_unmount(mount.get()) ? YES : NO;
    if (description != nullptr) {
        *description = workspace::StringOf(remote ? "network" : (isRemovable ? "removable" : "local"));
    }
    if (type != nullptr) *type = workspace::StringOf(fsType);
    return YES;
}

// One asynchronous GIO unmount or eject, run to its end on a context of
// its own (the caller's thread may run no GLib loop).
struct VolumeOperation {
    GMainContext* context = nullptr;
    bool done = false;
    bool succeeded = false;
    int failure = 0;
};

template <gboolean (*Finish)(GMount*, GAsyncResult*, GError**)>
void VolumeFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* operation = static_cast<VolumeOperation*>(data);
    GError* failure = nullptr;
    operation->succeeded = Finish(G_MOUNT(source), result, &failure) != FALSE;
    const GErrorRef error(failure);
    if (!operation->succeeded) operation->failure = gio::ErrnoOf(error.get());
    operation->done = true;
    g_main_context_wakeup(operation->context);
}

int UnmountVolume(const std::string& given) {
    const std::string path = VolumeRealPath(given);
    if (path.empty()) return given.empty() ? EINVAL : ENOENT;
    const GRef<GMount> mount = VolumeMountOf(path);
    if (!mount) return EINVAL;  // no volume: a system mount or no mount
    const GRef<GFile> root(g_mount_get_root(mount.get()));
    const GText rootPath(g_file_get_path(root.get()));
    if (!rootPath || VolumeRealPath(rootPath.get()) != path) return EINVAL;  // inside a volume, not its root
    const bool eject = g_mount_can_eject(mount.get());
    if (!eject && !g_mount_can_unmount(mount.get())) return EPERM;
    VolumeOperation operation;
    operation.context = g_main_context_new();
    g_main_context_push_thread_default(operation.context);
    if (eject) {
        g_mount_eject_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                                     &VolumeFinished<&g_mount_eject_with_operation_finish>, &operation);
    } else {
        g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                                       &VolumeFinished<&g_mount_unmount_with_operation_finish>, &operation);
    }
    while (!operation.done) g_main_context_iteration(operation.context, TRUE);
    g_main_context_pop_thread_default(operation.context);
    g_main_context_unref(operation.context);
    return operation.succeeded ? 0 : (operation.failure != 0 ? operation.failure : EIO);
}

BOOL UnmountAtPath(id, SEL, id path) { return UnmountVolume(VolumeText(path)) == 0 ? YES : NO; }

BOOL UnmountAtURL(id, SEL, id url, id* error) {
    const bool local = url != nullptr && Msg<BOOL>(url, Sel<"isFileURL">()) != NO;
    const std::string path = local ? VolumeText(Msg<id>(url, Sel<"path">())) : "";
    const int failure = local ? UnmountVolume(path) : EINVAL;
    if (failure != 0 && error != nullptr) *error = workspace::PosixError(failure, path);
    return failure == 0 ? YES : NO;
}

}  // namespace

namespace completions {

void WorkspaceVolumes() {
    const Class workspace = objc::CachedClass<"NSWorkspace">();
    if (workspace == nullptr || !FirstToComplete(workspace, "hostbindWorkspaceVolumes")) return;
    ReplaceGuarded<&FileSystemInfo>(
        workspace, Sel<"getFileSystemInfoForPath:isRemovable:isWritable:isUnmountable:description:type:">());
    ReplaceGuarded<&UnmountAtPath>(workspace, Sel<"unmountAndEjectDeviceAtPath:">());
    ReplaceGuarded<&UnmountAtURL>(workspace, Sel<"unmountAndEjectDeviceAtURL:error:">());
}

}  // namespace completions

}  // namespace platform::gnustep::gui

// Owning references for GLib's and GIO's values, and GIO's errors as POSIX
// ones, shared by the workspace completions.
#pragma once

#include <gio/gio.h>

#include <cerrno>
#include <memory>

namespace platform::gnustep::gui::gio {

struct GFreeDeleter {
    void operator()(void* pointer) const noexcept { g_free(pointer); }
};
// A text that GLib allocated.
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GObjectDeleter {
    void operator()(void* object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorRef = std::unique_ptr<GError, GErrorDeleter>;

// The errno that stands for a GIO or spawn error (EIO when none fits).
inline int ErrnoOf(const GError* error) {
    if (error == nullptr) return EIO;
    if (error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
            case G_SPAWN_ERROR_NOENT: return ENOENT;
            case G_SPAWN_ERROR_ACCES: return EACCES;
            case G_SPAWN_ERROR_PERM: return EPERM;
            case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
            case G_SPAWN_ERROR_NOMEM: return ENOMEM;
            default: return EIO;
        }
    }
    if (error->domain != G_IO_ERROR) return EIO;
    switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: return ENOENT;
        case G_IO_ERROR_EXISTS: return EEXIST;
        case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
        case G_IO_ERROR_BUSY: return EBUSY;
        case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
        case G_IO_ERROR_NOT_MOUNTED: return EINVAL;
        case G_IO_ERROR_INVALID_ARGUMENT: return EINVAL;
        case G_IO_ERROR_TIMED_OUT: return ETIMEDOUT;
        case G_IO_ERROR_CANCELLED: return ECANCELED;
        case G_IO_ERROR_FAILED_HANDLED: return ECANCELED;
        default: return EIO;
    }
}

}  // namespace platform::gnustep::gui::gio

#include "platform/gnustep/SymbolStrings.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/UnexportedConstants.h"

namespace platform::gnustep {

namespace {

// Copies memory of this process through the kernel: an unmapped address
// fails instead of faulting. Where process_vm_readv is not allowed, a
// write into a pipe does the same check.
bool ReadMemory(const void* address, void* out, size_t size) {
    iovec local{out, size};
    iovec remote{const_cast<void*>(address), size};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const bool ok = ::write(fds[1], address, size) == static_cast<ssize_t>(size) &&
                    ::read(fds[0], out, size) == static_cast<ssize_t>(size);
    ::close(fds[0]);
    ::close(fds[1]);
    return ok;
}

// The classes the runtime knows; a pointer that is none of them is no
// object's class.
class KnownClasses {
public:
    bool IsStringClass(Class candidate) {
        std::lock_guard lock(mutex_);
        if (!classes_.contains(candidate)) {
            Refresh();
            if (!classes_.contains(candidate)) return false;
        }
        static const Class string = objc_getClass("NSString");
        for (Class c = candidate; c != nullptr; c = class_getSuperclass(c)) {
            if (c == string) return true;
        }
        return false;
    }

private:
    void Refresh() {
        const int count = objc_getClassList(nullptr, 0);
        if (count <= 0) return;
        std::vector<Class> all(static_cast<size_t>(count));
        const int filled = objc_getClassList(all.data(), count);
        classes_.clear();
        classes_.insert(all.begin(), all.begin() + std::min(filled, count));
    }

    std::mutex mutex_;
    std::unordered_set<Class> classes_;
};

KnownClasses& Classes() {
    static framework::Immortal<KnownClasses> classes;
    return classes.Get();
}

bool IsPointerObject(void* address) {
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    return ::dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) != 0 && symbol != nullptr &&
           info.dli_saddr == address && ELF64_ST_TYPE(symbol->st_info) == STT_OBJECT &&
           symbol->st_size == sizeof(void*);
}

// A data symbol that the program refers to lives in the program as a copy
// (a copy relocation), where dladdr may name another symbol at the same
// address (__bss_start). The copy has the size of the library's definition:
// the address must be what the name resolves to, and a library must define
// the name as a pointer-sized object.
bool IsProgramCopyOfPointerObject(void* address, const std::string& name) {
    if (name.empty() || ::dlsym(RTLD_DEFAULT, name.c_str()) != address) return false;
    struct Search {
        const std::string* name;
        bool found;
    } search{&name, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (object->dlpi_name == nullptr || object->dlpi_name[0] == '\0') return 0;
            void* handle = ::dlopen(object->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
            if (handle == nullptr) return 0;
            void* original = ::dlsym(handle, s->name->c_str());
            ::dlclose(handle);
            if (original != nullptr && IsPointerObject(original)) s->found = true;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

}  // namespace

id StringHeldBySymbol(void* symbolAddress, const std::string& name) {
    if (symbolAddress == nullptr) return nullptr;
    if (!IsUnexportedConstantName(name) && !IsPointerObject(symbolAddress) &&
        !IsProgramCopyOfPointerObject(symbolAddress, name)) {
        return nullptr;
    }
    void* object = nullptr;
    if (!ReadMemory(symbolAddress, &object, sizeof object) || object == nullptr) return nullptr;
    Class isa = nullptr;
    if (!ReadMemory(object, &isa, sizeof isa) || isa == nullptr) return nullptr;
    return Classes().IsStringClass(isa) ? static_cast<id>(object) : nullptr;
}

}  // namespace platform::gnustep

// The directory-service classes "ODSession" and "ODNode", made at run time
// when the registry first opens this library. A node answers from the
// name-service switch's user and group databases.
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/opendirectory/NodeConfiguration.h"

#define HOSTBIND_EXPORT extern "C" __attribute__((visibility("default")))

// Foundation's user-info keys (GNUstep's texts differ from their names).
extern "C" {
extern id NSLocalizedDescriptionKey;
extern id NSUnderlyingErrorKey;
}

namespace platform::opendirectory {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Send;
using objc::Sel;

constexpr const char* kDomain = "com.apple.OpenDirectory";
constexpr NSInteger kNodeNameNotFound = 2000;
constexpr NSInteger kNodeTypeUnavailable = 2001;
constexpr NSInteger kConnectionFailed = 2100;

// What tests make the classes answer instead of the machine's nodes.
enum class Answer { Normal = 0, NoDefaultSession = 1, NilWithoutError = 2, GivenError = 3 };

class State {
public:
    std::string ConfigurationPath() {
        std::lock_guard lock(mutex_);
        return path_;
    }
    void SetConfigurationPath(const char* path) {
        std::lock_guard lock(mutex_);
        path_ = path != nullptr ? path : "/etc/nsswitch.conf";
    }
    Answer CurrentAnswer(id* error) {
        std::lock_guard lock(mutex_);
        if (error != nullptr) *error = error_.Get();
        return answer_;
    }
    void SetAnswer(Answer answer, id error) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
        error_ = objc::StrongId::Retain(error);
    }
    // The node name of a node object made here.
    void SetNodeName(id node, std::string name) {
        std::lock_guard lock(mutex_);
        nodes_[node] = std::move(name);
    }
    std::string NodeName(id node) {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(node);
        return it == nodes_.end() ? std::string() : it->second;
    }
    void Forget(id node) {
        std::lock_guard lock(mutex_);
        nodes_.erase(node);
    }

private:
    std::mutex mutex_;
    std::string path_ = "/etc/nsswitch.conf";
    Answer answer_ = Answer::Normal;
    objc::StrongId error_;
    std::map<id, std::string> nodes_;
};

State& Shared() {
    static framework::Immortal<State> state;
    return state.Get();
}

// An autoreleased error of the directory domain; the POSIX error, when
// there is one, lies underneath.
id MakeError(NSInteger code, int posixError) {
    const char* text = code == kNodeNameNotFound      ? "Node name wasn't found."
                       : code == kNodeTypeUnavailable ? "Unable to open node type requested."
                                                      : "Connection failed to the directory server.";
    id info = Send<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    Send<void(id, id)>(info, Sel<"setObject:forKey:">(), objc::MakeString(text).Get(),
                       NSLocalizedDescriptionKey);
    if (posixError != 0) {
        id underlying = Send<id(id, NSInteger, id)>(objc::AsId(objc::CachedClass<"NSError">()),
                                                    Sel<"errorWithDomain:code:userInfo:">(),
                                                    objc::MakeString("NSPOSIXErrorDomain").Get(),
                                                    static_cast<NSInteger>(posixError), nullptr);
        Send<void(id, id)>(info, Sel<"setObject:forKey:">(), underlying, NSUnderlyingErrorKey);
    }
    return Send<id(id, NSInteger, id)>(objc::AsId(objc::CachedClass<"NSError">()),
                                       Sel<"errorWithDomain:code:userInfo:">(), objc::MakeString(kDomain).Get(),
                                       code, info);
}

// Hands an error back through an error slot, which may be null.
id Fail(id* slot, id error) {
    if (slot != nullptr) *slot = error;
    return nullptr;
}

// The test answer for a call that takes an error slot: true when it
// decided the call (nil, with or without the given error).
bool TestAnswered(id* slot) {
    id error = nullptr;
    switch (Shared().CurrentAnswer(&error)) {
        case Answer::NilWithoutError: return true;
        case Answer::GivenError: Fail(slot, error); return true;
        default: return false;
    }
}

// An autoreleased array of the names.
id NameArray(const std::vector<std::string>& names) {
    id array = Send<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const std::string& name : names) {
        Send<void(id)>(array, Sel<"addObject:">(), objc::MakeString(name).Get());
    }
    return array;
}

Class NodeClass();

id NewNode(const std::string& name) {
    id node = Send<id>(Send<id>(objc::AsId(NodeClass()), Sel<"alloc">()), Sel<"init">());
    if (node == nullptr) return nullptr;
    Shared().SetNodeName(node, name);
    return Send<id>(node, Sel<"autorelease">());
}

// +[ODSession defaultSession]: one session for the process.
id DefaultSession(id cls, SEL) {
    if (Shared().CurrentAnswer(nullptr) == Answer::NoDefaultSession) return nullptr;
    static id session = Send<id>(Send<id>(cls, Sel<"alloc">()), Sel<"init">());
    return session;
}

id SessionNodeNames(id, SEL, id* error) {
    if (TestAnswered(error)) return nullptr;
    const NodeConfiguration configuration = ReadNodeConfiguration(Shared().ConfigurationPath());
    if (configuration.readError != 0) return Fail(error, MakeError(kConnectionFailed, configuration.readError));
    return NameArray(NodeNames(configuration));
}

id NodeWithName(id, SEL, id session, id name, id* error) {
    if (TestAnswered(error)) return nullptr;
    if (session == nullptr || name == nullptr) return Fail(error, MakeError(kNodeNameNotFound, 0));
    const std::string text = objc::StringToUTF8(name);
    const NodeConfiguration configuration = ReadNodeConfiguration(Shared().ConfigurationPath());
    switch (OpenByName(configuration, text)) {
        case OpenResult::Opened: return NewNode(text);
        case OpenResult::SourceUnavailable: return Fail(error, MakeError(kConnectionFailed, 0));
        case OpenResult::NotFound: break;
    }
    return Fail(error, MakeError(kNodeNameNotFound, 0));
}

// The platform's node types are 32-bit (ODNodeType).
id NodeWithType(id, SEL, id session, uint32_t type, id* error) {
    if (TestAnswered(error)) return nullptr;
    const auto node = NodeOfType(type);
    if (session == nullptr || !node) return Fail(error, MakeError(kNodeTypeUnavailable, 0));
    return NewNode(*node);
}

id NodeSubnodeNames(id self, SEL, id* error) {
    if (TestAnswered(error)) return nullptr;
    const std::string name = Shared().NodeName(self);
    if (name != kSearchNode && name != kContactsNode) return NameArray({});
    const NodeConfiguration configuration = ReadNodeConfiguration(Shared().ConfigurationPath());
    if (configuration.readError != 0) return Fail(error, MakeError(kConnectionFailed, configuration.readError));
    return NameArray(SubnodeNames(configuration, name));
}

id NodeName(id self, SEL) {
    const std::string name = Shared().NodeName(self);
    return Send<id>(objc::MakeString(name).Detach(), Sel<"autorelease">());
}

void (*nsobjectDealloc)(id, SEL) = nullptr;

void NodeDealloc(id self, SEL cmd) {
    Shared().Forget(self);
    nsobjectDealloc(self, cmd);
}

Class MakeClass(const char* name, void (*add)(objc::ClassBuilder&)) {
    if (Class existing = objc_getClass(name)) return existing;
    objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), name);
    add(builder);
    Class made = builder.Register();
    return made != nullptr ? made : objc_getClass(name);
}

Class SessionClass() {
    static const Class cls = MakeClass("ODSession", [](objc::ClassBuilder& builder) {
        builder.AddMethod<&SessionNodeNames>(Sel<"nodeNamesAndReturnError:">());
    });
    return cls;
}

Class NodeClass() {
    static const Class cls = MakeClass("ODNode", [](objc::ClassBuilder& builder) {
        builder.AddMethod<&NodeSubnodeNames>(Sel<"subnodeNamesAndReturnError:">());
        builder.AddMethod<&NodeName>(Sel<"nodeName">());
        builder.AddMethod<&NodeDealloc>(Sel<"dealloc">());
    });
    return cls;
}

void Start() {
    nsobjectDealloc = reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)()>(
        class_getMethodImplementation(objc::CachedClass<"NSObject">(), Sel<"dealloc">())));
    const Class session = SessionClass();
    const Class node = NodeClass();
    objc::AddMethod<&DefaultSession>(object_getClass(objc::AsId(session)), Sel<"defaultSession">());
    objc::AddMethod<&NodeWithName>(object_getClass(objc::AsId(node)), Sel<"nodeWithSession:name:error:">());
    objc::AddMethod<&NodeWithType>(object_getClass(objc::AsId(node)), Sel<"nodeWithSession:type:error:">());
}

}  // namespace

}  // namespace platform::opendirectory

// Called by the framework registry when it first opens this library (more
// than one copy of the registry may call it).
HOSTBIND_EXPORT void hostbind_framework_start() {
    static std::once_flag once;
    std::call_once(once, [] { platform::opendirectory::Start(); });
}

// Test-only: the configuration file read in place of /etc/nsswitch.conf
// (null: that file again).
HOSTBIND_EXPORT void hostbind_opendirectory_set_configuration_path(const char* path) {
    platform::opendirectory::Shared().SetConfigurationPath(path);
}

// Test-only: 0 the machine's answers; 1 no default session; 2 every call
// that takes an error slot answers nil without an error; 3 they answer nil
// and hand back `error`.
HOSTBIND_EXPORT void hostbind_opendirectory_set_answer(int answer, id error) {
    using platform::opendirectory::Answer;
    const Answer chosen = answer >= 0 && answer <= 3 ? static_cast<Answer>(answer) : Answer::Normal;
    platform::opendirectory::Shared().SetAnswer(chosen, error);
}

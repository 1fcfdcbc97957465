/*
 * Reaches directory nodes by name or type and lists node names through messages to the service's
 * classes. SendChecked turns an error the platform hands back into an exception, and NamesOf makes
 * Strings of the arrays. DefaultSession comes first: it loads the framework that the node class
 * needs, and both node makers refuse a Nil session.
 */
#include "cocoa/system/OpenDirectory.h"

#include <limits>

#include "bridge/LibraryExceptions.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/FrameworkLoading.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

namespace {

// Sends a message whose last argument is an error slot; an error handed
// back is raised.
template <class R, class... A>
R SendChecked(platform::objc::Receiver receiver, SEL selector, A... args) {
    ::id error = nullptr;
    const R answer = Send<R(A..., ::id*)>(receiver, selector, args..., &error);
    if (error != nullptr) throw NSException(error);
    return answer;
}

std::vector<String> NamesOf(::id array) {
    if (array == nullptr) return {};
    return CoreFoundation::CFArray(CoreFoundation::CFTypeRef{array}, false).StringValues();
}

}  // namespace

Ref<ODSession> ODSession::DefaultSession() {
    // Comes before the class lookup, since the run-time class exists only once the framework is
    // loaded.
    RequireFramework("OpenDirectory");
    return SendWrapped<ODSession, ::id>(platform::objc::ClassNamed("ODSession"), Sel<"defaultSession">());
}

std::vector<String> ODSession::NodeNames() {
    // The array is autoreleased, so its names are copied out before the pool drains.
    return platform::objc::WithPoolIfNone(
        [&] { return NamesOf(SendChecked<::id>(id(), Sel<"nodeNamesAndReturnError:">())); });
}

Ref<ODNode> ODNode::CreateFromSessionAndName(const Ref<ODSession>& session, const String& name) {
    const Class cls = platform::objc::ClassNamed("ODNode");
    const ::id sessionObject = Required(session);
    return platform::objc::WithPoolIfNone([&] {
        const ::id node =
            SendChecked<::id>(cls, Sel<"nodeWithSession:name:error:">(), sessionObject, Text(name).Get());
        // Ownership is false: the class method's answer is not ours to release.
        return framework::New<ODNode>(node, false);
    });
}

Ref<ODNode> ODNode::CreateFromSessionAndType(const Ref<ODSession>& session, int64_t nodeType) {
    const Class cls = platform::objc::ClassNamed("ODNode");
    const ::id sessionObject = Required(session);
    // Beyond 32 bits the platform would see another type: ask for type 0,
    // which no node has.
    const bool fits = nodeType >= 0 && nodeType <= std::numeric_limits<uint32_t>::max();
    // For example 4294967297 would be cut to 1, a different type; it is sent as 0 instead, like
    // -1.
    const uint32_t type = fits ? static_cast<uint32_t>(nodeType) : 0;
    return platform::objc::WithPoolIfNone([&] {
        const ::id node = SendChecked<::id>(cls, Sel<"nodeWithSession:type:error:">(), sessionObject, type);
        return framework::New<ODNode>(node, false);
    });
}

std::vector<String> ODNode::SubnodeNames() {
    return platform::objc::WithPoolIfNone(
        [&] { return NamesOf(SendChecked<::id>(id(), Sel<"subnodeNamesAndReturnError:">())); });
}

namespace {
// The wrappers are registered by this constant's initialiser, during static initialisation.
const bool kOpenDirectoryRegistered = RegisterWrapper<ODSession>("ODSession") && RegisterWrapper<ODNode>("ODNode");
}  // namespace

}  // namespace Cocoa

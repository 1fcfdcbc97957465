// Wrappers of the directory service: the default session, the nodes it
// reaches, and their subnodes. The service's framework is loaded on first
// use; its errors are raised as Cocoa::NSException.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class ODSession : public NSObject {
public:
    // The factory's form; sessions come from DefaultSession.
    ODSession(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // Loads the framework (MacOSError 100002 when it cannot be found). A
    // wrapper always, of nil when there is no default session.
    static framework::Ref<ODSession> DefaultSession();

    // The names of the nodes the session reaches; empty for a nil answer.
    virtual std::vector<framework::String> NodeNames();
};

class ODNode : public NSObject {
public:
    ODNode(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // A Nil session raises NilObjectException; a platform error is raised;
    // otherwise a wrapper, of nil when the platform answers nil alone.
    static framework::Ref<ODNode> CreateFromSessionAndName(const framework::Ref<ODSession>& session,
                                                           const framework::String& name);
    // Node types are the platform's codes (32-bit there); a value outside
    // that range is no node type.
    static framework::Ref<ODNode> CreateFromSessionAndType(const framework::Ref<ODSession>& session, int64_t nodeType);

    virtual std::vector<framework::String> SubnodeNames();
};

}  // namespace Cocoa

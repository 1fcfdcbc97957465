/*
 * Asks the kernel over generic netlink which wireless network one interface is on, and gives its
 * SSID or nullopt. The query sends a single request, then pumps the socket; libnl hands each
 * incoming message to a callback, and the callbacks report back through one shared record on the
 * caller's stack. A failed step and an interface without an SSID look the same to the caller.
 */
#include "platform/tools/SystemFacts.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <memory>

namespace platform::tools {

namespace {

struct SocketDeleter {
    void operator()(nl_sock* socket) const noexcept { nl_socket_free(socket); }
};
struct MessageDeleter {
    void operator()(nl_msg* message) const noexcept { nlmsg_free(message); }
};

// Written by the callbacks, read by the receive loop; done ends the loop whether or not an SSID
// came.
struct Exchange {
    std::optional<std::string> ssid;
    bool done = false;
};

// Called by libnl from C: nothing may escape.
int OnInterface(nl_msg* message, void* context) noexcept {
    auto& exchange = *static_cast<Exchange*>(context);
    // Indexed by attribute number up to and including the maximum, hence the extra slot; absent
    // attributes stay null.
    nlattr* attributes[NL80211_ATTR_MAX + 1] = {};
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
    if (nla_parse(attributes, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr) < 0)
        return NL_SKIP;
    // The kernel reports the SSID of an interface only while it is associated.
    if (const nlattr* ssid = attributes[NL80211_ATTR_SSID]) {
        try {
            // The length is passed because an SSID has no terminator and may hold zero bytes.
            exchange.ssid.emplace(static_cast<const char*>(nla_data(ssid)), static_cast<std::size_t>(nla_len(ssid)));
        } catch (...) {
            exchange.ssid.reset();
        }
    }
    // Moves on to the next message without setting done, since the acknowledgement is still to
    // come.
    return NL_SKIP;
}

int OnFinished(nl_msg*, void* context) noexcept {
    static_cast<Exchange*>(context)->done = true;
    return NL_STOP;
}

// A refusal by the kernel also ends the wait, leaving ssid empty.
int OnError(sockaddr_nl*, nlmsgerr*, void* context) noexcept {
    static_cast<Exchange*>(context)->done = true;
    return NL_STOP;
}

}  // namespace

std::optional<std::string> CurrentSSIDThroughNl80211(const std::string& interfaceName) {
    const unsigned index = ::if_nametoindex(interfaceName.c_str());
    if (index == 0) return std::nullopt;
    const std::unique_ptr<nl_sock, SocketDeleter> socket(nl_socket_alloc());
    if (!socket || genl_connect(socket.get()) < 0) return std::nullopt;
    // The kernel answers at once; the limit only keeps a lost answer from
    // holding up the profile.
    const timeval limit{1, 0};
    ::setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Family numbers are assigned at run time. This lookup waits on the socket too, so the time
    // limit must already be set.
    const int family = genl_ctrl_resolve(socket.get(), "nl80211");
    if (family < 0) return std::nullopt;

    const std::unique_ptr<nl_msg, MessageDeleter> message(nlmsg_alloc());
    if (!message ||
        !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, 0, NL80211_CMD_GET_INTERFACE, 0) ||
        nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, index) < 0)
        return std::nullopt;

    Exchange exchange;
    nl_socket_modify_cb(socket.get(), NL_CB_VALID, NL_CB_CUSTOM, OnInterface, &exchange);
    nl_socket_modify_cb(socket.get(), NL_CB_FINISH, NL_CB_CUSTOM, OnFinished, &exchange);
    nl_socket_modify_cb(socket.get(), NL_CB_ACK, NL_CB_CUSTOM, OnFinished, &exchange);
    nl_socket_modify_err_cb(socket.get(), NL_CB_CUSTOM, OnError, &exchange);
    if (nl_send_auto(socket.get(), message.get()) < 0) return std::nullopt;
    // The data and the acknowledgement may arrive in separate receives, so one call may not be
    // enough.
    while (!exchange.done)
        if (nl_recvmsgs_default(socket.get()) < 0) return std::nullopt;
    return exchange.ssid;
}

}  // namespace platform::tools

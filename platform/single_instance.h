// The single-instance guard: the first launch becomes the running instance;
// a later launch hands its working directory and arguments to it and ends
// with status 0 while the application is being built.
//
// The protocol (names, payloads, search, time-out) is written once here and
// in platform/single_instance/; a backend supplies three OS objects behind
// the seams at the end of this header: the mark of a running instance, the
// receiver of hand-offs and the sending of one hand-off.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/handoff.h"

namespace platform {

using SecondInstanceCallback =
    std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

// The guard as the builder's plug-in; its set-up runs inside app_build.
Plugin single_instance_plugin(SecondInstanceCallback callback);

// The names of the guard's objects, made from the application identifier.
struct InstanceNames {
    std::string mutex;   // the running-instance mark
    std::string klass;   // the receiver's class
    std::string window;  // the receiver's name
};
inline constexpr std::string_view INSTANCE_MUTEX_SUFFIX = "-sim";
inline constexpr std::string_view INSTANCE_CLASS_SUFFIX = "-sic";
inline constexpr std::string_view INSTANCE_WINDOW_SUFFIX = "-siw";
InstanceNames instance_names(std::string_view identifier);

// The later launch's search for the receiver and its send.
inline constexpr int INSTANCE_WINDOW_SEARCH_ATTEMPTS = 40;
inline constexpr std::chrono::milliseconds INSTANCE_WINDOW_SEARCH_INTERVAL{25};
inline constexpr std::chrono::milliseconds HANDOFF_SEND_TIMEOUT{10000};

// The guard's two warnings (the diagnostic-event facility has no receiver in
// this program, so they are dropped).
inline constexpr std::string_view INSTANCE_WINDOW_NOT_FOUND =
    "instance mutex found but the target window was not found within 1000 ms";
inline constexpr std::string_view HANDOFF_NOT_FORWARDED =
    "could not forward the arguments to the running instance within 10000 ms: error {}";

// A later launch's exchange with the running instance: the search for its
// receiver, then one message of kind HANDOFF_KIND_NUL_LIST with the payload,
// waiting at most the time-out for the answer. The error is one of the two
// warnings above.
Status handoff_send(const InstanceNames& names, std::span<const std::uint8_t> payload,
                    std::chrono::milliseconds timeout);

// The receiver's handling of one message: decodes it and, for a known kind,
// calls the callback before it returns. The answer to the sender (always 1).
// UI thread.
std::uintptr_t handoff_receive(const SecondInstanceCallback& callback, AppHandle& app, std::uint64_t kind,
                               const std::uint8_t* data, std::size_t size);

}  // namespace platform

namespace platform::native {

// ---- the guard's OS objects ------------------------------------------------

// Backend-defined objects; dropping the last reference releases the object
// (the mark is given up, the receiver destroyed).
struct InstanceMark;
struct InstanceReceiver;
struct InstancePeer;  // a receiver found by a later launch

struct InstanceMarkResult {
    std::shared_ptr<InstanceMark> mark;  // null when none was made or it exists
    bool already_exists = false;        // another process holds the mark
};
// Makes the running-instance mark under the name, owned by this process.
// Main thread.
InstanceMarkResult instance_mark_create(const std::string& name);

// Called on the UI thread for every message the receiver gets; its answer
// goes back to the sender.
using InstanceMessageHandler = std::function<std::uintptr_t(std::uint64_t kind, const std::uint8_t* data,
                                                            std::size_t size)>;
// Creates the receiver under the class and window names. UI thread.
Result<std::shared_ptr<InstanceReceiver>> instance_receiver_create(const std::string& klass,
                                                                   const std::string& window,
                                                                   InstanceMessageHandler on_message);

// Looks once for another process's receiver by class and window name.
std::shared_ptr<InstancePeer> instance_receiver_find(const std::string& klass, const std::string& window);
// Lets the peer's process bring a window to the front.
void instance_allow_foreground(InstancePeer& peer);
// Sends one message and waits until the peer's handler has answered, at most
// the time-out. The error carries the system error code.
Status instance_send(InstancePeer& peer, std::uint64_t kind, std::span<const std::uint8_t> payload,
                     std::chrono::milliseconds timeout);
// The pause between two looks (on the backend's clock).
void instance_pause(std::chrono::milliseconds duration);

}  // namespace platform::native

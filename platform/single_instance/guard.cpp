// The single-instance guard's set-up: the first instance makes the mark and
// the receiver; a later launch looks for the receiver, hands its working
// directory and arguments over and ends the process with status 0.
#include <fmt/format.h>

#include "platform/process.h"
#include "platform/single_instance.h"

namespace platform {

namespace {

constexpr std::string_view PLUGIN_NAME = "single-instance";

// The first instance's objects, kept in the application's resource table.
// Released in this order: the mark is given up, then the receiver destroyed
// (which drops the callback record it holds).
struct GuardState {
    std::shared_ptr<native::InstanceMark> mark;
    std::shared_ptr<native::InstanceReceiver> receiver;
    ~GuardState() {
        mark.reset();
        receiver.reset();
    }
};

// The entry of the guard state in the resource table, registered in the
// state store.
struct GuardEntry {
    ResourceId id;
};

// The framework's diagnostic events have no receiver in this program: the
// guard's warnings are dropped.
void warn(std::string_view) {}

void become_first_instance(AppHandle& app, const InstanceNames& names, std::shared_ptr<native::InstanceMark> mark,
                           const SecondInstanceCallback& callback) {
    auto state = std::make_shared<GuardState>();
    state->mark = std::move(mark);
    // The callback record: a clone of the application handle and the callback.
    auto on_message = [app = app_handle_clone(app), callback](std::uint64_t kind, const std::uint8_t* data,
                                                               std::size_t size) mutable {
        return handoff_receive(callback, app, kind, data, size);
    };
    // A receiver that cannot be made leaves the first instance running; later
    // launches then find none.
    if (auto receiver = native::instance_receiver_create(names.klass, names.window, std::move(on_message)))
        state->receiver = std::move(*receiver);
    auto id = resource_add(app, state);
    state_manage(app, std::make_shared<GuardEntry>(GuardEntry{id}));
}

[[noreturn]] void hand_off(AppHandle& app, const InstanceNames& names) {
    auto dir = current_dir();
    auto payload = handoff_encode(dir ? *dir : std::string(), process_args());
    if (auto sent = handoff_send(names, payload, HANDOFF_SEND_TIMEOUT); !sent) warn(sent.error().text);
    app_cleanup_before_exit(app);
    process_exit(0);
}

}  // namespace

InstanceNames instance_names(std::string_view identifier) {
    std::string id(identifier);
    return {id + std::string(INSTANCE_MUTEX_SUFFIX), id + std::string(INSTANCE_CLASS_SUFFIX),
            id + std::string(INSTANCE_WINDOW_SUFFIX)};
}

std::uintptr_t handoff_receive(const SecondInstanceCallback& callback, AppHandle& app, std::uint64_t kind,
                               const std::uint8_t* data, std::size_t size) {
    auto handoff = handoff_decode(kind, data, size);
    if (handoff && callback) callback(app, std::move(handoff->args), std::move(handoff->working_dir));
    return 1;
}

Status handoff_send(const InstanceNames& names, std::span<const std::uint8_t> payload,
                    std::chrono::milliseconds timeout) {
    std::shared_ptr<native::InstancePeer> peer;
    // The pause also follows the last failed look.
    for (int look = 0; look < INSTANCE_WINDOW_SEARCH_ATTEMPTS && !peer; ++look) {
        peer = native::instance_receiver_find(names.klass, names.window);
        if (!peer) native::instance_pause(INSTANCE_WINDOW_SEARCH_INTERVAL);
    }
    if (!peer) return fail(std::string(INSTANCE_WINDOW_NOT_FOUND));
    native::instance_allow_foreground(*peer);
    if (auto sent = native::instance_send(*peer, HANDOFF_KIND_NUL_LIST, payload, timeout); !sent)
        return fail(fmt::format(fmt::runtime(HANDOFF_NOT_FORWARDED), sent.error().text));
    return ok();
}

Plugin single_instance_plugin(SecondInstanceCallback callback) {
    Plugin p;
    p.name = std::string(PLUGIN_NAME);
    p.init = [callback = std::move(callback)](AppHandle& app) -> Status {
        auto names = instance_names(app_context(app).config.identifier);
        auto made = native::instance_mark_create(names.mutex);
        if (made.already_exists) hand_off(app, names);
        // Any other outcome, a mark that could not be made included, makes
        // this process the first instance.
        become_first_instance(app, names, std::move(made.mark), callback);
        return ok();
    };
    return p;
}

}  // namespace platform

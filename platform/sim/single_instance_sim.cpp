// The single-instance guard's objects on the sim: a table of marks by name,
// a table of receivers by class and window name, and a send that runs the
// receiver's handler on its process's UI thread and waits for the answer.
#include <future>

#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/sim/launch.h"
#include "platform/sim/single_instance_sim.h"
#include "platform/sim/world.h"

namespace platform::native {

// Holds only the name; the mark's table entry points at this object without owning it, and its
// destructor gives the name up only while that entry still points here, so a name the process-end
// hook already released, or that a later mark now holds, is left alone and logged once.
struct InstanceMark {
    std::string name;
    ~InstanceMark();
};

// The key joins class and window name; owner is the creating process's record, which instance_send
// uses to post the handler onto that process's loop; never_answers is taken from the one-shot
// fault when the receiver is created.
struct InstanceReceiver {
    std::string key;
    InstanceMessageHandler handler;
    std::shared_ptr<platform::detail::ProcessRecord> owner;
    bool never_answers = false;
    ~InstanceReceiver();
};

// Only a weak reference, so a found peer never keeps its receiver alive; once the receiver is
// destroyed, every send through the peer fails with RECEIVER_GONE.
struct InstancePeer {
    std::weak_ptr<InstanceReceiver> receiver;
};

}  // namespace platform::native

namespace platform::sim {

namespace {

// System error codes of the failed send, as the OS reports them.
constexpr std::string_view SEND_TIMED_OUT = "1460";
constexpr std::string_view RECEIVER_GONE = "1400";

// One table for every sim process, guarded by mutex: marks point at live marks without owning
// them, receivers are weak, and the fail flags and never_answers last for one use each through
// take; waiting counts senders inside instance_send's wait, foreground counts grants, and released
// logs given-up names in order.
struct Machine {
    std::mutex mutex;
    std::map<std::string, native::InstanceMark*> marks;
    std::map<std::string, std::weak_ptr<native::InstanceReceiver>> receivers;
    bool fail_mark = false;
    bool fail_receiver = false;
    bool never_answers = false;
    int waiting = 0;
    int foreground = 0;
    std::vector<std::string> released;
};

Machine& machine() {
    static Machine m;
    return m;
}

// For class "App" and window "main" the key is "App\nmain"; the receiver's destructor logs the
// part after the first newline, "main".
std::string receiver_key(const std::string& klass, const std::string& window) { return klass + '\n' + window; }

// Moves the sim clock by the whole amount at once, so a time-out or pause costs sim time without
// real waiting.
void add_clock(std::chrono::milliseconds d) {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    w.clock += d;
}

// Throws the process's end when it is being killed.
void unwind_if_killed() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    // The throw unwinds the caller's stack, so guards such as instance_send's Done still run.
    if (w.kill_requested) throw platform::detail::ProcessEnded{w.kill_code};
}

// Returns the flag's old value and clears it: true once, then false, which makes each fault hit
// exactly one call.
bool take(bool& flag) { return std::exchange(flag, false); }

}  // namespace

void fail_instance_mark() {
    std::lock_guard lock(machine().mutex);
    machine().fail_mark = true;
}

void fail_instance_receiver() {
    std::lock_guard lock(machine().mutex);
    machine().fail_receiver = true;
}

void instance_never_answers() {
    std::lock_guard lock(machine().mutex);
    machine().never_answers = true;
}

// Held marks, live receivers and the waiting count are untouched; only the faults, the grant count
// and the release log start over.
void instance_faults_clear() {
    auto& m = machine();
    std::lock_guard lock(m.mutex);
    m.fail_mark = m.fail_receiver = m.never_answers = false;
    m.foreground = 0;
    m.released.clear();
}

std::vector<std::string> instance_releases() {
    std::lock_guard lock(machine().mutex);
    return machine().released;
}

bool instance_mark_held(const std::string& name) {
    std::lock_guard lock(machine().mutex);
    return machine().marks.contains(name);
}

// An entry whose receiver is gone counts as absent.
bool instance_receiver_exists(const std::string& klass, const std::string& window) {
    auto& m = machine();
    std::lock_guard lock(m.mutex);
    auto it = m.receivers.find(receiver_key(klass, window));
    return it != m.receivers.end() && !it->second.expired();
}

int handoffs_waiting() {
    std::lock_guard lock(machine().mutex);
    return machine().waiting;
}

int foreground_grants() {
    std::lock_guard lock(machine().mutex);
    return machine().foreground;
}

}  // namespace platform::sim

namespace platform::native {

using sim::machine;
using namespace std::chrono_literals;

InstanceMark::~InstanceMark() {
    std::lock_guard lock(machine().mutex);
    // Comparing with this keeps a later mark of the same name in the table.
    if (auto it = machine().marks.find(name); it != machine().marks.end() && it->second == this) {
        machine().marks.erase(it);
        machine().released.push_back(name);
    }
}

InstanceReceiver::~InstanceReceiver() {
    std::lock_guard lock(machine().mutex);
    // While the destructor runs, the last owner is gone, so this receiver's own entry has expired;
    // a newer receiver that took the same key leaves a live entry, which this check keeps.
    if (auto it = machine().receivers.find(key); it != machine().receivers.end() && it->second.expired()) {
        machine().receivers.erase(it);
        machine().released.push_back(key.substr(key.find('\n') + 1));
    }
}

// Three outcomes: an empty result when the one-shot fault fires, a null mark with true when the
// name is already held, or the new mark with false.
InstanceMarkResult instance_mark_create(const std::string& name) {
    auto& m = machine();
    std::shared_ptr<InstanceMark> mark;
    {
        std::lock_guard lock(m.mutex);
        if (sim::take(m.fail_mark)) return {};
        if (m.marks.contains(name)) return {nullptr, true};
        mark = std::make_shared<InstanceMark>();
        mark->name = name;
        m.marks.emplace(name, mark.get());
    }
    // The process's end gives the mark up, whoever still holds the object.
    platform::detail::at_process_end([weak = std::weak_ptr<InstanceMark>(mark), name] {
        // The hook holds the mark only weakly; if its holder already destroyed it, the destructor
        // did the release and nothing is left to do here.
        if (auto held = weak.lock()) {
            std::lock_guard lock(machine().mutex);
            if (auto it = machine().marks.find(name); it != machine().marks.end() && it->second == held.get()) {
                machine().marks.erase(it);
                machine().released.push_back(name);
            }
        }
    });
    return {std::move(mark), false};
}

// The object is built before the lock is taken; on the fault it is dropped unregistered, and
// otherwise it replaces any entry for the same class and window, so the latest receiver is the one
// found.
Result<std::shared_ptr<InstanceReceiver>> instance_receiver_create(const std::string& klass, const std::string& window,
                                                                   InstanceMessageHandler on_message) {
    auto& m = machine();
    auto receiver = std::make_shared<InstanceReceiver>();
    receiver->key = sim::receiver_key(klass, window);
    receiver->handler = std::move(on_message);
    receiver->owner = platform::detail::process_record_current();
    std::lock_guard lock(m.mutex);
    if (sim::take(m.fail_receiver)) return fail("the receiver could not be created");
    receiver->never_answers = sim::take(m.never_answers);
    m.receivers[receiver->key] = receiver;
    return receiver;
}

// Null when no live receiver has the key; otherwise the peer copies the weak reference.
std::shared_ptr<InstancePeer> instance_receiver_find(const std::string& klass, const std::string& window) {
    auto& m = machine();
    std::lock_guard lock(m.mutex);
    auto it = m.receivers.find(sim::receiver_key(klass, window));
    if (it == m.receivers.end() || it->second.expired()) return nullptr;
    return std::make_shared<InstancePeer>(InstancePeer{it->second});
}

// Only counts the grant; the peer is not looked at.
void instance_allow_foreground(InstancePeer&) {
    std::lock_guard lock(machine().mutex);
    ++machine().foreground;
}

Status instance_send(InstancePeer& peer, std::uint64_t kind, std::span<const std::uint8_t> payload,
                     std::chrono::milliseconds timeout) {
    auto receiver = peer.receiver.lock();
    if (!receiver) return fail(std::string(sim::RECEIVER_GONE));
    // A receiver that never answers gets no message; the sim clock moves by the full time-out and
    // the time-out code returns at once.
    if (receiver->never_answers) {
        sim::add_clock(timeout);
        return fail(std::string(sim::SEND_TIMED_OUT));
    }
    // The posted task owns the promise; if that task is destroyed without running, the promise
    // breaks and future.get throws, which the end of this function maps to RECEIVER_GONE.
    auto answer = std::make_shared<std::promise<std::uintptr_t>>();
    auto future = answer->get_future();
    // The caller's span is copied because the handler runs later on the receiver's thread.
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    bool posted;
    {
        // The receiver's process's loop takes the message.
        auto mine = platform::detail::process_record_current();
        // post targets the current process record, so the receiver's owner is entered for the post
        // and the sender's record is entered again right after.
        platform::detail::process_record_enter(receiver->owner);
        posted = sim::detail::post([answer = std::move(answer), receiver, kind, bytes = std::move(bytes)] {
            // An empty payload reaches the handler as a null pointer with size 0.
            answer->set_value(receiver->handler(kind, bytes.empty() ? nullptr : bytes.data(), bytes.size()));
        });
        platform::detail::process_record_enter(std::move(mine));
    }
    // A refused post means the receiver's loop no longer takes messages.
    if (!posted) return fail(std::string(sim::RECEIVER_GONE));
    {
        std::lock_guard lock(machine().mutex);
        // Counted only after the post succeeded; Done undoes it on every exit, including the throw
        // from unwind_if_killed.
        ++machine().waiting;
    }
    struct Done {
        ~Done() {
            std::lock_guard lock(machine().mutex);
            --machine().waiting;
        }
    } done;
    // Real time bounds the wait too, so a receiver whose loop never turns
    // ends it like a time-out; the sim's clock then moves by the time-out.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms so a kill of the sending process unwinds within one poll; with a 1000 ms
    // time-out the loop gives up after about 1000 ms of real time and then moves the sim clock by
    // 1000 ms.
    while (future.wait_for(5ms) != std::future_status::ready) {
        sim::unwind_if_killed();
        if (std::chrono::steady_clock::now() >= deadline) {
            sim::add_clock(timeout);
            return fail(std::string(sim::SEND_TIMED_OUT));
        }
    }
    try {
        (void)future.get();
    } catch (const std::future_error&) {  // the receiver's process ended first
        return fail(std::string(sim::RECEIVER_GONE));
    }
    return ok();
}

// No real sleep: a pending kill throws first, otherwise the sim clock moves by duration.
void instance_pause(std::chrono::milliseconds duration) {
    sim::unwind_if_killed();
    sim::add_clock(duration);
}

}  // namespace platform::native

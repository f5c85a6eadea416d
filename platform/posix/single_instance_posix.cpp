// The single-instance guard's objects on a POSIX desktop. The mark is an
// advisory lock on a file named by the mark's name, which the kernel drops
// when its process ends however it ends; the receiver is a local socket
// named by the window name. Both live in the user's runtime folder
// ($XDG_RUNTIME_DIR), or else in a private folder of the user's own.
//
// A hand-off is one message on a fresh connection: the kind (64 bits), the
// payload's length and the activation token's length (32 bits each, in the
// host's order: both ends run on this machine), the payload, the token. The
// receiver answers with the handler's result (64 bits) once the handler has
// run on the UI thread. Only a peer of the same user is heard, and lengths
// are bounded; anything else closes the connection with no effect.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/native.h"
#include "platform/posix/private_folder.h"
#include "platform/posix/single_instance_posix.h"
#include "platform/single_instance.h"

namespace platform::native {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t MAX_PAYLOAD = 1u << 20;   // 1 MiB of working directory and arguments
constexpr std::uint32_t MAX_TOKEN = 1024;
constexpr auto READ_LIMIT = 2000ms;               // for a peer to deliver its message
constexpr std::string_view FALLBACK_FOLDER = "single-instance-{}";
constexpr std::string_view NAME_TOO_LONG = "the socket path {} is too long";
constexpr std::string_view RECEIVER_RUNNING = "another receiver listens on {}";
constexpr std::array<const char*, 2> TOKEN_VARIABLES = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};

struct Header {
    std::uint64_t kind;
    std::uint32_t payload_length;
    std::uint32_t token_length;
};

std::string errno_text(int e) { return std::generic_category().message(e); }

Result<std::string> instance_folder() {
    return posix::private_runtime_folder(fmt::format(fmt::runtime(FALLBACK_FOLDER), ::geteuid()));
}

Result<sockaddr_un> socket_address(const std::string& window) {
    auto folder = instance_folder();
    if (!folder) return std::unexpected(folder.error());
    std::string path = *folder + "/" + window;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return fail(fmt::format(fmt::runtime(NAME_TOO_LONG), path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Waits until the descriptor is ready for the events or the deadline passes;
// a set stop flag ends the wait early too.
bool wait_ready(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* stop = nullptr) {
    for (;;) {
        if (stop && stop->load()) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, stop ? 50 : left)));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Moves exactly size bytes, or reports the errno (ETIMEDOUT at the deadline).
int transfer(int fd, std::uint8_t* data, std::size_t size, bool write, Clock::time_point deadline,
             const std::atomic<bool>* stop = nullptr) {
    while (size > 0) {
        ssize_t n = write ? ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return ECONNRESET;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        if (!wait_ready(fd, write ? POLLOUT : POLLIN, deadline, stop)) return ETIMEDOUT;
    }
    return 0;
}

bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

Fd connect_to(const sockaddr_un& addr) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) return Fd();
    // The receiver must be this user's too.
    if (!same_user(fd.get())) return Fd();
    return fd;
}

}  // namespace

struct InstanceMark {
    Fd fd;
};

struct InstancePeer {
    Fd fd;
    std::string token;
};

// What the receiver's thread shares with the tasks it posts to the UI
// thread; once the receiver is gone, a message still queued is dropped.
struct ReceiverShared {
    InstanceMessageHandler handler;
    std::atomic<bool> alive{true};
};

struct InstanceReceiver {
    Fd listener;
    std::string path;
    std::atomic<bool> stop{false};
    std::shared_ptr<ReceiverShared> shared;
    std::thread thread;

    ~InstanceReceiver() {
        stop.store(true);
        shared->alive.store(false);
        ::shutdown(listener.get(), SHUT_RDWR);
        if (thread.joinable()) thread.join();
        ::unlink(path.c_str());
    }

    void serve();
    void handle(Fd connection);
};

void InstanceReceiver::serve() {
    while (!stop.load()) {
        if (!wait_ready(listener.get(), POLLIN, Clock::now() + 1h, &stop)) continue;
        Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) handle(std::move(connection));
    }
}

void InstanceReceiver::handle(Fd connection) {
    if (!same_user(connection.get())) return;
    auto deadline = Clock::now() + READ_LIMIT;
    Header header{};
    if (transfer(connection.get(), reinterpret_cast<std::uint8_t*>(&header), sizeof(header), false, deadline, &stop))
        return;
    if (header.payload_length > MAX_PAYLOAD || header.token_length > MAX_TOKEN) return;
    std::vector<std::uint8_t> payload(header.payload_length), token(header.token_length);
    if (transfer(connection.get(), payload.data(), payload.size(), false, deadline, &stop)) return;
    if (transfer(connection.get(), token.data(), token.size(), false, deadline, &stop)) return;

    auto answer = std::make_shared<std::promise<std::uint64_t>>();
    auto future = answer->get_future();
    bool posted = loop_post([shared = shared, answer, kind = header.kind, payload = std::move(payload),
                             token = std::string(token.begin(), token.end())] {
        if (!shared->alive.load()) return;  // the receiver is gone: no answer
        if (!token.empty()) instance_activation(token);
        answer->set_value(shared->handler(kind, payload.empty() ? nullptr : payload.data(), payload.size()));
    });
    if (!posted) return;
    // The sender bounds its own wait; this one ends when the receiver stops.
    while (future.wait_for(50ms) != std::future_status::ready)
        if (stop.load()) return;
    std::uint64_t result = 0;
    try {
        result = future.get();
    } catch (const std::future_error&) {
        return;
    }
    (void)transfer(connection.get(), reinterpret_cast<std::uint8_t*>(&result), sizeof(result), true,
                   Clock::now() + READ_LIMIT, &stop);
}

InstanceMarkResult instance_mark_create(const std::string& name) {
    auto folder = instance_folder();
    if (!folder) return {};
    std::string path = *folder + "/" + name;
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {nullptr, true};
        return {};
    }
    auto mark = std::make_shared<InstanceMark>();
    mark->fd = std::move(fd);
    return {std::move(mark), false};
}

Result<std::shared_ptr<InstanceReceiver>> instance_receiver_create(const std::string&, const std::string& window,
                                                                   InstanceMessageHandler on_message) {
    auto addr = socket_address(window);
    if (!addr) return std::unexpected(addr.error());
    // A socket left by an instance that ended is removed; a live one is not
    // taken over.
    if (connect_to(*addr)) return fail(fmt::format(fmt::runtime(RECEIVER_RUNNING), addr->sun_path));
    ::unlink(addr->sun_path);
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return fail(errno_text(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0)
        return fail(errno_text(errno));
    if (::listen(listener.get(), 16) != 0) {
        int e = errno;
        ::unlink(addr->sun_path);
        return fail(errno_text(e));
    }
    auto receiver = std::make_shared<InstanceReceiver>();
    receiver->listener = std::move(listener);
    receiver->path = addr->sun_path;
    receiver->shared = std::make_shared<ReceiverShared>();
    receiver->shared->handler = std::move(on_message);
    receiver->thread = std::thread([r = receiver.get()] { r->serve(); });
    return receiver;
}

std::shared_ptr<InstancePeer> instance_receiver_find(const std::string&, const std::string& window) {
    auto addr = socket_address(window);
    if (!addr) return nullptr;
    Fd fd = connect_to(*addr);
    if (!fd) return nullptr;
    auto peer = std::make_shared<InstancePeer>();
    peer->fd = std::move(fd);
    return peer;
}

void instance_allow_foreground(InstancePeer& peer) {
    // The desktop's activation token or startup-notification id of this
    // launch lets the running instance take the focus in its place.
    for (const char* variable : TOKEN_VARIABLES)
        if (const char* value = std::getenv(variable); value && *value) {
            peer.token = value;
            if (peer.token.size() > MAX_TOKEN) peer.token.clear();
            return;
        }
}

Status instance_send(InstancePeer& peer, std::uint64_t kind, std::span<const std::uint8_t> payload,
                     std::chrono::milliseconds timeout) {
    if (payload.size() > MAX_PAYLOAD) return fail(std::to_string(EMSGSIZE));
    auto deadline = Clock::now() + timeout;
    Header header{kind, static_cast<std::uint32_t>(payload.size()), static_cast<std::uint32_t>(peer.token.size())};
    std::vector<std::uint8_t> message(sizeof(header));
    std::memcpy(message.data(), &header, sizeof(header));
    message.insert(message.end(), payload.begin(), payload.end());
    message.insert(message.end(), peer.token.begin(), peer.token.end());
    if (int e = transfer(peer.fd.get(), message.data(), message.size(), true, deadline)) return fail(std::to_string(e));
    std::uint64_t answer = 0;
    if (int e = transfer(peer.fd.get(), reinterpret_cast<std::uint8_t*>(&answer), sizeof(answer), false, deadline))
        return fail(std::to_string(e));
    return ok();
}

void instance_pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace platform::native

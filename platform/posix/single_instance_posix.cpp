// The single-instance guard's objects on a POSIX desktop. The mark is an
// advisory lock on a file named by the mark's name, which the kernel drops
// when its process ends however it ends; the receiver is a local socket
// named by the window name, in the folder of the mark.
//
// The folder is settled by the first launch of the session: the user's
// runtime folder ($XDG_RUNTIME_DIR) when it is a private folder at that
// moment, else a private folder of the user's own in the temporary folder.
// The desktop's services may make the runtime folder later, so a launch that
// takes its mark in the runtime folder then looks at the other folder's
// mark: held there, it is the running instance's, and this launch is a later
// one. A later launch looks for the receiver in both folders.
//
// A hand-off is one message on a fresh connection: the kind (64 bits), the
// payload's length and the activation token's length (32 bits each, in the
// host's order: both ends run on this machine), the payload, the token. The
// receiver answers with the handler's result (64 bits) once the handler has
// run on the UI thread. Only a peer of the same user is heard, and lengths
// are bounded; anything else closes the connection with no effect.
//
// The receiver's thread serves every connection at once: each peer has a
// short bound of its own to deliver its message, and the handler's answer
// comes back from the UI thread without the thread waiting for it, so peers
// that send nothing, or a UI thread that does not answer, hold up no other
// launch. A later launch connects without blocking: a receiver whose queue
// is full counts as not found for that look.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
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
constexpr auto READ_LIMIT = 2000ms;               // for a peer to deliver its message, or take the answer
constexpr auto CONNECT_LIMIT = 25ms;              // for a connection the system completes later
constexpr auto PATH_LOCK_LIMIT = 200ms;           // for another process to let go of a socket file
constexpr std::size_t MAX_CONNECTIONS = 32;       // served at once; the oldest makes room for a new one
constexpr int LISTEN_BACKLOG = SOMAXCONN;
constexpr std::string_view FALLBACK_FOLDER = "single-instance-{}";
constexpr std::string_view PATH_LOCK_SUFFIX = ".lock";
constexpr std::string_view NAME_TOO_LONG = "the socket path {} is too long";
constexpr std::string_view RECEIVER_RUNNING = "another receiver listens on {}";
constexpr std::string_view NO_FOLDER = "no private folder for the single-instance objects";
constexpr std::array<const char*, 2> TOKEN_VARIABLES = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};

struct Header {
    std::uint64_t kind;
    std::uint32_t payload_length;
    std::uint32_t token_length;
};

std::string errno_text(int e) { return std::generic_category().message(e); }

std::string fallback_name() { return fmt::format(fmt::runtime(FALLBACK_FOLDER), ::geteuid()); }

// The fallback folder as it is now; made only when asked.
std::optional<std::string> fallback_folder(bool make) {
    auto folder = posix::private_temporary_folder(fallback_name(), make);
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

// The folders a later launch looks in, the runtime folder first.
std::vector<std::string> search_folders() {
    std::vector<std::string> folders;
    if (auto runtime = posix::user_runtime_folder()) folders.push_back(std::move(*runtime));
    if (auto fallback = fallback_folder(false)) folders.push_back(std::move(*fallback));
    return folders;
}

Result<sockaddr_un> socket_address(const std::string& folder, const std::string& window) {
    std::string path = folder + "/" + window;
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

int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits until the descriptor is ready for the events or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        int left = milliseconds_until(deadline);
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, left);
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Moves exactly size bytes, or reports the errno (ETIMEDOUT at the deadline).
int transfer(int fd, std::uint8_t* data, std::size_t size, bool write, Clock::time_point deadline) {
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
        if (!wait_ready(fd, write ? POLLOUT : POLLIN, deadline)) return ETIMEDOUT;
    }
    return 0;
}

bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// A connection to a live receiver of this user, made without blocking: a
// receiver whose queue of connections is full gives none.
Fd connect_to(const sockaddr_un& addr) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return Fd();
        if (!wait_ready(fd.get(), POLLOUT, Clock::now() + CONNECT_LIMIT)) return Fd();
        int error = 0;
        socklen_t len = sizeof(error);
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return Fd();
    }
    // The receiver must be this user's too.
    if (!same_user(fd.get())) return Fd();
    return fd;
}

// Whether another open file holds the lock of the file; the file is not
// made.
bool lock_held(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Held while a socket file is replaced or removed, so that a receiver that
// goes never removes the file of the one that took its place. A holder that
// does not let go within PATH_LOCK_LIMIT is not waited for.
class PathLock {
public:
    explicit PathLock(const std::string& socket_path)
        : fd_(::open((socket_path + std::string(PATH_LOCK_SUFFIX)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600)) {
        if (!fd_) return;
        auto deadline = Clock::now() + PATH_LOCK_LIMIT;
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) return;
            std::this_thread::sleep_for(2ms);
        }
    }

private:
    Fd fd_;  // closing it lets go of the lock
};

}  // namespace

struct InstanceMark {
    Fd fd;
    std::string folder;
};

namespace {

// The mark this process made last, while it lives: its folder is the
// receiver's, and under it the receiver takes the socket's name over.
std::mutex marks_mutex;
std::weak_ptr<InstanceMark> live_mark;

// Takes the mark's lock in the folder.
InstanceMarkResult take_mark(const std::string& folder, const std::string& name) {
    Fd fd(::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {nullptr, true};
        return {};
    }
    auto mark = std::make_shared<InstanceMark>();
    mark->fd = std::move(fd);
    mark->folder = folder;
    return {std::move(mark), false};
}

}  // namespace

struct InstancePeer {
    Fd fd;
    std::string token;
};

// What the receiver's thread shares with the tasks it posts to the UI
// thread; once the receiver is gone, a message still queued is dropped.
struct ReceiverShared {
    InstanceMessageHandler handler;
    std::atomic<bool> alive{true};
    // A byte on the pipe wakes the receiver's thread; both ends live as long
    // as this record, so a late answer never writes into a closed pipe.
    Fd wake_read, wake_write;
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> answers;  // connection, handler's result

    void wake() {
        const char byte = 1;
        while (::write(wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    void answer(std::uint64_t connection, std::uint64_t result) {
        {
            std::lock_guard lock(mutex);
            answers.emplace_back(connection, result);
        }
        wake();
    }
};

namespace {

// One peer's connection on the receiver's thread.
struct Connection {
    enum class Stage { Reading, Waiting, Writing };
    Fd fd;
    std::uint64_t id = 0;
    Stage stage = Stage::Reading;
    Clock::time_point deadline;
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(sizeof(Header));  // the message, or the answer
    std::size_t done = 0;  // bytes of data moved
    bool header_read = false;
    bool closed = false;
};

}  // namespace

struct InstanceReceiver {
    Fd listener;
    std::string path;
    std::optional<FileId> socket_file;
    std::atomic<bool> stop{false};
    std::shared_ptr<ReceiverShared> shared;
    std::thread thread;

    ~InstanceReceiver() {
        stop.store(true);
        shared->alive.store(false);
        shared->wake();
        if (thread.joinable()) thread.join();
        // The socket file goes unless another receiver has taken its name.
        PathLock lock(path);
        if (socket_file && file_id(path) == socket_file) ::unlink(path.c_str());
    }

    void serve();
    void accept_all(std::vector<Connection>& connections, std::uint64_t& next_id);
    void take_answers(std::vector<Connection>& connections);
    void step(Connection& c);
    bool post(Connection& c);
};

void InstanceReceiver::serve() {
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    std::uint64_t next_id = 1;
    while (!stop.load()) {
        fds.assign({{shared->wake_read.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}});
        auto next = Clock::time_point::max();
        for (const auto& c : connections) {
            fds.push_back({c.fd.get(), static_cast<short>(c.stage == Connection::Stage::Writing ? POLLOUT : POLLIN), 0});
            next = std::min(next, c.deadline);
        }
        int timeout = next == Clock::time_point::max() ? -1 : milliseconds_until(next) + 1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (stop.load()) break;
        if (fds[0].revents) take_answers(connections);
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (fds[i + 2].revents && !connections[i].closed) step(connections[i]);
        auto now = Clock::now();
        for (auto& c : connections)
            if (now >= c.deadline) c.closed = true;
        std::erase_if(connections, [](const Connection& c) { return c.closed; });
        if (fds[1].revents) accept_all(connections, next_id);
    }
}

void InstanceReceiver::accept_all(std::vector<Connection>& connections, std::uint64_t& next_id) {
    for (;;) {
        Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors, the listener stays ready: a pause keeps
            // the thread from spinning.
            if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(10ms);
            return;
        }
        if (!same_user(fd.get())) continue;
        if (connections.size() >= MAX_CONNECTIONS) {
            // The oldest peer still sending its message, else the oldest.
            auto oldest = std::find_if(connections.begin(), connections.end(),
                                       [](const Connection& c) { return c.stage == Connection::Stage::Reading; });
            connections.erase(oldest == connections.end() ? connections.begin() : oldest);
        }
        Connection c;
        c.fd = std::move(fd);
        c.id = next_id++;
        c.deadline = Clock::now() + READ_LIMIT;
        connections.push_back(std::move(c));
    }
}

void InstanceReceiver::take_answers(std::vector<Connection>& connections) {
    char drain[64];
    while (::read(shared->wake_read.get(), drain, sizeof(drain)) > 0) {
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> answers;
    {
        std::lock_guard lock(shared->mutex);
        answers.swap(shared->answers);
    }
    for (auto [id, result] : answers) {
        auto c = std::find_if(connections.begin(), connections.end(), [id = id](const Connection& c) {
            return c.id == id && c.stage == Connection::Stage::Waiting && !c.closed;
        });
        if (c == connections.end()) continue;  // the peer has gone
        c->stage = Connection::Stage::Writing;
        c->data.resize(sizeof(result));
        std::memcpy(c->data.data(), &result, sizeof(result));
        c->done = 0;
        c->deadline = Clock::now() + READ_LIMIT;
        step(*c);
    }
}

// Moves what the connection's stage allows without waiting.
void InstanceReceiver::step(Connection& c) {
    for (;;) {
        if (c.stage == Connection::Stage::Waiting) {
            // The peer either hangs up or has sent more than its message.
            std::uint8_t byte;
            ssize_t n = ::recv(c.fd.get(), &byte, 1, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.closed = true;
            return;
        }
        bool write = c.stage == Connection::Stage::Writing;
        std::size_t left = c.data.size() - c.done;
        ssize_t n = write ? ::send(c.fd.get(), c.data.data() + c.done, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::recv(c.fd.get(), c.data.data() + c.done, left, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            c.closed = true;
            return;
        }
        c.done += static_cast<std::size_t>(n);
        if (c.done < c.data.size()) continue;
        if (write) {
            c.closed = true;  // answered
            return;
        }
        if (!c.header_read) {
            c.header_read = true;
            Header header{};
            std::memcpy(&header, c.data.data(), sizeof(header));
            if (header.payload_length > MAX_PAYLOAD || header.token_length > MAX_TOKEN) {
                c.closed = true;
                return;
            }
            c.data.resize(sizeof(header) + header.payload_length + header.token_length);
            if (c.done < c.data.size()) continue;
        }
        // The whole message: the handler runs on the UI thread, and the
        // sender bounds its own wait for the answer.
        if (!post(c)) {
            c.closed = true;
            return;
        }
        c.stage = Connection::Stage::Waiting;
        c.deadline = Clock::now() + HANDOFF_SEND_TIMEOUT;
        return;
    }
}

bool InstanceReceiver::post(Connection& c) {
    Header header{};
    std::memcpy(&header, c.data.data(), sizeof(header));
    auto payload_begin = c.data.begin() + sizeof(header);
    auto token_begin = payload_begin + header.payload_length;
    return loop_post([shared = shared, id = c.id, kind = header.kind,
                      payload = std::vector<std::uint8_t>(payload_begin, token_begin),
                      token = std::string(token_begin, c.data.end())] {
        if (!shared->alive.load()) return;  // the receiver is gone: no answer
        if (!token.empty()) instance_activation(token);
        shared->answer(id, shared->handler(kind, payload.empty() ? nullptr : payload.data(), payload.size()));
    });
}

InstanceMarkResult instance_mark_create(const std::string& name) {
    InstanceMarkResult made;
    if (auto runtime = posix::user_runtime_folder()) {
        made = take_mark(*runtime, name);
        // A running instance that settled on the fallback folder before the
        // runtime folder was made.
        if (!made.already_exists)
            if (auto fallback = fallback_folder(false); fallback && lock_held(*fallback + "/" + name))
                return {nullptr, true};
    } else if (auto fallback = fallback_folder(true)) {
        made = take_mark(*fallback, name);
    }
    if (made.mark) {
        std::lock_guard lock(marks_mutex);
        live_mark = made.mark;
    }
    return made;
}

Result<std::shared_ptr<InstanceReceiver>> instance_receiver_create(const std::string&, const std::string& window,
                                                                   InstanceMessageHandler on_message) {
    // The folder of this process's mark; without one, where a mark would go.
    std::optional<std::string> folder;
    {
        std::lock_guard lock(marks_mutex);
        if (auto mark = live_mark.lock()) folder = mark->folder;
    }
    bool marked = folder.has_value();
    if (!folder) folder = posix::user_runtime_folder();
    if (!folder) folder = fallback_folder(true);
    if (!folder) return fail(std::string(NO_FOLDER));
    auto addr = socket_address(*folder, window);
    if (!addr) return std::unexpected(addr.error());
    std::string path = addr->sun_path;
    PathLock path_lock(path);
    // A socket left by an instance that ended is replaced. A live one is
    // taken over only under the mark: its owner has given the mark up and is
    // ending.
    if (!marked && connect_to(*addr)) return fail(fmt::format(fmt::runtime(RECEIVER_RUNNING), path));
    ::unlink(path.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return fail(errno_text(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0)
        return fail(errno_text(errno));
    auto shared = std::make_shared<ReceiverShared>();
    int wake[2];
    if (::listen(listener.get(), LISTEN_BACKLOG) != 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        int e = errno;
        ::unlink(path.c_str());
        return fail(errno_text(e));
    }
    shared->wake_read = Fd(wake[0]);
    shared->wake_write = Fd(wake[1]);
    shared->handler = std::move(on_message);
    auto receiver = std::make_shared<InstanceReceiver>();
    receiver->listener = std::move(listener);
    receiver->path = path;
    receiver->socket_file = file_id(path);
    receiver->shared = std::move(shared);
    receiver->thread = std::thread([r = receiver.get()] { r->serve(); });
    return receiver;
}

std::shared_ptr<InstancePeer> instance_receiver_find(const std::string&, const std::string& window) {
    for (const auto& folder : search_folders()) {
        auto addr = socket_address(folder, window);
        if (!addr) continue;
        Fd fd = connect_to(*addr);
        if (!fd) continue;
        auto peer = std::make_shared<InstancePeer>();
        peer->fd = std::move(fd);
        return peer;
    }
    return nullptr;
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

// Test support for the update service: temporary folders, minisign key pairs
// and signatures made with the command-line tool, and a local HTTPS server
// with a certificate authority of its own. The tools are the build
// machine's: a Windows test program running under wine has them started by
// tests/updater/tool_host.py, which runs it, and gives them the build
// machine's names of its files.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <sodium.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace update_test {

namespace fs = std::filesystem;

// Sets or removes a variable of this process's environment; a value is
// UTF-8 text, which Windows keeps in UTF-16.
#ifdef _WIN32
inline void set_env_wide(const char* name, const std::u16string& value) {
    const std::u16string wide_name = platform::utf8_to_utf16(name);
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide_name.c_str()),
                            reinterpret_cast<const wchar_t*>(value.c_str()));
}
#endif
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    set_env_wide(name, platform::utf8_to_utf16(value));
#else
    ::setenv(name, value.c_str(), 1);
#endif
}
// Sets the variable to the text followed by something that is no text on
// this system: a byte that is no UTF-8, or on Windows a lone surrogate.
inline void set_env_not_text(const char* name, const std::string& text) {
#ifdef _WIN32
    set_env_wide(name, platform::utf8_to_utf16(text) + u"\xD800");
#else
    set_env(name, text + "\xff");
#endif
}
inline void unset_env(const char* name) {
#ifdef _WIN32
    const std::u16string wide_name = platform::utf8_to_utf16(name);
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide_name.c_str()), nullptr);
#else
    ::unsetenv(name);
#endif
}

// The separator of the paths the program makes.
inline const std::string PATH_SEPARATOR = fs::path("/").make_preferred().string();

// The variable that names the folder for temporary files.
#ifdef _WIN32
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMP";
#else
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMPDIR";
#endif

#ifdef _WIN32
// One request to the tool host (tests/updater/tool_host.py) and its answer.
inline nlohmann::json tool_host(nlohmann::json request) {
    const char* port = std::getenv("QUILLO_TOOL_HOST");
    const char* token = std::getenv("QUILLO_TOOL_HOST_TOKEN");
    if (!port || !token)
        throw std::runtime_error("run under tests/updater/tool_host.py, which starts the build machine's tools");
    request["token"] = token;
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("Winsock did not start");
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(std::stoi(port)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        throw std::runtime_error("cannot reach the tool host");
    }
    const std::string line = request.dump() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        int n = ::send(s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buf[4096];
    while (answer.find('\n') == std::string::npos) {
        int n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    closesocket(s);
    if (answer.find('\n') == std::string::npos) throw std::runtime_error("the tool host did not answer");
    auto reply = nlohmann::json::parse(answer);
    if (reply.contains("error")) throw std::runtime_error("the tool host: " + reply["error"].get<std::string>());
    return reply;
}

// The build machine's name of a file of this program: wine names the way.
inline std::string host_path(const fs::path& p) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    static const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unix_name) throw std::runtime_error("the build machine's file names are known under wine only");
    char* name = unix_name(fs::absolute(p).wstring().c_str());
    if (!name) throw std::runtime_error("no build machine name for " + p.string());
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}
#else
inline std::string host_path(const fs::path& p) { return p.string(); }
#endif

inline fs::path source_dir() {
    const char* s = std::getenv("QUILLO_SOURCE_DIR");
    return s ? fs::path(s) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("quillo-update-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
};

// Runs a shell command; throws when it fails.
inline std::string sh(const std::string& command) {
#ifdef _WIN32
    const auto done = tool_host({{"run", command}});
    const std::string output = done["output"];
    const int rc = done["status"];
#else
    std::string output;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("popen failed: " + command);
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    int rc = pclose(p);
#endif
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + command + "\n" + output);
    return output;
}

inline std::string quote(const fs::path& p) {
    std::string s = "'";
    for (char c : host_path(p)) {
        if (c == '\'') s += "'\\''";
        else s += c;
    }
    return s + "'";
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// A zip archive with the entries (a name ending in "/" is a folder), made
// with the archive library so that any entry name can be written.
inline std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    zip_source_keep(src);
    for (const auto& [name, data] : entries) {
        if (name.ends_with('/')) {
            zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        auto* copy = static_cast<char*>(std::malloc(data.size() + 1));
        std::memcpy(copy, data.data(), data.size());
        zip_file_add(za, name.c_str(), zip_source_buffer(za, copy, data.size(), 1), ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    auto size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// A minisign key pair made by the command-line tool, without a password.
struct MinisignKey {
    TempDir dir;
    MinisignKey() { sh("minisign -G -W -p " + quote(dir / "key.pub") + " -s " + quote(dir / "key.sec")); }
    fs::path pub_file() const { return dir / "key.pub"; }
    // The public key setting: Base64 of the whole public-key file.
    std::string pubkey() const { return base64(read_file(dir / "key.pub")); }
    // The manifest's signature text for the file: Base64 of the .minisig file.
    std::string sign(const fs::path& file, bool legacy = false) const {
        fs::path sig = file.string() + ".minisig";
        sh(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + quote(dir / "key.sec") + " -m " +
           quote(file) + " -x " + quote(sig) + " -t " + quote("update package"));
        return base64(read_file(sig));
    }
};

// A certificate authority and a certificate for localhost and 127.0.0.1
// signed by it, made with openssl. RSA keys: wine's certificate check
// rejects some ECDSA signatures (the signature is "not valid" for about one
// fresh authority in fifty), whose size varies with their numbers.
struct TestCa {
    TempDir dir;
    TestCa() {
        const auto d = [&](const char* n) { return quote(dir / n); };
        sh("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Quillo Test CA'"
           " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
           d("ca.key") + " -out " + d("ca.pem"));
        sh("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d("server.key") + " -out " +
           d("server.csr"));
        write_file(dir / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
        sh("openssl x509 -req -days 2 -in " + d("server.csr") + " -CA " + d("ca.pem") + " -CAkey " + d("ca.key") +
           " -CAcreateserial -extfile " + d("server.ext") + " -out " + d("server.pem"));
    }
    fs::path ca_file() const { return dir / "ca.pem"; }
};

// The local HTTPS server (tests/updater/https_server.py) serving root().
class HttpsServer {
public:
    explicit HttpsServer(const TestCa& ca) {
        fs::create_directories(root_.path);
#ifdef _WIN32
        const auto started = tool_host({{"serve",
                                         {host_path(root_.path), host_path(ca.dir / "server.pem"),
                                          host_path(ca.dir / "server.key"), host_path(log_dir_ / "requests.log")}}});
        id_ = started["id"];
        const std::string line = started["line"];
#else
        std::string script = (source_dir() / "tests/updater/https_server.py").string();
        std::string log = (log_dir_ / "requests.log").string();
        std::vector<std::string> args = {"python3", script, root_.path.string(), (ca.dir / "server.pem").string(),
                                         (ca.dir / "server.key").string(), log};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the test server");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
#endif
        if (line.empty()) throw std::runtime_error("the test server did not start");
        port_ = std::stoi(line);
    }
    ~HttpsServer() {
#ifdef _WIN32
        tool_host({{"stop", id_}});
#else
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
#endif
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
    const fs::path& root() const { return root_.path; }
    void put(const std::string& path, std::string_view bytes) const { write_file(root_.path / path.substr(1), bytes); }
    // Answers the path with an empty response of the status.
    void set_status(const std::string& path, int status) { route(path, {{"status", status}}); }
    // Holds the answer for the path until release(gate) is called.
    void hold(const std::string& path, const std::string& gate) { route(path, {{"hold_until", gate}}); }
    void release(const std::string& gate) const { write_file(root_.path / gate, "go"); }
    // Answers the path with a redirect to the location (any URL).
    void redirect(const std::string& path, const std::string& location) { route(path, {{"redirect", location}}); }
    // Serves the file at the path badly (https_server.py names the ways):
    // {"announce_length": N}, {"stall_after": K} or {"trickle_every": S}.
    void route(const std::string& path, nlohmann::json how) {
        routes_[path] = std::move(how);
        write_file(root_.path / "routes.json", routes_.dump());
    }
    // For each slowly served answer whose client has gone: its path and how
    // many seconds the client stayed after the headers.
    std::vector<std::pair<std::string, double>> closed() const {
        std::vector<std::pair<std::string, double>> out;
        std::ifstream in(log_dir_ / "requests.log.closed");
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) break;  // a line the server is still writing
            auto j = nlohmann::json::parse(line);
            out.emplace_back(j["path"], j["seconds"]);
        }
        return out;
    }
    // closed() once it holds at least `count` answers: the server records a
    // client's leaving when it notices it, which can be after the client has
    // reported its failure. Gives up after `bound`.
    std::vector<std::pair<std::string, double>> wait_closed(std::size_t count,
                                                            std::chrono::seconds bound = std::chrono::seconds(60)) const {
        auto deadline = std::chrono::steady_clock::now() + bound;
        auto out = closed();
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out = closed();
        }
        return out;
    }
    void clear_routes() {
        routes_ = nlohmann::json::object();
        write_file(root_.path / "routes.json", routes_.dump());
    }
    // Forgets the routes and the requests so far.
    void reset() {
        clear_routes();
        write_file(log_dir_ / "requests.log", "");
        write_file(log_dir_ / "requests.log.closed", "");
    }
    // The requests so far, each {"path": ..., "headers": {...}}.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_dir_ / "requests.log");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

private:
    TempDir root_, log_dir_;
    nlohmann::json routes_ = nlohmann::json::object();
#ifdef _WIN32
    long id_ = -1;
#else
    pid_t pid_ = -1;
#endif
    int port_ = 0;
};

}  // namespace update_test

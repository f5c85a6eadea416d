// The pixels of a 2048 x 2048 image (16 MiB of RGBA) made by a page and read
// back, on the headless desktop: the time of each call and what it added
// to the process's peak resident memory. The pixels go in as a JSON array
// of numbers and, where the build takes them, as a bytes payload; they come
// back as whatever the build answers (bytes, or a JSON array of numbers).
//
//   image_pixels_bench [side]     prints one line per call
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "platform/bridge.h"
#include "platform/sim/bridge_sim.h"
#include "platform/sim/sim.h"
#include "src/lib.h"
#include "tests/shell/page_request.h"

namespace {

namespace sim = platform::sim;
using Clock = std::chrono::steady_clock;

// A line of /proc/self/status in MiB: "VmHWM:" (the peak resident memory)
// or "VmRSS:" (the resident memory now).
double status_mib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

// Starts the peak over from the resident memory now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Answer {
    bool ok = false;
    std::string type;
    std::size_t bytes = 0;
    std::string body;
};

Answer call(const std::string& command, const std::string& content_type, std::string body,
            platform::HeaderMap extra = {}) {
    using namespace platform::bridge;
    extra.push_back({"Content-Type", content_type});
    auto r = quillo::testing::page_request("main", command, body, std::move(extra));
    auto e = sim::ipc_request("main", std::move(r), std::chrono::minutes(5));
    Answer a;
    if (!e || e->state != sim::IpcExchange::State::Answered) return a;
    a.ok = platform::header_get(e->response.headers, RESPONSE_HEADER).value_or("") == "ok";
    a.type = std::string(platform::header_get(e->response.headers, "Content-Type").value_or(""));
    a.bytes = e->response.body.size();
    if (a.bytes < 256) a.body.assign(e->response.body.begin(), e->response.body.end());
    return a;
}

// Runs the call, prints its line; the answer.
Answer measured(const char* what, const std::string& command, const std::string& type, std::string body,
                platform::HeaderMap extra = {}) {
    reset_peak();
    const double before = status_mib("VmRSS:");
    const auto start = Clock::now();
    Answer a = call(command, type, std::move(body), std::move(extra));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-34s %9.1f ms  peak +%7.1f MiB  %s, %zu bytes of %s\n", what, ms, status_mib("VmHWM:") - before,
                a.ok ? "ok" : "failed", a.bytes, a.type.c_str());
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned side = argc > 1 ? unsigned(std::atoi(argv[1])) : 2048;
    const std::size_t size = std::size_t(side) * side * 4;
    std::string pixels(size, '\0');
    for (std::size_t i = 0; i < size; ++i) pixels[i] = char(i * 7 % 251);
    std::string json = "{\"width\":" + std::to_string(side) + ",\"height\":" + std::to_string(side) + ",\"rgba\":[";
    for (std::size_t i = 0; i < size; ++i) {
        if (i) json += ',';
        json += std::to_string(static_cast<unsigned char>(pixels[i]));
    }
    json += "]}";

    const auto home = std::filesystem::temp_directory_path() / ("quillo-image-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    sim::StartOptions options;
    options.home = home;
    options.echo_stderr = false;
    sim::start(quillo::program_main, options);
    if (!sim::wait_idle()) return 1;

    std::printf("image of %ux%u pixels (%zu bytes of RGBA), resident at start %.1f MiB\n", side, side, size,
                status_mib("VmRSS:"));
    auto from_json = measured("new, pixels as a JSON array", "plugin:image|new", "application/json", std::move(json));
    if (!from_json.ok) return std::printf("%s\n", from_json.body.c_str()), 1;
    auto rid = from_json.body;
    measured("rgba", "plugin:image|rgba", "application/json", "{\"rid\":" + rid + "}");
    auto from_bytes = measured("new, pixels as bytes", "plugin:image|new", "application/octet-stream", pixels,
                               {{"width", std::to_string(side)}, {"height", std::to_string(side)}});
    if (from_bytes.ok) measured("rgba", "plugin:image|rgba", "application/json", "{\"rid\":" + from_bytes.body + "}");
    sim::stop();
    std::filesystem::remove_all(home);
    return 0;
}

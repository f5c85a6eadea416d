// Time per MB of the JSON reader for three shapes of input, from 1 MB to
// 64 MB, for the whole-value reader (update manifests) and the one-member
// reader (settings file). Linear reading shows as a flat column.
//
//   json_reader_bench [max_mb]     prints one line per shape, reader and size
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/json.h"

namespace {

using Clock = std::chrono::steady_clock;

// {"k0":1,"k1":[true,null],"s":"x"} ... inside one array, about `bytes` long.
std::string many_small_objects(std::size_t bytes) {
    std::string s = "[";
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        if (i) s += ',';
        s += "{\"k" + std::to_string(i % 10) + "\":1,\"l\":[true,null],\"s\":\"x\"}";
    }
    return s + "]";
}

// Arrays nested 100 deep, side by side: deep, yet within the whole-value
// reader's depth bound.
std::string deep_arrays(std::size_t bytes) {
    const std::string one = std::string(100, '[') + "1" + std::string(100, ']');
    std::string s = "[";
    while (s.size() < bytes) {
        if (s.size() > 1) s += ',';
        s += one;
    }
    return s + "]";
}

// A few strings of a megabyte each, with escapes.
std::string long_strings(std::size_t bytes) {
    std::string piece;
    while (piece.size() < (1u << 20)) piece += "abc\\n\\u00e9\\\"";
    std::string s = "{";
    for (std::size_t i = 0; s.size() < bytes; ++i) s += (i ? ",\"" : "\"") + std::to_string(i) + "\":\"" + piece + "\"";
    return s + "}";
}

// A settings file whose ignored part is one array nested as deep as its size
// allows, with the wanted member last.
std::string settings_deep(std::size_t bytes) {
    std::size_t depth = bytes / 2;
    return "{\"d\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"captureShortcut\":\"Alt+N\"}";
}

// The best of three reads; the value read is freed outside the timing.
double best_seconds(const std::function<bool(platform::Json&)>& read) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        platform::Json kept;
        auto start = Clock::now();
        if (!read(kept)) {
            std::fprintf(stderr, "read failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t max_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    struct Shape {
        const char* name;
        std::string (*make)(std::size_t);
        bool whole;  // read by the whole-value reader, else by the one-member reader
    } shapes[] = {
        {"many small objects", many_small_objects, true},
        {"many small objects", many_small_objects, false},
        {"deep arrays", deep_arrays, true},
        {"deep arrays", deep_arrays, false},
        {"deep arrays (one, settings)", settings_deep, false},
        {"long strings", long_strings, true},
        {"long strings", long_strings, false},
    };
    std::printf("%-28s %-10s %6s %10s %10s\n", "shape", "reader", "MB", "seconds", "ms/MB");
    for (const auto& shape : shapes) {
        for (std::size_t mb = 1; mb <= max_mb; mb *= 4) {
            // The one-member reader reads an object: the shape is its
            // ignored member, the wanted one comes last.
            const std::string text = shape.whole || shape.make == settings_deep
                                         ? shape.make(mb << 20)
                                         : "{\"x\":" + shape.make(mb << 20) + ",\"captureShortcut\":\"Alt+N\"}";
            const double mbytes = static_cast<double>(text.size()) / (1 << 20);
            double s = best_seconds([&](platform::Json& kept) {
                if (shape.whole) {
                    auto value = platform::parse_json(text);
                    if (value) kept = std::move(*value);
                    return value.has_value();
                }
                auto member = platform::json_top_level_string(text, "captureShortcut");
                return member && *member == "Alt+N";
            });
            std::printf("%-28s %-10s %6.1f %10.3f %10.2f\n", shape.name, shape.whole ? "value" : "member", mbytes, s,
                        1000 * s / mbytes);
            std::fflush(stdout);
        }
    }
    return 0;
}

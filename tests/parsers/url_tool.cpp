// Reads JSON lines {"input": ..., "base": ... or null} and prints, for each,
// one JSON line with the parsed URL's components or {"failure": true}.
// The differential test and the benchmark drive the parser through it.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/url.h"

namespace {

struct Case {
    std::string input;
    std::optional<std::string> base;
};

nlohmann::json describe(const Case& c) {
    // The parsed base lives in this scope so that the pointer handed to the input's parse stays
    // valid for that call.
    std::optional<platform::Url> base;
    if (c.base) {
        auto b = platform::url_parse(*c.base);
        // A base that does not parse reports failure at once, and the input is not tried.
        if (!b) return {{"failure", true}};
        base = std::move(*b);
    }
    auto u = platform::url_parse(c.input, base ? &*base : nullptr);
    if (!u) return {{"failure", true}};
    return {
        {"href", u->href()},
        {"origin", u->origin()},
        {"protocol", u->protocol()},
        {"username", u->username()},
        {"password", u->password()},
        {"host", u->host().value_or("")},
        {"hostname", u->hostname()},
        {"port", u->port_text()},
        {"pathname", u->pathname()},
        {"search", u->search()},
        {"hash", u->hash()},
    };
}

}  // namespace

// With "--bench N" the cases are parsed N times and only the elapsed time
// is printed: {"urls": count, "seconds": s}.
int main(int argc, char** argv) {
    long rounds = 0;
    // Any other argument count, or a round count of zero or less, prints components instead. A
    // count that is not a number makes std::stol throw.
    if (argc == 3 && std::string(argv[1]) == "--bench") rounds = std::stol(argv[2]);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        // With exceptions off, bad JSON comes back as a discarded value. All lines are read before
        // any output, so one bad line ends the run with code 2 and prints nothing on stdout.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            std::cerr << "[url_tool] not a JSON object: " << line << '\n';
            return 2;
        }
        // A missing "input" key or a non-string value throws from at() or get().
        Case c{j.at("input").get<std::string>(), std::nullopt};
        if (j.contains("base") && !j.at("base").is_null()) c.base = j.at("base").get<std::string>();
        cases.push_back(std::move(c));
    }
    if (rounds > 0) {
        std::size_t sink = 0;
        auto start = std::chrono::steady_clock::now();
        for (long r = 0; r < rounds; ++r) {
            for (const auto& c : cases) {
                std::optional<platform::Url> base;
                if (c.base) {
                    // Here a base that fails to parse leaves the input parsed with no base, where
                    // describe reports failure.
                    if (auto b = platform::url_parse(*c.base)) base = std::move(*b);
                }
                auto u = platform::url_parse(c.input, base ? &*base : nullptr);
                // Adds each href's length, or 1 for a failure, and prints the sum as "checksum",
                // so every parse result reaches the output.
                sink += u ? u->href().size() : 1;
            }
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The URL count is cases times rounds, computed in double. For example, 1000 cases over 50
        // rounds report 50000.
        std::cout << nlohmann::json{{"urls", static_cast<double>(cases.size()) * static_cast<double>(rounds)},
                                    {"seconds", elapsed.count()},
                                    {"checksum", sink}}
                         .dump()
                  << '\n';
        return 0;
    }
    // The output is compact and leaves non-ASCII unescaped. Invalid UTF-8 in a component becomes
    // U+FFFD instead of making dump throw.
    for (const auto& c : cases) std::cout << describe(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return 0;
}

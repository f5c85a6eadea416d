// Reads URL pattern cases as JSON lines on standard input and writes, per
// case, the compiled components and the match of each input as one JSON
// line, in the shape the reference script prints for the same case:
//   in:  {"pattern": "<text>" | {components}, "base": "<url>"?, "ignoreCase": bool?,
//         "inputs": [["<url>" | {components}, "<base>"?], ...]}
//   out: {"error": true} or {"protocol": ..., "hasRegExpGroups": bool, "results": [null | {...}]}
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/url_pattern.h"

namespace {

using nlohmann::json;
using platform::UrlPatternInit;

// Builds a pattern init from a JSON object, copying only the keys it has. An absent key leaves its
// field unset rather than empty, so {"pathname": ""} and an object with no pathname give different
// inits. A present key whose value is not a string makes get<std::string>() throw.
UrlPatternInit init_of(const json& j) {
    UrlPatternInit init;
    const auto get = [&](const char* key, std::optional<std::string>& out) {
        if (j.contains(key)) out = j.at(key).get<std::string>();
    };
    get("protocol", init.protocol);
    get("username", init.username);
    get("password", init.password);
    get("hostname", init.hostname);
    get("port", init.port);
    get("pathname", init.pathname);
    get("search", init.search);
    get("hash", init.hash);
    get("baseURL", init.base_url);
    return init;
}

// Renders one component of a match as {"input", "groups"}. A group with no value becomes JSON
// null, so a group that did not take part in the match stays distinct from one that matched the
// empty string.
json component_json(const platform::UrlPatternComponentResult& r) {
    json groups = json::object();
    for (const auto& [name, value] : r.groups) groups[name] = value ? json(*value) : json(nullptr);
    return {{"input", r.input}, {"groups", groups}};
}

// A pattern that fails to compile yields only {"error": true}, with no results and no component
// texts.
json run_case(const json& c) {
    platform::UrlPatternOptions options;
    options.ignore_case = c.value("ignoreCase", false);
    const json& p = c.at("pattern");
    // "base" is read only for a text pattern; an object pattern takes its base through its own
    // "baseURL" key in init_of.
    platform::Result<platform::UrlPattern> pattern =
        p.is_string() ? platform::UrlPattern::create(p.get<std::string>(),
                                                     c.contains("base") ? std::optional<std::string>(c.at("base"))
                                                                        : std::nullopt,
                                                     options)
                      : platform::UrlPattern::create(init_of(p), options);
    if (!pattern) return {{"error", true}};
    json out = {{"protocol", pattern->protocol()}, {"username", pattern->username()},
                {"password", pattern->password()}, {"hostname", pattern->hostname()},
                {"port", pattern->port()},         {"pathname", pattern->pathname()},
                {"search", pattern->search()},     {"hash", pattern->hash()},
                {"hasRegExpGroups", pattern->has_regexp_groups()}};
    json results = json::array();
    // A case with no "inputs" key gets an empty results array. A text input may carry a base as
    // its second item; an object input ignores any second item.
    for (const json& in : c.value("inputs", json::array())) {
        const json& input = in.at(0);
        std::optional<platform::UrlPatternResult> r;
        if (input.is_string()) {
            std::optional<std::string> base;
            if (in.size() > 1) base = in.at(1).get<std::string>();
            r = pattern->exec(input.get<std::string>(), base);
        } else {
            r = pattern->exec(init_of(input));
        }
        // A failed match still pushes null, so results stay index for index with inputs.
        if (!r) {
            results.push_back(nullptr);
            continue;
        }
        results.push_back({{"protocol", component_json(r->protocol)}, {"username", component_json(r->username)},
                           {"password", component_json(r->password)}, {"hostname", component_json(r->hostname)},
                           {"port", component_json(r->port)},         {"pathname", component_json(r->pathname)},
                           {"search", component_json(r->search)},     {"hash", component_json(r->hash)}});
    }
    out["results"] = results;
    return out;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Blank lines are skipped and write nothing; each other line must hold one complete JSON
        // case and writes exactly one output line.
        if (line.empty()) continue;
        std::cout << run_case(json::parse(line)).dump() << '\n';
    }
    return 0;
}

// The strict JSON reader: one value, JSON white space only around it, no
// duplicate keys, bounded nesting. Events come from the library's lexer and
// the value is built here, each member placed once, so reading is linear in
// the length of the text.
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/json.h"

namespace platform {

namespace {

constexpr std::string_view DUPLICATE_KEY = "duplicate key \"{}\"";
constexpr std::string_view TOO_DEEP = "nesting deeper than {} levels";
constexpr std::string_view BOM_PRESENT = "a byte order mark is not JSON";
constexpr std::string_view NUL_PRESENT = "a NUL byte at offset {} is not JSON";
constexpr std::string_view NOT_AN_OBJECT = "the JSON value is not an object";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The reader's own message without its "[json.exception...] " prefix.
std::string parse_error_text(const nlohmann::detail::exception& e) {
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
        auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

// Builds the value: containers open on a stack, each new value placed in
// the innermost one (an object's slot is made when its key arrives).
class ValueBuilder final : public JsonHandler {
public:
    explicit ValueBuilder(int max_depth) : max_depth_(max_depth) {}

    Json take() { return std::move(root_); }

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool v) override { return place(Json(v)); }
    bool number_integer(number_integer_t v) override { return place(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return place(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return place(Json(v)); }
    bool string(string_t& v) override { return place(Json(std::move(v))); }
    bool binary(binary_t& v) override { return place(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        auto& members = open_.back()->get_ref<Json::object_t&>();
        auto [it, inserted] = members.emplace(std::move(k), nullptr);
        if (!inserted) return reject(fmt::format(fmt::runtime(DUPLICATE_KEY), it->first));
        slot_ = &it->second;
        return true;
    }

private:
    Json* put(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json* top = open_.back();
        if (top->is_array()) {
            auto& items = top->get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool place(Json&& v) {
        put(std::move(v));
        return true;
    }
    bool open(Json&& container) {
        if (static_cast<int>(open_.size()) + 1 > max_depth_)
            return reject(fmt::format(fmt::runtime(TOO_DEEP), max_depth_));
        open_.push_back(put(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    int max_depth_;
    Json root_;
    std::vector<Json*> open_;  // the containers not yet closed, outermost first
    Json* slot_ = nullptr;     // the member of the innermost object whose key came last
};

// Keeps the last value of one top-level member; the rest is only lexed.
class TopLevelString final : public JsonHandler {
public:
    explicit TopLevelString(std::string_view key) : key_(key) {}

    bool is_object() const { return saw_object_; }
    std::optional<std::string> take() { return std::move(value_); }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& v) override {
        if (wanted()) value_ = std::move(v);
        want_ = false;
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) saw_object_ = true;
        return open();
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        want_ = depth_ == 1 && k == key_;
        return true;
    }

private:
    bool wanted() const { return want_ && depth_ == 1; }
    bool scalar() {
        if (wanted()) value_.reset();
        want_ = false;
        return true;
    }
    bool open() {
        if (wanted()) value_.reset();
        want_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::string_view key_;
    std::size_t depth_ = 0;
    bool want_ = false;  // the next value is the wanted member's
    bool saw_object_ = false;
    std::optional<std::string> value_;
};

}  // namespace

bool JsonHandler::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    return reject(parse_error_text(error));
}

Status json_read(std::string_view text, JsonHandler& handler) {
    // The lexer skips a leading byte order mark and takes a NUL for the end
    // of the input; JSON allows neither, and a NUL is never valid JSON.
    if (text.starts_with(UTF8_BOM)) return fail(std::string(BOM_PRESENT));
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul)
        return fail(fmt::format(fmt::runtime(NUL_PRESENT), static_cast<const char*>(nul) - text.data()));
    const char* begin = text.data();
    bool ok = Json::sax_parse(begin, begin + text.size(), &handler, nlohmann::json::input_format_t::json, true, false);
    if (!ok || handler.error()) return fail(handler.error().value_or(std::string("invalid JSON")));
    return platform::ok();
}

Result<Json> parse_json(std::string_view text, int max_depth) {
    ValueBuilder builder(max_depth);
    if (auto r = json_read(text, builder); !r) return std::unexpected(r.error());
    return builder.take();
}

Result<std::optional<std::string>> json_top_level_string(std::string_view text, std::string_view key) {
    TopLevelString reader(key);
    if (auto r = json_read(text, reader); !r) return std::unexpected(r.error());
    if (!reader.is_object()) return fail(std::string(NOT_AN_OBJECT));
    return reader.take();
}

std::optional<Json> json_get(const Json& value, std::string_view key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end()) return std::nullopt;
    return *it;
}

}  // namespace platform

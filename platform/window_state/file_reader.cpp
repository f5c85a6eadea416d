// The window-state file's reader: a streaming handler over the JSON lexer
// that builds records as their values go by, so a repeated field, a missing
// field, a value of the wrong kind or range and too deep a nesting are seen
// where they stand. The whole text passes or none of it is used.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include "platform/json.h"
#include "platform/window_state.h"

namespace platform {

namespace {

constexpr std::string_view NOT_AN_OBJECT = "the top level is not an object";
constexpr std::string_view RECORD_KIND = "the record \"{}\" is neither an object nor an array";
constexpr std::string_view FIELD_TWICE = "the field \"{}\" of \"{}\" is given twice";
constexpr std::string_view FIELD_MISSING = "the record \"{}\" has no field \"{}\"";
constexpr std::string_view FIELD_INVALID = "the field \"{}\" of \"{}\" is not a valid {}";
constexpr std::string_view ARRAY_LENGTH = "the record \"{}\" is an array of other than {} values";
constexpr std::string_view TOO_DEEP = "values nested {} or more levels deep";

enum class Kind { U32, I32, Bool };

struct Field {
    std::string_view key;
    Kind kind;
};

// The record's fields in the file's order (also the array form's order).
constexpr std::array<Field, 10> FIELDS{{{"width", Kind::U32},
                                        {"height", Kind::U32},
                                        {"x", Kind::I32},
                                        {"y", Kind::I32},
                                        {"prev_x", Kind::I32},
                                        {"prev_y", Kind::I32},
                                        {"maximized", Kind::Bool},
                                        {"visible", Kind::Bool},
                                        {"decorated", Kind::Bool},
                                        {"fullscreen", Kind::Bool}}};

std::string_view kind_name(Kind k) {
    switch (k) {
        case Kind::U32: return "unsigned 32-bit integer";
        case Kind::I32: return "signed 32-bit integer";
        case Kind::Bool: return "boolean";
    }
    return "";
}

// A scalar as the lexer reported it.
struct Scalar {
    enum class Type { Signed, Unsigned, Float, Bool, Other } type;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    bool b = false;
};

std::optional<std::int64_t> integer_of(const Scalar& v) {
    if (v.type == Scalar::Type::Signed) return v.i;
    if (v.type == Scalar::Type::Unsigned && v.u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(v.u);
    return std::nullopt;
}

bool store(WindowStateRecord& r, std::size_t field, const Scalar& v) {
    if (FIELDS[field].kind == Kind::Bool) {
        if (v.type != Scalar::Type::Bool) return false;
        bool* flags[] = {&r.maximized, &r.visible, &r.decorated, &r.fullscreen};
        *flags[field - 6] = v.b;
        return true;
    }
    auto n = integer_of(v);
    if (!n) return false;
    if (FIELDS[field].kind == Kind::U32) {
        if (*n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return false;
        (field == 0 ? r.width : r.height) = std::uint32_t(*n);
        return true;
    }
    if (*n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) return false;
    std::int32_t* ints[] = {&r.x, &r.y, &r.prev_x, &r.prev_y};
    *ints[field - 2] = std::int32_t(*n);
    return true;
}

// Depth 1 is the top-level object, depth 2 a record; an unknown key's value
// is skipped whole, however deep (within the limit).
class Reader final : public JsonHandler {
public:
    WindowStateTable table;

    bool null() override { return scalar({Scalar::Type::Other}); }
    bool boolean(bool b) override { return scalar({Scalar::Type::Bool, 0, 0, b}); }
    bool number_integer(number_integer_t i) override { return scalar({Scalar::Type::Signed, i}); }
    bool number_unsigned(number_unsigned_t u) override { return scalar({Scalar::Type::Unsigned, 0, u}); }
    bool number_float(number_float_t, const string_t&) override { return scalar({Scalar::Type::Float}); }
    bool string(string_t&) override { return scalar({Scalar::Type::Other}); }
    bool binary(binary_t&) override { return scalar({Scalar::Type::Other}); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (skip_depth_) return true;
        if (depth_ == 1) {
            label_ = k;
            return true;
        }
        // depth 2, a record in object form
        field_ = std::nullopt;
        for (std::size_t i = 0; i < FIELDS.size(); ++i)
            if (FIELDS[i].key == k) field_ = i;
        if (!field_) {
            skip_next_ = true;
            return true;
        }
        if (seen_[*field_]) return reject(fmt::format(fmt::runtime(FIELD_TWICE), k, label_));
        return true;
    }

private:
    bool open(bool object) {
        if (++depth_ >= WINDOW_STATE_MAX_DEPTH)
            return reject(fmt::format(fmt::runtime(TOO_DEEP), WINDOW_STATE_MAX_DEPTH));
        if (skip_depth_) return true;
        if (skip_next_) {
            skip_next_ = false;
            skip_depth_ = depth_;
            return true;
        }
        if (depth_ == 1) {
            if (!object) return reject(std::string(NOT_AN_OBJECT));
            return true;
        }
        if (depth_ == 2) {
            record_ = WindowStateRecord{};
            seen_ = {};
            array_form_ = !object;
            next_index_ = 0;
            field_ = std::nullopt;
            return true;
        }
        // A container where a field's value belongs.
        if (array_form_) return next_array_field() && wrong_kind();
        return wrong_kind();
    }

    bool close() {
        const int closing = depth_--;
        if (skip_depth_) {
            if (closing == skip_depth_) skip_depth_ = 0;
            return true;
        }
        if (closing != 2) return true;
        if (array_form_ && next_index_ != FIELDS.size())
            return reject(fmt::format(fmt::runtime(ARRAY_LENGTH), label_, FIELDS.size()));
        for (std::size_t i = 0; i < FIELDS.size(); ++i)
            if (!seen_[i]) return reject(fmt::format(fmt::runtime(FIELD_MISSING), label_, FIELDS[i].key));
        table.insert_or_assign(label_, record_);  // a repeated label: the later record wins
        return true;
    }

    bool scalar(const Scalar& v) {
        if (skip_depth_) return true;
        if (skip_next_) {
            skip_next_ = false;
            return true;
        }
        if (depth_ == 0) return reject(std::string(NOT_AN_OBJECT));
        if (depth_ == 1) return reject(fmt::format(fmt::runtime(RECORD_KIND), label_));
        if (array_form_ && !next_array_field()) return false;
        if (!store(record_, *field_, v)) return wrong_kind();
        seen_[*field_] = true;
        return true;
    }

    // The array form: the value that comes next belongs to the next field.
    bool next_array_field() {
        if (next_index_ == FIELDS.size())
            return reject(fmt::format(fmt::runtime(ARRAY_LENGTH), label_, FIELDS.size()));
        field_ = next_index_++;
        return true;
    }

    bool wrong_kind() {
        const auto& f = FIELDS[*field_];
        return reject(fmt::format(fmt::runtime(FIELD_INVALID), f.key, label_, kind_name(f.kind)));
    }

    int depth_ = 0;
    int skip_depth_ = 0;      // depth of the container being skipped, 0: none
    bool skip_next_ = false;  // the next value belongs to an unknown key
    std::string label_;
    WindowStateRecord record_;
    std::array<bool, FIELDS.size()> seen_{};
    bool array_form_ = false;
    std::size_t next_index_ = 0;
    std::optional<std::size_t> field_;
};

}  // namespace

Result<WindowStateTable> window_state_parse(std::string_view text) {
    Reader reader;
    if (auto read = json_read(text, reader); !read) return std::unexpected(read.error());
    return std::move(reader.table);
}

}  // namespace platform

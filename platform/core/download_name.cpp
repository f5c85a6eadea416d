#include "platform/download_name.h"

#include <algorithm>

#include <fmt/format.h>

namespace platform {
namespace {

constexpr std::string_view NUMBER_SUFFIX = " ({})";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of at most `bytes` bytes that splits no UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && is_continuation_byte(text[bytes])) --bytes;
    return text.substr(0, bytes);
}

struct NameParts {
    std::string stem, extension;  // extension with its dot, or empty
};

// A leading dot starts the name, not an extension; an extension that leaves
// no room for the stem and a number is cut as part of the name.
NameParts split(const std::string& name, std::size_t max_bytes) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    std::string extension = name.substr(dot);
    constexpr std::size_t room_for_number = std::string_view(" (9999)").size() + 1;
    if (extension.size() + room_for_number > max_bytes) return {name, ""};
    return {name.substr(0, dot), extension};
}

// The stem cut so that stem, suffix and extension fit in max_bytes.
std::string fitted(const NameParts& parts, std::string_view suffix, std::size_t max_bytes) {
    std::size_t budget = max_bytes > parts.extension.size() + suffix.size()
                             ? max_bytes - parts.extension.size() - suffix.size()
                             : 0;
    std::string name(utf8_prefix(parts.stem, budget));
    name += suffix;
    name += parts.extension;
    return name;
}

}  // namespace

std::string download_file_name(std::string_view suggested, std::size_t max_bytes,
                               const std::function<bool(const std::string& name)>& taken) {
    std::string name(suggested);
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (name.empty() || name == "." || name == "..") name = std::string(FALLBACK_DOWNLOAD_NAME);
    const NameParts parts = split(name, max_bytes);
    std::string plain = fitted(parts, "", max_bytes);
    // A cut that leaves only dots would name the folder or its parent.
    if (plain.find_first_not_of('.') == std::string::npos) plain = std::string(FALLBACK_DOWNLOAD_NAME);
    if (!taken(plain)) return plain;
    const NameParts plain_parts = split(plain, max_bytes);
    for (int n = 1; n <= MAX_NUMBERED_DOWNLOAD_NAMES; ++n) {
        std::string candidate = fitted(plain_parts, fmt::format(fmt::runtime(NUMBER_SUFFIX), n), max_bytes);
        if (!taken(candidate)) return candidate;
    }
    return plain;
}

}  // namespace platform

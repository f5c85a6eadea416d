/*
 * Compiles remote URL and label pattern texts, keeping each source beside its compiled form and,
 * on failure, putting the source together with the compiler's error text.
 */
#include <fmt/format.h>

#include "platform/acl.h"

namespace platform {

Result<RemotePattern> compile_remote_pattern(std::string_view source) {
    auto compiled = remote_url_pattern_compile(source);
    if (!compiled) return fail(fmt::format(INVALID_URL_PATTERN_MESSAGE, source, compiled.error().text));
    return RemotePattern{std::string(source), std::move(*compiled)};
}

Result<LabelPattern> compile_label_pattern(std::string_view source) {
    auto compiled = Glob::compile(source);
    if (!compiled) return fail(fmt::format(INVALID_LABEL_PATTERN_MESSAGE, source, compiled.error().text));
    return LabelPattern{std::string(source), std::move(*compiled)};
}

}  // namespace platform

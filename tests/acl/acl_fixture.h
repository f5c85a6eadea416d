// The built-in permission tables as the program builds them, for the tests
// of this folder.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/context.h"
#include "config/permissions.h"
#include "config/settings.h"
#include "platform/acl.h"
#include "platform/url.h"

namespace acl_test {

inline platform::Url parse(std::string_view text) {
    auto url = platform::url_parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(platform::Url{});
}

// The built-in context, made once as the program makes it at start.
inline const platform::Context& built_in_context() {
    static const platform::Context context = config::run_build_context({});
    return context;
}

inline const platform::AppConfiguration& built_in_configuration() { return built_in_context().config; }

inline std::shared_ptr<const platform::CommandAuthority> built_in_authority() { return built_in_context().authority; }

// The three remote pattern texts of "capture", from the settings.
inline std::string frontend_pattern() { return parse(config::FRONTEND_ORIGIN).origin() + "/*"; }
inline std::string account_pattern() { return "https://" + std::string(config::ACCOUNT_HOST) + "/*"; }
inline std::string dev_pattern() { return parse(config::DEV_ORIGIN).origin() + "/*"; }

}  // namespace acl_test

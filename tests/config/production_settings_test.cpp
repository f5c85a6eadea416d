// The texts the program makes from the production origins (the build passes
// them in as QUILLO_PRODUCTION_*, whatever it sets for itself).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/permissions.h"
#include "platform/url.h"

namespace {

platform::Url parse(std::string_view text) {
    auto url = platform::url_parse(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(platform::Url{});
}

TEST(ProductionSettings, CaptureRemotePatternTexts) {
    EXPECT_EQ(config::capture_remote_patterns(parse(QUILLO_PRODUCTION_FRONTEND_ORIGIN), QUILLO_PRODUCTION_ACCOUNT_HOST,
                                              parse(QUILLO_PRODUCTION_DEV_ORIGIN)),
              (std::vector<std::string>{"https://app.velmo.io/*", "https://accounts.velmo.io/*",
                                        "http://localhost:3000/*"}));
}

}  // namespace

// The built-in context's identity, package, bundle and update settings, as
// the program makes them at start, against their texts written out.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/context.h"
#include "config/settings.h"
#include "platform/semver.h"

namespace {

// Built once on first use with an empty argument list, through a function-local static, so every
// test in this file reads the same context and the build runs at most once per process.
const platform::Context& context() {
    static const platform::Context built = config::run_build_context({});
    return built;
}

// Checks the identity and package fields against their literal texts; the package version goes
// through version_to_string, so the parsed version must render back to exactly the configured
// text.
TEST(BuiltInContext, IdentityAndPackage) {
    const platform::AppConfiguration& cfg = context().config;
    EXPECT_EQ(cfg.product_name, "Quillo");
    EXPECT_EQ(cfg.version, "1.47.0");
    EXPECT_EQ(cfg.identifier, "app.torvane.desktop");
    // Vector equality also checks order, so the capabilities must appear in this order as well as
    // with these names.
    EXPECT_EQ(cfg.capabilities, (std::vector<std::string>{"default", "capture"}));

    const platform::PackageInfo& package = context().package_info;
    EXPECT_EQ(package.name, "Quillo");
    EXPECT_EQ(platform::version_to_string(package.version), "1.47.0");
    EXPECT_EQ(package.authors, "Velmo Team");
    EXPECT_EQ(package.description, "Desktop shell for Velmo");
    EXPECT_EQ(package.package_name, "velmo-desktop");
}

// First compares the icon list element by element, order included; then requires each listed path
// to be a regular file under the source tree's config folder.
TEST(BuiltInContext, SixBundleIconsInOrderAndInTheTree) {
    const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                            "icons/icon.icns", "icons/icon.ico",    "icons/icon.png"};
    EXPECT_EQ(context().config.bundle_icons, icons);
    const char* source = std::getenv("QUILLO_SOURCE_DIR");
    // The build must export QUILLO_SOURCE_DIR; without it the test stops here instead of building
    // a path from null.
    ASSERT_NE(source, nullptr);
    // Streaming the icon names which file is missing when a check fails.
    for (const std::string& icon : icons)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(source) / "config" / icon)) << icon;
}

// ordered_json keeps insertion order, so collecting the keys checks that endpoints comes before
// pubkey and that the updater holds nothing else; plugins must hold the updater and no other
// entry.
TEST(BuiltInContext, UpdaterSettingsAreEndpointsThenPubkey) {
    const nlohmann::ordered_json& plugins = context().config.plugins;
    ASSERT_EQ(plugins.size(), 1u);
    ASSERT_TRUE(plugins.contains("updater"));
    const nlohmann::ordered_json& updater = plugins.at("updater");
    std::vector<std::string> keys;
    for (const auto& [key, value] : updater.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey"}));
    // The endpoints must be an array whose one element equals UPDATE_ENDPOINT.
    EXPECT_EQ(updater.at("endpoints"), nlohmann::ordered_json::array({std::string(config::UPDATE_ENDPOINT)}));
    const std::string pubkey = updater.at("pubkey");
    // Only the key's length and its base64 alphabet are checked, not its content.
    EXPECT_EQ(pubkey.size(), 152u);
    EXPECT_EQ(pubkey.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
}

}  // namespace

// The external opener's checks in front of the OS seams, on the headless
// opener that records what reaches the seams.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/opener.h"
#include "platform/sim/opener_sim.h"
#include "tests/platform/downloads_folder.h"

namespace {

namespace sim = platform::sim;

using quillo_test::in_downloads;

// The recorded seam state is reset before each test, so the recorded lists hold only that test's
// calls.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override { sim::opener_reset(); }
    platform::Opener opener;
};

TEST_F(OpenerTest, OnlyUrlsReachTheSystem) {
    for (const std::string url : {"https://example.org/a?b#c", "mailto:someone@example.org", "tel:+15551234567"})
        EXPECT_TRUE(platform::open_url_external(opener, url)) << url;
    // Refused inputs include the empty text, a bare host, a leading dash, a plain path and a space
    // inside the host. Each is refused with "not a URL: " followed by the text.
    for (const std::string text : {"", "example.org", "--help", "/etc/passwd", "https://exa mple.org/"}) {
        auto opened = platform::open_url_external(opener, text);
        ASSERT_FALSE(opened) << text;
        EXPECT_EQ(opened.error().text, "not a URL: " + text);
    }
    // The seam saw exactly the three accepted URLs, in order. None of the refused texts reached
    // it.
    EXPECT_EQ(sim::opener_opened_urls(),
              (std::vector<std::string>{"https://example.org/a?b#c", "mailto:someone@example.org", "tel:+15551234567"}));
}

TEST_F(OpenerTest, OnlyAbsolutePathsAreRevealed) {
    EXPECT_TRUE(platform::reveal_in_folder(opener, in_downloads("report (1).pdf")));
    // Relative forms and a leading dash are refused with the path echoed after the prefix. The
    // earlier absolute path with a space and parentheses was accepted.
    for (const std::string path : {"", "report.pdf", "./report.pdf", "-n"}) {
        auto revealed = platform::reveal_in_folder(opener, path);
        ASSERT_FALSE(revealed) << path;
        EXPECT_EQ(revealed.error().text, "not an absolute path: " + path);
    }
    EXPECT_EQ(sim::opener_revealed_paths(), std::vector<std::string>{in_downloads("report (1).pdf")});
}

TEST_F(OpenerTest, TheSystemsErrorTextIsPassedOnUnchanged) {
    // While the seam fails, its text is returned unchanged, reveals fail too, and nothing is
    // recorded. Passing nullopt ends the failure, and opening succeeds again.
    sim::opener_fail_with("no application is registered for \"https\"");
    auto opened = platform::open_url_external(opener, "https://example.org/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "no application is registered for \"https\"");
    EXPECT_FALSE(platform::reveal_in_folder(opener, in_downloads("a")));
    EXPECT_TRUE(sim::opener_opened_urls().empty());
    EXPECT_TRUE(sim::opener_revealed_paths().empty());
    sim::opener_fail_with(std::nullopt);
    EXPECT_TRUE(platform::open_url_external(opener, "https://example.org/"));
}

}  // namespace

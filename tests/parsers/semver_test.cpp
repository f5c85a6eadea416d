/*
 * Tests the semantic version functions. version_parse turns text into a Version with major, minor
 * and patch numbers plus lists of pre-release and build identifiers, and version_to_string prints
 * it back. version_precedence compares while ignoring build metadata, and version_order is a total
 * order that breaks those ties by build identifiers. Tables drive each check, and the helper v
 * lets a chain keep running past a bad literal.
 */
#include "platform/semver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using platform::Version;
using platform::version_order;
using platform::version_parse;
using platform::version_precedence;
using platform::version_to_string;

namespace {

// On a parse failure it records a non-fatal failure and returns a default Version, so the
// remaining comparisons of a chain still run.
Version v(std::string_view text) {
    auto r = version_parse(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text);
    return r ? *r : Version{};
}

// Each accepted text must print back unchanged, so "001" in build metadata and a pre-release
// number too big for 64 bits are kept as text. 18446744073709551615 is the largest major accepted;
// one more is rejected below.
TEST(VersionParse, AcceptsAndPrintsCanonicalForms) {
    struct Case { std::string_view text; std::uint64_t major, minor, patch; std::vector<std::string> pre, build; };
    const Case cases[] = {
        {"0.0.0", 0, 0, 0, {}, {}},
        {"1.47.0", 1, 47, 0, {}, {}},
        {"1.48.0-beta.1", 1, 48, 0, {"beta", "1"}, {}},
        {"1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay", 1, 0, 0, {"alpha-a", "b-c-somethinglong"}, {"build", "1-aef", "1-its-okay"}},
        {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", 1, 0, 0, {}, {"0", "build", "1-rc", "10000aaa-kk-0", "1"}},
        {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // build identifiers may have leading zeros
        {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
        {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
        {"1.2.3-99999999999999999999999", 1, 2, 3, {"99999999999999999999999"}, {}},
    };
    for (const auto& c : cases) {
        auto r = version_parse(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().text;
        EXPECT_EQ(r->major, c.major) << c.text;
        EXPECT_EQ(r->minor, c.minor) << c.text;
        EXPECT_EQ(r->patch, c.patch) << c.text;
        EXPECT_EQ(r->pre, c.pre) << c.text;
        EXPECT_EQ(r->build, c.build) << c.text;
        EXPECT_EQ(version_to_string(*r), c.text);
    }
}

// Rejected inputs include leading zeros in the three numbers and in numeric pre-release
// identifiers, empty identifiers, and characters other than ASCII letters, digits and hyphen. A
// number one past the 64-bit maximum is rejected too.
TEST(VersionParse, RejectsEverythingOutsideTheGrammar) {
    const std::string_view bad[] = {
        "", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03",
        "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-01", "1.2.3-a_b", "1.2.3+a b",
        "-1.2.3", "1.-2.3", "1.2.3-+", "18446744073709551616.0.0", "a.b.c", "1..3", "1.2.3-beta.01",
        "1.2.3-é",
    };
    for (auto text : bad) {
        auto r = version_parse(text);
        EXPECT_FALSE(r.has_value()) << "accepted: \"" << text << "\"";
        // The error must quote the input. The empty text is skipped, since find of an empty string
        // always succeeds.
        if (!r && !text.empty()) {
            EXPECT_NE(r.error().text.find(text), std::string::npos) << r.error().text;
        }
    }
}

// Each list is in strictly ascending order.
TEST(VersionOrder, PrecedenceChains) {
    // Numeric identifiers compare by value even beyond 64 bits, so 99999999999999999999 stays
    // below 100000000000000000000. "9a" is alphanumeric, so it ranks above the number 10.
    const std::vector<std::vector<std::string_view>> chains = {
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
         "1.0.0-rc.1", "1.0.0"},
        {"1.47.0", "1.48.0-beta.1", "1.48.0"},
        {"1.9.0", "1.10.0", "1.10.1", "2.0.0-0", "2.0.0"},
        {"1.0.0-2", "1.0.0-10", "1.0.0-9a", "1.0.0-a"},  // numeric below alphanumeric
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
    };
    // Each adjacent pair is checked with version_precedence one way and version_order the other
    // way round, so both functions and both argument orders are covered.
    for (const auto& chain : chains)
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            EXPECT_EQ(version_precedence(v(chain[i]), v(chain[i + 1])), std::strong_ordering::less)
                << chain[i] << " < " << chain[i + 1];
            EXPECT_EQ(version_order(v(chain[i + 1]), v(chain[i])), std::strong_ordering::greater)
                << chain[i + 1] << " > " << chain[i];
        }
}

TEST(VersionOrder, BuildMetadataOnlyBreaksTies) {
    // Precedence ignores build metadata ...
    EXPECT_EQ(version_precedence(v("1.0.0+b"), v("1.0.0+a")), std::strong_ordering::equal);
    // A build difference never outweighs a patch or pre-release difference, even under
    // version_order.
    EXPECT_EQ(version_precedence(v("1.0.0+zzz"), v("1.0.1")), std::strong_ordering::less);
    EXPECT_EQ(version_order(v("1.0.0+zzz"), v("1.0.1")), std::strong_ordering::less);
    EXPECT_EQ(version_order(v("1.0.0-rc.1+zzz"), v("1.0.0")), std::strong_ordering::less);
    // ... and the total order decides ties by it, compared like pre-releases.
    const std::vector<std::string_view> chain = {
        "1.0.0", "1.0.0+0", "1.0.0+00", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.1", "1.0.0+a", "1.0.0+a.b", "1.0.0+b",
    };
    // Ties are broken by build identifiers, compared like pre-release ones. Equal numbers written
    // differently still get an order: "0" comes before "00".
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_EQ(version_order(v(chain[i]), v(chain[i + 1])), std::strong_ordering::less)
            << chain[i] << " < " << chain[i + 1];
    EXPECT_EQ(version_order(v("1.0.0+a.1"), v("1.0.0+a.1")), std::strong_ordering::equal);
}

TEST(VersionOrder, SortingShuffledVersionsRestoresTheOrder) {
    std::vector<std::string_view> sorted = {"0.9.9", "1.0.0-alpha", "1.0.0-alpha+x", "1.0.0-alpha.1", "1.0.0",
                                            "1.0.0+1", "1.0.0+exp.sha", "1.47.0", "1.48.0-beta.1", "1.48.0"};
    auto shuffled = sorted;
    // A fixed seed makes the 20 shuffles repeatable. Sorting with version_order as less-than must
    // restore the list, which requires it to be a strict weak order.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        std::sort(shuffled.begin(), shuffled.end(),
                  [](auto a, auto b) { return version_order(v(a), v(b)) == std::strong_ordering::less; });
        EXPECT_EQ(shuffled, sorted);
    }
}

}  // namespace

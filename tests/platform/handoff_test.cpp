// The hand-off payloads: what a later launch sends, and what the running
// instance reads from both kinds, whatever bytes arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/handoff.h"
#include "platform/single_instance.h"

namespace {

using platform::Handoff;
using platform::HANDOFF_KIND_BAR_TEXT;
using platform::HANDOFF_KIND_NUL_LIST;

// The three-byte UTF-8 form of U+FFFD, the replacement character, that decoding puts in place of
// each invalid sequence.
const std::string FFFD = "\xEF\xBF\xBD";

// The payload strings are built with the s suffix, so embedded NUL bytes survive into the vector.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct DecodeCase {
    const char* name;
    std::uint64_t kind;
    std::string payload;
    // No value means the kind is not recognized at all, as distinct from an empty Handoff.
    std::optional<Handoff> expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheDirectoryAndTheArguments) {
    const auto& c = GetParam();
    auto raw = bytes(c.payload);
    EXPECT_EQ(platform::handoff_decode(c.kind, raw.data(), raw.size()), c.expected);
}

using namespace std::string_literals;

// The cases show the two kinds' rules: a NUL list takes its first piece as the directory and each
// later piece as an argument, keeps empty pieces and gives an empty last argument after a trailing
// separator; bar text stops at the first NUL and splits on "|"; any other kind decodes to nothing.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Decode,
    ::testing::Values(
        DecodeCase{"NulListKeepsEmptyPieces", HANDOFF_KIND_NUL_LIST, "C:\\Work\0a\0\0b"s,
                   Handoff{"C:\\Work", {"a", "", "b"}}},
        DecodeCase{"NulListOfALaunchWithHidden", HANDOFF_KIND_NUL_LIST, "C:\\Work\0C:\\Quillo\\quillo.exe\0--hidden"s,
                   Handoff{"C:\\Work", {"C:\\Quillo\\quillo.exe", "--hidden"}}},
        DecodeCase{"NulListWithoutDirectory", HANDOFF_KIND_NUL_LIST, "\0prog"s, Handoff{"", {"prog"}}},
        DecodeCase{"NulListEndingInSeparatorHasAnEmptyLastArgument", HANDOFF_KIND_NUL_LIST, "dir\0"s,
                   Handoff{"dir", {""}}},
        DecodeCase{"NulListTakesBarsLiterally", HANDOFF_KIND_NUL_LIST, "a|b"s, Handoff{"a|b", {}}},
        DecodeCase{"BarTextStopsAtTheFirstNul", HANDOFF_KIND_BAR_TEXT, "C:\\Work|a|b\0more|bytes\xFF"s,
                   Handoff{"C:\\Work", {"a", "b"}}},
        DecodeCase{"BarTextWithoutNulUsesEveryByte", HANDOFF_KIND_BAR_TEXT, "d||x|"s, Handoff{"d", {"", "x", ""}}},
        DecodeCase{"BarTextStartingWithNulIsEmpty", HANDOFF_KIND_BAR_TEXT, "\0a|b"s, Handoff{}},
        DecodeCase{"EmptyPayload", HANDOFF_KIND_NUL_LIST, "", Handoff{}},
        DecodeCase{"EmptyBarText", HANDOFF_KIND_BAR_TEXT, "", Handoff{}},
        DecodeCase{"InvalidUtf8BecomesReplacementPerSequence", HANDOFF_KIND_NUL_LIST,
                   "C:\\W\xC3\0\xE2\x82\0ok\xFF\xFE"s, Handoff{"C:\\W" + FFFD, {FFFD, "ok" + FFFD + FFFD}}},
        DecodeCase{"InvalidSequenceNeverSwallowsASeparator", HANDOFF_KIND_BAR_TEXT, "\xE2|\xF0\x9F|x"s,
                   Handoff{FFFD, {FFFD, "x"}}},
        DecodeCase{"EncodedSurrogateIsInvalid", HANDOFF_KIND_NUL_LIST, "\xED\xA0\x80"s,
                   Handoff{FFFD + FFFD + FFFD, {}}},
        DecodeCase{"ValidMultiByteTextPassesUnchanged", HANDOFF_KIND_NUL_LIST, "C:\\Grüße\0\xF0\x9F\x93\x9D"s,
                   Handoff{"C:\\Grüße", {"\xF0\x9F\x93\x9D"}}},
        DecodeCase{"AnotherKindHasNoEffect", 0x605, "C:\\Work\0a"s, std::nullopt},
        DecodeCase{"KindZeroHasNoEffect", 0, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Handoff, NullPayloadCountsAsEmptyText) {
    // A null pointer is treated as an empty payload whatever size is passed, yet an unknown kind
    // still yields no value.
    EXPECT_EQ(platform::handoff_decode(HANDOFF_KIND_NUL_LIST, nullptr, 12), Handoff{});
    EXPECT_EQ(platform::handoff_decode(HANDOFF_KIND_BAR_TEXT, nullptr, 3), Handoff{});
    EXPECT_EQ(platform::handoff_decode(0x42, nullptr, 0), std::nullopt);
}

TEST(Handoff, EncodingPutsANulBeforeEveryArgumentAndNoTerminator) {
    auto payload = platform::handoff_encode(std::string_view("C:\\Work"), {"C:\\q.exe", "--hidden"});
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "C:\\Work\0C:\\q.exe\0--hidden"s);
    // The size is 7 for the directory, plus 1 + 8 for the first argument and 1 + 8 for the second,
    // giving 25, with no trailing NUL.
    EXPECT_EQ(payload.size(), 25u);
    auto empty = platform::handoff_encode(std::string_view(""), {});
    // An empty directory with no arguments encodes to zero bytes, which decodes back to an empty
    // Handoff.
    EXPECT_TRUE(empty.empty());
    // A directory that could not be determined: the payload begins with the separator.
    auto no_dir = platform::handoff_encode(std::string_view(""), {"p"});
    EXPECT_EQ(std::string(no_dir.begin(), no_dir.end()), "\0p"s);
}

TEST(Handoff, EncodedLaunchDecodesBackToItself) {
    // Empty arguments round-trip because the encoder writes no terminator: {"", ""} becomes
    // "/home/u" followed by two NULs, which splits back into two empty pieces.
    const std::vector<std::vector<std::string>> cases = {{"prog"}, {"prog", "", "x y", "--hidden"}, {"", ""}};
    for (const auto& args : cases) {
        auto payload = platform::handoff_encode(std::string_view("/home/u"), args);
        EXPECT_EQ(platform::handoff_decode(HANDOFF_KIND_NUL_LIST, payload.data(), payload.size()),
                  (Handoff{"/home/u", args}));
    }
}

TEST(Handoff, Utf16InputWithUnpairedSurrogatesBecomesReplacement) {
    std::u16string dir = u"C:\\W";
    // In the UTF-16 form each unpaired surrogate becomes one replacement character, while the
    // proper pair below becomes a single four-byte UTF-8 sequence.
    dir += char16_t(0xD800);  // a lone high surrogate
    std::u16string arg = u"a";
    arg += char16_t(0xDC00);  // a lone low surrogate
    arg += u"b\U0001F4DD";     // a proper pair
    auto payload = platform::handoff_encode(std::u16string_view(dir), {u"prog", arg});
    EXPECT_EQ(std::string(payload.begin(), payload.end()),
              "C:\\W" + FFFD + "\0prog\0a"s + FFFD + "b\xF0\x9F\x93\x9D");
    // The narrow form also replaces each invalid byte sequence rather than passing it through.
    auto narrow_invalid = platform::handoff_encode(std::string_view("x\xFF"), {"\xC0"});
    EXPECT_EQ(std::string(narrow_invalid.begin(), narrow_invalid.end()), "x" + FFFD + "\0"s + FFFD);
}

TEST(Handoff, ReceiverAnswersOneAndCallsBackOnlyForKnownKinds) {
    std::vector<Handoff> calls;
    platform::SecondInstanceCallback callback = [&](platform::AppHandle&, std::vector<std::string> args,
                                                    std::string cwd) {
        // The callback receives the arguments before the directory; they are stored as a Handoff
        // so the calls can be compared directly.
        calls.push_back({std::move(cwd), std::move(args)});
    };
    platform::AppHandle app;
    auto raw = bytes("C:\\Work\0a\0\0b"s);
    auto bar = bytes("C:\\Work|a|b\0zz"s);
    // Every receive answers 1, including the unknown kind 0x608, but only the three known-kind
    // payloads reach the callback, and the empty one arrives as an empty Handoff.
    EXPECT_EQ(platform::handoff_receive(callback, app, HANDOFF_KIND_NUL_LIST, raw.data(), raw.size()), 1u);
    EXPECT_EQ(platform::handoff_receive(callback, app, 0x608, raw.data(), raw.size()), 1u);
    EXPECT_EQ(platform::handoff_receive(callback, app, HANDOFF_KIND_BAR_TEXT, bar.data(), bar.size()), 1u);
    EXPECT_EQ(platform::handoff_receive(callback, app, HANDOFF_KIND_NUL_LIST, nullptr, 0), 1u);
    EXPECT_EQ(calls, (std::vector<Handoff>{{"C:\\Work", {"a", "", "b"}}, {"C:\\Work", {"a", "b"}}, {}}));
}

TEST(Handoff, NamesComeFromTheIdentifier) {
    auto names = platform::instance_names("app.torvane.desktop");
    // Each name is the identifier with its own suffix appended.
    EXPECT_EQ(names.mutex, "app.torvane.desktop-sim");
    EXPECT_EQ(names.klass, "app.torvane.desktop-sic");
    EXPECT_EQ(names.window, "app.torvane.desktop-siw");
}

}  // namespace

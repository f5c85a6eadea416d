/*
 * Checks platform's Z85 encode and decode in both directions: against known byte and text pairs,
 * by random round trips at every multiple of four up to 64 bytes, and on inputs that must be
 * refused, including the error texts they give.
 */
#include "platform/z85.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, EncodesAndDecodesTheReferenceVector) {
    const Bytes hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    auto text = platform::z85_encode(hello);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "HelloWorld");
    auto bytes = platform::z85_decode("HelloWorld");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, hello);
}

TEST(Z85, EdgeValues) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    // Each four bytes become five base-85 digits, most significant first. 84 is the largest
    // one-digit value and ends in "#", while 85 carries into the next digit as "10".
    const Case cases[] = {
        {{}, ""},
        {{0, 0, 0, 0}, "00000"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
        {{0, 0, 0, 1}, "00001"},
        {{0, 0, 0, 84}, "0000#"},
        {{0, 0, 0, 85}, "00010"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::z85_encode(c.bytes).value(), c.text);
        EXPECT_EQ(platform::z85_decode(c.text).value(), c.bytes);
    }
}

TEST(Z85, RoundTripsRandomBytes) {
    // A fixed seed keeps the bytes the same on every run. Each length n gives n / 4 * 5
    // characters, so 64 bytes give 80.
    std::mt19937 rng(85);
    for (std::size_t n = 0; n <= 64; n += 4) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        auto text = platform::z85_encode(b);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), n / 4 * 5);
        EXPECT_EQ(platform::z85_decode(*text).value(), b);
    }
}

TEST(Z85, RefusesBadLengthsCharactersAndOverflow) {
    const Bytes three = {1, 2, 3};
    auto short_input = platform::z85_encode(three);
    ASSERT_FALSE(short_input);
    EXPECT_EQ(short_input.error().text, "Z85 input length 3 is not a multiple of 4");

    // The two literals join into nine characters, which is not a multiple of five.
    EXPECT_FALSE(platform::z85_decode("Hello"  "Worl"));
    for (const char* text : {"Hell\"", "Hell ", "Hell~", "Hell,", "Hell;", "Hell\\", "Hell_", "Hell`", "Hell|",
                             "Hell'", "Hell\x80", "Hell\0"}) {
        // The explicit length 5 keeps the last case's embedded NUL as its fifth character.
        auto r = platform::z85_decode(std::string(text, 5));
        EXPECT_FALSE(r) << text;
    }
    // Positions count from zero, so the space, the ninth character, is at index 8.
    auto position = platform::z85_decode("HelloWor d");
    ASSERT_FALSE(position);
    EXPECT_EQ(position.error().text, "invalid Z85 character at position 8");
    // "%nSc0" is 0xFFFFFFFF; the next value does not fit in four bytes.
    auto overflow = platform::z85_decode("%nSc1");
    ASSERT_FALSE(overflow);
    // "#" is digit 84, so this is 85^5 − 1 = 4437053124, above the four-byte maximum of
    // 4294967295.
    EXPECT_FALSE(platform::z85_decode("#####"));
}

}  // namespace

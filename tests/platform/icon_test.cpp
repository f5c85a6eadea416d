// The default window icon's rules: metrics fallback, alpha from the mask,
// channel order.
#include <gtest/gtest.h>

#include "platform/icon.h"

namespace {

// A metric of zero or less falls back to 32; any positive metric is used as it is.
TEST(IconMetrics, ZeroOrLessBecomes32) {
    EXPECT_EQ(platform::icon_dimension_from_metric(0), 32u);
    EXPECT_EQ(platform::icon_dimension_from_metric(-5), 32u);
    EXPECT_EQ(platform::icon_dimension_from_metric(1), 1u);
    EXPECT_EQ(platform::icon_dimension_from_metric(48), 48u);
}

// Two pixels, blue-green-red-alpha.
TEST(IconPixels, BlueAndRedSwapAndExistingAlphaStays) {
    std::vector<std::uint8_t> bgra{1, 2, 3, 0, 4, 5, 6, 128};
    std::vector<std::uint8_t> mask{255, 255, 255, 0, 0, 0, 0, 0};
    // The second pixel already has a non-zero alpha, so every alpha is kept and the mask is
    // ignored: the first pixel stays at 0 even where the mask is white.
    auto img = platform::icon_image_from_bgra(bgra, mask, 2, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rgba, (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 128}));
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 1u);
}

TEST(IconPixels, WithoutAnyAlphaTheMaskDecides) {
    std::vector<std::uint8_t> bgra{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // Mask pixels: black (opaque), white, first byte 0 with others set, first byte 1.
    std::vector<std::uint8_t> mask{0, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 1, 0, 0, 0};
    // With every alpha zero, each mask pixel's first byte decides: 0 gives 255 (opaque) and
    // anything else gives 0, so the third pixel is opaque and the fourth is clear.
    auto img = platform::icon_image_from_bgra(bgra, mask, 2, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rgba, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 0}));
}

TEST(IconPixels, AShortMaskCoversOnlyItsPixels) {
    std::vector<std::uint8_t> bgra(4 * 3, 0);
    std::vector<std::uint8_t> mask{0, 0, 0, 0};  // one pixel
    // The mask covers only the first pixel, so the two pixels beyond it get alpha 0.
    auto img = platform::icon_image_from_bgra(bgra, mask, 3, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rgba[3], 255);
    EXPECT_EQ(img->rgba[7], 0);
    EXPECT_EQ(img->rgba[11], 0);
}

TEST(IconPixels, AColourBitmapOfTheWrongSizeIsAnError) {
    // Twelve bytes make three pixels, but 2 by 2 needs 16, so the call fails.
    EXPECT_FALSE(platform::icon_image_from_bgra(std::vector<std::uint8_t>(12), {}, 2, 2));
}

}  // namespace

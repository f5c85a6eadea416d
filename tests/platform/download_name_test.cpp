// The name a download is saved under: the suggested name comes from the
// server and must never leave the download folder, exceed what the file
// system can name, nor take a name an entry of the folder holds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/download_name.h"

namespace {

constexpr std::size_t NAME_LIMIT = 255;

std::string name_for(const std::string& suggested, const std::set<std::string>& entries = {},
                     std::size_t limit = NAME_LIMIT) {
    return platform::download_file_name(suggested, limit,
                                        [&](const std::string& name) { return entries.contains(name); });
}

bool is_valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(DownloadFileName, KeepsOnlyAPlainName) {
    struct Case {
        std::string suggested, expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.config/autostart/evil.desktop", "evil.desktop"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\c.txt", "c.txt"},
        {"line\nbreak\x01.txt", "linebreak.txt"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"dir/", "download"},
        {"notes (final).txt", "notes (final).txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_for(c.suggested), c.expected) << "suggested: " << c.suggested;
}

TEST(DownloadFileName, NumbersANameThatIsTaken) {
    struct Case {
        std::string suggested;
        std::set<std::string> entries;
        std::string expected;
    } cases[] = {
        {"report.pdf", {"report.pdf"}, "report (1).pdf"},
        {"report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
        // A leading dot starts the name, not an extension.
        {".profile", {".profile"}, ".profile (1)"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
        {"report.pdf", {"report (1).pdf"}, "report.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_for(c.suggested, c.entries), c.expected) << "suggested: " << c.suggested;
}

TEST(DownloadFileName, EveryNumberTakenLeavesThePlainName) {
    EXPECT_EQ(platform::download_file_name("a.txt", NAME_LIMIT, [](const std::string&) { return true; }), "a.txt");
}

TEST(DownloadFileName, LongNamesAreCutToTheLimitKeepingTheExtension) {
    const std::string stem(300, 'x');
    // Two-byte characters placed so that the limit falls inside one.
    std::string wide;
    while (wide.size() < 300) wide += "\xC3\xA9";  // é
    const std::string odd_wide = "a" + wide;
    struct Case {
        std::string suggested;
        std::set<std::string> entries;
        std::string expected_extension;
    } cases[] = {
        {stem + ".pdf", {}, ".pdf"},
        {stem, {}, ""},
        {wide + ".txt", {}, ".txt"},
        {odd_wide + ".txt", {}, ".txt"},
        {odd_wide, {}, ""},
        // The numbered name fits as well.
        {stem + ".pdf", {std::string(251, 'x') + ".pdf"}, ").pdf"},
        // An extension too long to keep is cut with the name.
        {"a." + stem, {}, ""},
    };
    for (const auto& c : cases) {
        std::string name = name_for(c.suggested, c.entries);
        EXPECT_LE(name.size(), NAME_LIMIT) << c.suggested;
        EXPECT_GE(name.size(), NAME_LIMIT - 1) << c.suggested;  // nothing cut that fits
        EXPECT_TRUE(is_valid_utf8(name)) << name;
        EXPECT_TRUE(name.ends_with(c.expected_extension)) << name;
        EXPECT_FALSE(c.entries.contains(name)) << name;
    }
    EXPECT_EQ(name_for(stem + ".pdf", {std::string(251, 'x') + ".pdf"}), std::string(247, 'x') + " (1).pdf");
    EXPECT_EQ(name_for(stem + ".pdf", {}, 12), "xxxxxxxx.pdf");
}

TEST(DownloadFileName, ACutToDotsIsNoName) {
    EXPECT_EQ(name_for(std::string(300, '.')), "download");
}

}  // namespace

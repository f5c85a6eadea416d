// The launch-at-login rules over the system registry (a private wine prefix
// in the test run): the Run value, the approval value beside it, and what
// the query reads back.
#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/text.h"
#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

const std::wstring RUN = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring APPROVED = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

struct Raw {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

std::optional<Raw> read(HKEY root, const std::wstring& key, const std::wstring& name) {
    DWORD type = 0, size = 0;
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    Raw raw{type, std::vector<std::uint8_t>(size)};
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, raw.data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    raw.data.resize(size);
    return raw;
}

void write(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, std::vector<std::uint8_t> data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
}

std::vector<std::uint8_t> sz(std::string_view text) { return utf16_le_bytes(utf8_to_utf16(text), true); }

// Each test has a value name of its own, removed from both hives afterwards.
class SystemRegistryAutostart : public ::testing::Test {
protected:
    static inline int serial = 0;
    std::string name = "QuilloTest" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    std::wstring wname = win32::wide(name);
    AutostartCommand cmd{name, "C:\\Program Files\\Quillo\\Quillo.exe", {"--hidden"}};
    RegistryAutostart service{win32::system_registry(), cmd};

    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            for (const auto& key : {RUN, APPROVED}) RegDeleteKeyValueW(root, key.c_str(), wname.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, APPROVED.c_str());
    }
};

TEST_F(SystemRegistryAutostart, EnableWritesTheQuotedPathAndHiddenAsAString) {
    ASSERT_TRUE(service.enable());
    auto run = read(HKEY_LOCAL_MACHINE, RUN, wname);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run->data, sz("\"C:\\Program Files\\Quillo\\Quillo.exe\" --hidden"));
    // No approval key in this hive: no approval value either.
    EXPECT_FALSE(read(HKEY_LOCAL_MACHINE, APPROVED, wname));
    EXPECT_EQ(service.is_enabled(), true);

    ASSERT_TRUE(service.disable());
    EXPECT_FALSE(read(HKEY_LOCAL_MACHINE, RUN, wname));
    EXPECT_EQ(service.is_enabled(), false);
    // Removing what is not there is success.
    EXPECT_TRUE(service.disable());
}

TEST_F(SystemRegistryAutostart, WhereTheApprovalKeyExistsTheApprovalValueIsWrittenBesideIt) {
    write(HKEY_LOCAL_MACHINE, APPROVED, L"Other", REG_BINARY, {1});
    ASSERT_TRUE(service.enable());
    auto approval = read(HKEY_LOCAL_MACHINE, APPROVED, wname);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approval->data, std::vector<std::uint8_t>(STARTUP_APPROVED_ENABLED.begin(), STARTUP_APPROVED_ENABLED.end()));
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, APPROVED.c_str(), L"Other");
}

// What the query answers for registry contents put in place by hand.
struct QueryCase {
    const char* name;
    HKEY run_root;  // the hive holding the Run value, null for none
    DWORD run_type;
    std::vector<std::uint8_t> run_data;
    std::optional<std::vector<std::uint8_t>> approval;  // in the user hive
    std::optional<bool> answer;                           // none: the query fails
};

class Query : public SystemRegistryAutostart, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(Query, ReadsTheSystemRegistryByTheRules) {
    const auto& c = GetParam();
    if (c.run_root) write(c.run_root, RUN, wname, c.run_type, c.run_data);
    if (c.approval) write(HKEY_CURRENT_USER, APPROVED, wname, REG_BINARY, *c.approval);
    auto answer = service.is_enabled();
    if (!c.answer) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, registry::error_text(registry::RegError::InvalidData));
        return;
    }
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer, *c.answer);
}

const std::vector<std::uint8_t> SWITCHED_OFF = {0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
const std::vector<std::uint8_t> ZERO_TAIL = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Win32, Query,
    ::testing::Values(
        QueryCase{"NoValue", nullptr, 0, {}, std::nullopt, false},
        QueryCase{"UserHiveValue", HKEY_CURRENT_USER, REG_SZ, sz("\"x\""), std::nullopt, true},
        QueryCase{"ExpandStringCounts", HKEY_LOCAL_MACHINE, REG_EXPAND_SZ, sz("%x%"), std::nullopt, true},
        QueryCase{"AnyTextCounts", HKEY_LOCAL_MACHINE, REG_SZ, sz("something else"), std::nullopt, true},
        QueryCase{"SwitchedOffInTheUserHive", HKEY_LOCAL_MACHINE, REG_SZ, sz("\"x\""), SWITCHED_OFF, false},
        QueryCase{"ApprovedWithZeroTail", HKEY_LOCAL_MACHINE, REG_SZ, sz("\"x\""), ZERO_TAIL, true},
        QueryCase{"ShortApprovalCountsAsApproved", HKEY_LOCAL_MACHINE, REG_SZ, sz("\"x\""),
                  std::vector<std::uint8_t>{1, 2, 3}, true},
        QueryCase{"NumberIsInvalid", HKEY_LOCAL_MACHINE, REG_DWORD, {1, 0, 0, 0}, std::nullopt, std::nullopt},
        QueryCase{"UnpairedSurrogateIsInvalid", HKEY_LOCAL_MACHINE, REG_SZ, {0x00, 0xD8, 0x41, 0x00, 0, 0},
                  std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

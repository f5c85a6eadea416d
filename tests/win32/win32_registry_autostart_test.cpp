// The launch-at-login rules over the system registry: the Run value, the
// approval value beside it, what the query reads back, and the system's own
// messages in its errors. Every test works in hives of its own: two fresh
// keys mapped in place of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER for the
// test's length, so the machine's keys and other programs' values are never
// read, written or removed.
#include <gtest/gtest.h>

#include <cstdlib>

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

// The process's two hives replaced by keys of its own, made under the user
// hive (before the mapping) and removed with everything in them afterwards.
class PrivateHives {
public:
    PrivateHives() {
        const std::wstring root = L"Software\\QuilloRegistryTest-" + std::to_wstring(GetCurrentProcessId());
        root_ = root;
        for (auto [name, key] : {std::pair{L"\\machine", &machine_}, std::pair{L"\\user", &user_}})
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (root + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, key, nullptr),
                      ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_), ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), ERROR_SUCCESS);
    }
    ~PrivateHives() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(machine_);
        RegCloseKey(user_);
        RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, root_.c_str());
    }
    PrivateHives(const PrivateHives&) = delete;
    PrivateHives& operator=(const PrivateHives&) = delete;

private:
    std::wstring root_;
    HKEY machine_ = nullptr, user_ = nullptr;
};

// A value of another program in the machine's own approval key, as every
// Windows 10/11 machine has one: still there, unchanged, after every test.
class OtherProgramsValue : public ::testing::Environment {
public:
    void SetUp() override {
        HKEY key = nullptr;
        DWORD made = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, APPROVED.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  &made),
                  ERROR_SUCCESS);
        made_key_ = made == REG_CREATED_NEW_KEY;
        RegCloseKey(key);
        write(HKEY_LOCAL_MACHINE, APPROVED, NAME, REG_BINARY, VALUE);
    }
    void TearDown() override {
        auto kept = read(HKEY_LOCAL_MACHINE, APPROVED, NAME);
        EXPECT_TRUE(kept && kept->data == VALUE) << "another program's approval value was removed or changed";
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, APPROVED.c_str(), NAME.c_str());
        if (made_key_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, APPROVED.c_str());
    }

private:
    inline static const std::wstring NAME = L"QuilloTestOtherProgram";
    inline static const std::vector<std::uint8_t> VALUE = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07};
    bool made_key_ = false;
};
const auto* const other_programs_value = ::testing::AddGlobalTestEnvironment(new OtherProgramsValue);

class SystemRegistryAutostart : public ::testing::Test {
protected:
    PrivateHives hives;
    std::string name = "Quillo";
    std::wstring wname = win32::wide(name);
    AutostartCommand cmd{name, "C:\\Program Files\\Quillo\\Quillo.exe", {"--hidden"}};
    std::shared_ptr<const AutostartBackend> service = *native::autostart_backend(cmd);
};

// The system's message for a code as FormatMessageW gives it in the thread's
// language, with the code as an HRESULT.
std::string system_text(DWORD code, std::int32_t hresult) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text, n);
    LocalFree(text);
    while (!message.empty() && std::wstring_view(L"\r\n ").find(message.back()) != std::wstring_view::npos)
        message.pop_back();
    return win32::narrow(message) + " (os error " + std::to_string(hresult) + ")";
}

TEST_F(SystemRegistryAutostart, EnableWritesTheQuotedPathAndHiddenAsAString) {
    ASSERT_TRUE(service->enable());
    auto run = read(HKEY_LOCAL_MACHINE, RUN, wname);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run->data, sz("\"C:\\Program Files\\Quillo\\Quillo.exe\" --hidden"));
    // No approval key in this hive: no approval value either.
    EXPECT_FALSE(read(HKEY_LOCAL_MACHINE, APPROVED, wname));
    EXPECT_EQ(service->is_enabled(), true);

    ASSERT_TRUE(service->disable());
    EXPECT_FALSE(read(HKEY_LOCAL_MACHINE, RUN, wname));
    EXPECT_EQ(service->is_enabled(), false);
    // Removing what is not there is success.
    EXPECT_TRUE(service->disable());
}

TEST_F(SystemRegistryAutostart, WhereTheApprovalKeyExistsTheApprovalValueIsWrittenBesideIt) {
    write(HKEY_LOCAL_MACHINE, APPROVED, L"Other", REG_BINARY, {1});
    ASSERT_TRUE(service->enable());
    auto approval = read(HKEY_LOCAL_MACHINE, APPROVED, wname);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approval->data, std::vector<std::uint8_t>(STARTUP_APPROVED_ENABLED.begin(), STARTUP_APPROVED_ENABLED.end()));
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, APPROVED, L"Other")->data, std::vector<std::uint8_t>{1});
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
    auto answer = service->is_enabled();
    if (!c.answer) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, system_text(ERROR_INVALID_DATA, -2147024883));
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

// The error's text is the system's message in the user's language, not an
// English one of the program's own. Run with a German locale (the test
// program's second run, tests/win32/CMakeLists.txt), else skipped.
TEST_F(SystemRegistryAutostart, ARegistryErrorCarriesTheSystemsMessageInTheUsersLanguage) {
    if (!std::getenv("QUILLO_TEST_GERMAN")) GTEST_SKIP() << "the German run checks this";
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_GERMAN) << "the run's locale is not German";
    write(HKEY_LOCAL_MACHINE, RUN, wname, REG_DWORD, {1, 0, 0, 0});
    auto answer = service->is_enabled();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "Ungültige Daten. (os error -2147024883)");
}

}  // namespace

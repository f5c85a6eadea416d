// The single-instance objects over real Win32 calls: two processes, the
// mutex as the mark, the hidden window found by class and name, and the
// WM_COPYDATA hand-off with its payloads.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/handoff.h"
#include "platform/single_instance.h"
#include "tests/win32/win32_test_support.h"

using namespace platform;
using win32_test::Child;

namespace {

// Builds a path in the temp folder from the stem, this process's id and ".jsonl", and deletes any
// file left there, so each fixture starts with no records for the "first" helper to append to.
std::wstring temp_file(const wchar_t* stem) {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + stem + std::to_wstring(GetCurrentProcessId()) + L".jsonl";
    DeleteFileW(path.c_str());
    return path;
}

// Reads the helper's record file as one JSON object per line, skipping blank lines; a file that
// was never written gives an empty list, because the stream fails to open and getline reads
// nothing.
std::vector<nlohmann::json> records(const std::wstring& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Each test starts a helper as the running instance, which holds the mark and owns the hidden
// window, and waits until that helper is ready; tests then talk to it from this process.
class RunningInstance : public ::testing::Test {
protected:
    // A name of its own for every test: nothing one leaves behind meets the next.
    static inline int serial = 0;
    // The process id and the serial make the mutex, class and window names differ per test and per
    // run; names is computed from id, so id must stay declared above it.
    std::string id = "app.torvane.desktop.test" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    InstanceNames names = instance_names(id);
    std::wstring record = temp_file(L"quillo-handoff-");
    Child first;

    void SetUp() override {
        // The record path is quoted because the temp folder may contain spaces.
        first = win32_test::start_helper(L"first " + win32::wide(id) + L" \"" + record + L"\"");
        ASSERT_TRUE(first.process);
        // Found by name as soon as it exists, the window is complete once
        // the helper says so.
        ASSERT_TRUE(win32_test::wait_for([&] {
            // The event exists only once the helper has created it, after its receiver window; the
            // handle is closed at once because only its existence is checked.
            HANDLE ready = OpenEventW(SYNCHRONIZE, FALSE, win32_test::first_ready_event(win32::wide(id)).c_str());
            if (ready) CloseHandle(ready);
            return ready != nullptr;
        }));
    }
    // Only the record file goes here; the Child destructor ends the helper if it is still running.
    void TearDown() override { DeleteFileW(record.c_str()); }

    // Sends one WM_COPYDATA as any program could; the window's answer.
    LRESULT send(ULONG_PTR kind, std::string_view bytes, bool null_data = false) {
        // If the window is not found, hwnd is null, SendMessageTimeoutW returns 0 and the
        // expectation fails; the call gives up after ten seconds.
        HWND hwnd = FindWindowW(win32::wide(names.klass).c_str(), win32::wide(names.window).c_str());
        COPYDATASTRUCT copy{kind, static_cast<DWORD>(bytes.size()),
                            null_data ? nullptr : const_cast<char*>(bytes.data())};
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 10000,
                                      &answer),
                  0);
        return static_cast<LRESULT>(answer);
    }
};

TEST_F(RunningInstance, TheWindowIsTopLevelWithTheDeclaredStyles) {
    HWND hwnd = FindWindowW(win32::wide(names.klass).c_str(), win32::wide(names.window).c_str());
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(GetParent(hwnd), nullptr);
    // Each extended-style bit is checked on its own, so a failure names the missing bit in hex.
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    for (LONG_PTR bit : std::initializer_list<LONG_PTR>{WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_TRANSPARENT})
        EXPECT_EQ(ex & bit, bit) << std::hex << bit;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE),
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // The window must belong to the helper, not to this test process.
    EXPECT_NE(pid, GetCurrentProcessId());
}

// A folder of its own with letters outside every ANSI code page in its name,
// removed at the end.
struct NonAsciiFolder {
    std::wstring path;
    NonAsciiFolder() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"quillo Zo\u00eb \u65e5\u672c " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~NonAsciiFolder() { RemoveDirectoryW(path.c_str()); }
};

TEST_F(RunningInstance, ALaterLaunchHandsItsFolderAndArgumentsOverInUtf8AndEndsWithZero) {
    NonAsciiFolder folder;
    ASSERT_EQ(GetFileAttributesW(folder.path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    // The later helper runs in the non-ASCII folder; the record must hold that folder and the
    // whole command line, starting with the helper path and "later", as UTF-8.
    Child later = win32_test::start_helper(L"later " + win32::wide(id) +
                                               L" \"C:\\Users\\Zo\u00eb\\notes \u65e5\u672c.txt\" --hidden \"two words\" caf\u00e9",
                                           folder.path);
    ASSERT_TRUE(later.process);
    EXPECT_EQ(later.wait(), 0u);
    auto got = records(record);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["kind"], HANDOFF_KIND_NUL_LIST);
    EXPECT_EQ(got[0]["cwd"], win32::narrow(folder.path));
    EXPECT_EQ(got[0]["args"], nlohmann::json({win32::narrow(win32_test::helper_path()), "later", id,
                                              "C:\\Users\\Zo\xc3\xab\\notes \xe6\x97\xa5\xe6\x9c\xac.txt", "--hidden",
                                              "two words", "caf\xc3\xa9"}));
}

TEST_F(RunningInstance, SecondMarkReportsTheRunningInstanceUntilItEnds) {
    // The first helper still holds the mutex, so a second create reports it and yields no mark.
    auto second = native::instance_mark_create(names.mutex);
    EXPECT_TRUE(second.already_exists);
    EXPECT_FALSE(second.mark);
    // Ended abnormally: the name goes with its last handle.
    first.kill();
    auto next = native::instance_mark_create(names.mutex);
    EXPECT_FALSE(next.already_exists);
    EXPECT_TRUE(next.mark);
}

// The payloads any program may send, and what the running instance's
// callback receives (none: no call).
struct PayloadCase {
    const char* name;
    ULONG_PTR kind;
    std::string bytes;
    bool null_data;
    std::optional<Handoff> received;
};

class Payloads : public RunningInstance, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(Payloads, AreDecodedAndAnsweredOne) {
    const auto& c = GetParam();
    // Every payload is answered 1, even one that does not decode, because the helper's handler
    // returns 1 in all cases.
    EXPECT_EQ(send(c.kind, c.bytes, c.null_data), 1);
    auto got = records(record);
    // A payload that should not decode must leave no record line.
    if (!c.received) {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["cwd"], c.received->working_dir);
    EXPECT_EQ(got[0]["args"], nlohmann::json(c.received->args));
}

using namespace std::string_literals;
// The s suffix keeps the embedded NULs in the strings. For example, "C:\Work\0a\0\0b" gives cwd
// C:\Work and args a, "", b. The bar case is cut at its first NUL, so "junk|x" never appears. The
// 0xff byte becomes the UTF-8 replacement character. A null pointer with size 0 gives an empty
// folder and no args. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Win32, Payloads,
    ::testing::Values(
        PayloadCase{"NulListKeepsEmptyPieces", 0x607, "C:\\Work\0a\0\0b"s, false, Handoff{"C:\\Work", {"a", "", "b"}}},
        PayloadCase{"BarTextEndsAtItsFirstNul", 0x606, "C:\\Work|a|b\0junk|x"s, false,
                    Handoff{"C:\\Work", {"a", "b"}}},
        PayloadCase{"OtherKindHasNoEffect", 0x123, "C:\\Work\0a"s, false, std::nullopt},
        PayloadCase{"InvalidUtf8BecomesReplacement", 0x607, "C:\\W\xff\0a"s, false,
                    Handoff{"C:\\W\xef\xbf\xbd", {"a"}}},
        PayloadCase{"NullDataIsEmptyText", 0x607, ""s, true, Handoff{"", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

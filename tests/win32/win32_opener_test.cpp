// Opening through the shell: the handler's default verb, and the shell's
// own error numbers as the system errors they stand for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/opener.h"
#include "tests/win32/win32_test_support.h"
// (keep: after <windows.h>)
#include <shellapi.h>

using namespace platform;

namespace {

TEST(Opener, TheShellsErrorNumbersAreTheSystemErrorsTheyStandFor) {
    struct Case {
        INT_PTR result;
        DWORD error;
    } cases[] = {
        {0, ERROR_NOT_ENOUGH_MEMORY},
        {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY},
        {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},          // 26, not "cannot find the drive"
        {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
        {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {SE_ERR_DDETIMEOUT, ERROR_DDE_FAIL},              // 28, not "out of paper"
        {SE_ERR_DDEFAIL, ERROR_DDE_FAIL},
        {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
        {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(win32::shell_execute_error(c.result), c.error) << c.result;
}

TEST(Opener, AMissingFileIsTheSystemsFileNotFound) {
    auto opened = native::open_url("file:///C:/quillo-no-such-folder/no-such-file.quillo");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, win32::system_error_text(ERROR_FILE_NOT_FOUND));
}

// A file type of the test's own whose default verb is not "open", in a
// class registry of its own (a fresh key mapped in place of
// HKEY_CLASSES_ROOT for the test): each verb runs the helper, which writes
// the verb's name to a file. (Wine opens every URL with "open" whatever the
// verb asked for; a file goes through the same call and honours it.)
class OwnFileType : public ::testing::Test {
protected:
    const std::wstring root = L"Software\\QuilloOpenerTest-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring marker = win32_test::program_folder() + L"\\quillo-verb-test.txt";
    HKEY classes = nullptr;

    void SetUp() override {
        DeleteFileW(marker.c_str());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::wstring scheme = L"QuilloVerbTest";
        set(L".quilloverbtest", L"", scheme);
        set(scheme, L"", L"Quillo verb test");
        set(scheme + L"\\shell", L"", L"preview");
        for (const wchar_t* verb : {L"open", L"preview"})
            set(scheme + L"\\shell\\" + verb + L"\\command", L"",
                L"\"" + win32_test::helper_path() + L"\" mark \"" + marker + L"\" " + verb);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes), ERROR_SUCCESS);
    }
    void TearDown() override {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(classes);
        RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, root.c_str());
        DeleteFileW(marker.c_str());
    }
    void set(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(classes, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegSetValueExW(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    }
    std::string verb_run() const {
        std::ifstream in(marker.c_str(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(OwnFileType, ATargetOpensWithItsHandlersDefaultVerb) {
    const std::wstring file = win32_test::program_folder() + L"\\note.quilloverbtest";
    { std::ofstream(file.c_str()) << "note"; }
    auto opened = native::open_url(win32::narrow(file));
    DeleteFileW(file.c_str());
    ASSERT_TRUE(opened) << opened.error().text;
    ASSERT_TRUE(win32_test::wait_for([this] { return !verb_run().empty(); })) << "the handler never ran";
    EXPECT_EQ(verb_run(), "preview");
}

}  // namespace

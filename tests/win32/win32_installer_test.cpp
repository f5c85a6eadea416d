// The installer start over ShellExecuteW: the system's msiexec, given the
// parameter text the update service makes for an MSI package, installs a
// small package made for the test (QUILLO_TEST_MSI).
#include <gtest/gtest.h>

#include "platform/updater.h"
#include "tests/win32/win32_test_support.h"
// (keep: after <windows.h>)
#include <knownfolders.h>
#include <shlobj.h>

using namespace platform;

namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[32768];
    DWORD n = GetEnvironmentVariableW(name, value, std::size(value));
    return n && n < std::size(value) ? std::wstring(value, n) : std::wstring();
}

std::wstring installed_marker() {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &folder);
    std::wstring path = std::wstring(folder ? folder : L"") + L"\\QuilloInstallerTest\\installed.txt";
    CoTaskMemFree(folder);
    return path;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(InstallerStart, MsiexecInstallsThePackageWithTheUpdateCommandLine) {
    std::wstring package = environment(L"QUILLO_TEST_MSI");
    ASSERT_FALSE(package.empty()) << "QUILLO_TEST_MSI names the package";
    for (auto& c : package)
        if (c == L'/') c = L'\\';
    std::wstring root = environment(L"SYSTEMROOT");
    ASSERT_FALSE(root.empty());
    const std::wstring marker = installed_marker();
    ASSERT_FALSE(exists(marker));

    // A program started with "--hidden", passive mode.
    std::string parameters =
        "/i \"" + win32::narrow(package) + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--hidden\"";
    native::installer_start(win32::narrow(root) + "\\System32\\msiexec.exe", parameters);
    EXPECT_TRUE(win32_test::wait_for([&] { return exists(marker); }));

    // Removed again, so that the next run installs anew.
    native::installer_start(win32::narrow(root) + "\\System32\\msiexec.exe", "/x \"" + win32::narrow(package) + "\" /quiet");
    EXPECT_TRUE(win32_test::wait_for([&] { return !exists(marker); }));
}

}  // namespace

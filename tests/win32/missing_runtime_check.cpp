// A program started where no web view runtime is installed (wine has none)
// shows the missing-runtime dialog once, with its exact content, and ends
// with status 101 after OK. The dialog is read back from its windows by this
// process, as a person would see it, and OK is pressed here.
//
// QUILLO_PROGRAM_UNDER_TEST names the program: a file name found in the
// working directory, or a path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/settings.h"

namespace {

// A failsafe only: the test waits for states (a dialog shown, the process
// ended), polling between looks.
constexpr DWORD DEADLINE_MS = 120000;
constexpr DWORD LOOK_EVERY_MS = 25;
// The window class of dialogs.
constexpr const wchar_t* DIALOG_CLASS = L"#32770";

std::wstring widen(const std::string& s) {
    std::wstring out(s.size() * 2 + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), int(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

std::wstring text_of(HWND window) {
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

std::vector<HWND> visible_windows_of(DWORD pid) {
    Search search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && IsWindowVisible(window)) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> children_of(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

struct Started {
    PROCESS_INFORMATION info{};
    ~Started() {
        if (!info.hProcess) return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

TEST(MissingRuntime, TheDialogIsShownOnceWithItsContentAndOkEndsWithStatus101) {
    const char* program = std::getenv("QUILLO_PROGRAM_UNDER_TEST");
    ASSERT_NE(program, nullptr) << "QUILLO_PROGRAM_UNDER_TEST is not set";
    std::wstring command = L"\"" + widen(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    Started started;
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started.info))
        << "cannot start " << program << ": " << GetLastError();
    const DWORD pid = started.info.dwProcessId;

    // The dialog appears.
    HWND dialog = nullptr;
    for (DWORD waited = 0; !dialog && waited < DEADLINE_MS; waited += LOOK_EVERY_MS) {
        for (HWND w : visible_windows_of(pid))
            if (text_of(w) == L"Error") dialog = w;
        if (!dialog) {
            ASSERT_EQ(WaitForSingleObject(started.info.hProcess, LOOK_EVERY_MS), DWORD(WAIT_TIMEOUT))
                << "the program ended without showing the dialog";
        }
    }
    ASSERT_NE(dialog, nullptr) << "no dialog titled Error appeared";
    // The program may show other windows (its tray icon's, under wine), but
    // one dialog only.
    int dialogs = 0;
    for (HWND w : visible_windows_of(pid))
        if (class_of(w) == DIALOG_CLASS) ++dialogs;
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "the dialog has no owner";

    // Its content: one text with the link as anchor markup, one OK button,
    // the error icon.
    const std::wstring page = widen(std::string(config::RUNTIME_DOWNLOAD_PAGE));
    const std::wstring content = L"Could not find the WebView2 Runtime.\n"
                                 L"\n"
                                 L"Make sure it is installed or download it from <a href=\"" +
                                 page + L"\">" + page +
                                 L"</a>\n"
                                 L"\n"
                                 L"You may have it installed on another user account, but it is not available for "
                                 L"this one.\n";
    std::vector<std::wstring> texts, buttons;
    HWND ok_button = nullptr;
    bool icon = false;
    for (HWND child : children_of(dialog)) {
        if (!IsWindowVisible(child)) continue;
        const std::wstring kind = class_of(child), text = text_of(child);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            buttons.push_back(text);
            if (GetDlgCtrlID(child) == IDOK) ok_button = child;
        } else if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            icon = true;
        } else if (!text.empty()) {
            texts.push_back(text);
        }
    }
    EXPECT_EQ(texts, std::vector<std::wstring>{content});
    EXPECT_EQ(buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_TRUE(icon) << "the dialog shows an icon";
    ASSERT_NE(ok_button, nullptr);

    // OK ends the program with the fatal start-up status, and no second
    // dialog comes up on the way.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok_button));
    int later_dialogs = 0;
    DWORD waited = 0;
    while (WaitForSingleObject(started.info.hProcess, LOOK_EVERY_MS) == WAIT_TIMEOUT && waited < DEADLINE_MS) {
        waited += LOOK_EVERY_MS;
        for (HWND w : visible_windows_of(pid))
            if (w != dialog && class_of(w) == DIALOG_CLASS) {
                ++later_dialogs;
                PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    ASSERT_NE(code, DWORD(STILL_ACTIVE)) << "the program did not end after OK";
    EXPECT_EQ(code, 101u);
    EXPECT_EQ(later_dialogs, 0);
}

}  // namespace

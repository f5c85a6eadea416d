// The single-instance guard's OS objects on Windows: a named mutex marks the
// running instance; its hidden top-level window (found by class and window
// name) receives one WM_COPYDATA message from every later launch.
#include "platform/single_instance.h"
#include "platform/win32/win32_backend.h"

namespace platform::native {

struct InstanceMark {
    HANDLE mutex = nullptr;
    ~InstanceMark() {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
};

// The callback record lives in the window's user data from WM_NCCREATE until
// WM_DESTROY releases it.
struct InstanceReceiver {
    HWND hwnd = nullptr;
    ~InstanceReceiver() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

struct InstancePeer {
    HWND hwnd = nullptr;
};

}  // namespace platform::native

namespace platform {
namespace {

using native::InstanceMessageHandler;

LRESULT CALLBACK receiver_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* handler = static_cast<InstanceMessageHandler*>(win32::window_record(hwnd, msg, lparam));
    switch (msg) {
    case WM_COPYDATA: {
        auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!handler || !copy || !*handler) return 1;
        return static_cast<LRESULT>(
            (*handler)(copy->dwData, static_cast<const std::uint8_t*>(copy->lpData), copy->cbData));
    }
    case WM_DESTROY: {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete handler;
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

}  // namespace

namespace native {

InstanceMarkResult instance_mark_create(const std::string& name) {
    std::wstring wname = win32::wide(name);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, wname.c_str());
    DWORD error = GetLastError();
    InstanceMarkResult result;
    if (error == ERROR_ALREADY_EXISTS) {
        // A later launch keeps nothing of the running instance's mark.
        if (mutex) CloseHandle(mutex);
        result.already_exists = true;
        return result;
    }
    if (mutex) {
        result.mark = std::make_shared<InstanceMark>();
        result.mark->mutex = mutex;
    }
    return result;
}

Result<std::shared_ptr<InstanceReceiver>> instance_receiver_create(const std::string& klass, const std::string& window,
                                                                   InstanceMessageHandler on_message) {
    std::wstring wklass = win32::wide(klass), wwindow = win32::wide(window);
    // The results of the class registration and of the style change are not
    // checked: a window that cannot be made is the one failure that counts.
    (void)win32::register_class({.lpfnWndProc = receiver_proc, .lpszClassName = wklass.c_str()});
    auto* record = new InstanceMessageHandler(std::move(on_message));
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                wklass.c_str(), wwindow.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, win32::module(),
                                record);
    if (!hwnd) {
        DWORD error = GetLastError();
        delete record;
        return std::unexpected(win32::system_error(error));
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    auto receiver = std::make_shared<InstanceReceiver>();
    receiver->hwnd = hwnd;
    return receiver;
}

std::shared_ptr<InstancePeer> instance_receiver_find(const std::string& klass, const std::string& window) {
    std::wstring wklass = win32::wide(klass), wwindow = win32::wide(window);
    HWND hwnd = FindWindowW(wklass.c_str(), wwindow.c_str());
    if (!hwnd) return nullptr;
    auto peer = std::make_shared<InstancePeer>();
    peer->hwnd = hwnd;
    return peer;
}

void instance_allow_foreground(InstancePeer& peer) {
    DWORD pid = 0;
    GetWindowThreadProcessId(peer.hwnd, &pid);
    if (pid != 0) AllowSetForegroundWindow(pid);
}

Status instance_send(InstancePeer& peer, std::uint64_t kind, std::span<const std::uint8_t> payload,
                     std::chrono::milliseconds timeout) {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(kind);
    copy.cbData = static_cast<DWORD>(payload.size());
    copy.lpData = payload.empty() ? nullptr : const_cast<std::uint8_t*>(payload.data());
    LRESULT sent = SendMessageTimeoutW(peer.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                                       static_cast<UINT>(timeout.count()), nullptr);
    if (sent == 0) return fail(std::to_string(GetLastError()));
    return ok();
}

void instance_pause(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace native
}  // namespace platform

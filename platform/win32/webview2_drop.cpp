// Files dropped on a web view whose window keeps them from the page: the
// framework's own drop target, registered on the window and on the web
// view's windows in place of the engine's, reports the drag as the window's
// drag events (enter with the files, over, drop with the files, or leave),
// with the pointer in physical pixels of the window's client area. A drag
// that carries no files is refused and reported not at all.
#include "platform/win32/webview2_view.h"
// (keep: after <windows.h>)
#include <shellapi.h>

namespace platform::win32 {

namespace {

constexpr std::string_view OLE_INIT = "OleInitialize";
constexpr std::string_view REGISTER_DROP = "RegisterDragDrop";

std::vector<std::string> dropped_files(IDataObject* data) {
    std::vector<std::string> paths;
    if (!data) return paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return paths;
    if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring path(std::size_t(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
            if (!path.empty()) paths.push_back(narrow(path));
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
}

class DropTarget final : public ComObject<DropTarget, IDropTarget> {
public:
    DropTarget(HWND frame, std::function<void(const WindowEvent&)> on_event)
        : ComObject(IID_IDropTarget), frame_(frame), on_event_(std::move(on_event)) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        paths_ = dropped_files(data);
        entered_ = !paths_.empty();
        if (entered_) report(WindowEvent::Kind::DragEnter, at, true);
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL at, DWORD* effect) override {
        if (entered_) report(WindowEvent::Kind::DragOver, at, false);
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        if (entered_) report(WindowEvent::Kind::DragLeave, {}, false, false);
        reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        auto files = dropped_files(data);
        if (!files.empty()) paths_ = std::move(files);
        entered_ = !paths_.empty();
        if (entered_) report(WindowEvent::Kind::DragDrop, at, true);
        const HRESULT hr = answer(effect);
        reset();
        return hr;
    }

private:
    HRESULT answer(DWORD* effect) const {
        if (!effect) return E_INVALIDARG;
        *effect = entered_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    void report(WindowEvent::Kind kind, POINTL at, bool with_paths, bool placed = true) {
        WindowEvent event{};
        event.kind = kind;
        if (placed) {
            POINT p{at.x, at.y};
            ScreenToClient(frame_, &p);
            event.x = p.x;
            event.y = p.y;
        }
        if (with_paths) event.paths = paths_;
        if (on_event_) on_event_(event);
    }
    void reset() {
        entered_ = false;
        paths_.clear();
    }

    HWND frame_;
    std::function<void(const WindowEvent&)> on_event_;
    bool entered_ = false;
    std::vector<std::string> paths_;
};

BOOL CALLBACK add_window(HWND hwnd, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

}  // namespace

Status webview2_take_drops(WebView2Host& host, HWND frame, std::function<void(const WindowEvent&)> on_event) {
    // Drag and drop needs OLE on the UI thread (the apartment is the one
    // the engine already runs in).
    if (HRESULT hr = OleInitialize(nullptr); FAILED(hr)) return check(hr, OLE_INIT);
    host.drop_target = Com<IDropTarget>::adopt(new DropTarget(frame, std::move(on_event)));
    std::vector<HWND> windows{frame};
    EnumChildWindows(frame, add_window, reinterpret_cast<LPARAM>(&windows));
    for (HWND hwnd : windows) {
        (void)RevokeDragDrop(hwnd);  // the engine's own target, where it has one
        HRESULT hr = RegisterDragDrop(hwnd, host.drop_target.get());
        if (SUCCEEDED(hr)) host.drop_windows.push_back(hwnd);
        else if (hwnd == frame) return check(hr, REGISTER_DROP);
    }
    return ok();
}

void webview2_release_drops(WebView2Host& host) {
    for (HWND hwnd : host.drop_windows) (void)RevokeDragDrop(hwnd);
    host.drop_windows.clear();
    host.drop_target.reset();
}

}  // namespace platform::win32

// The Windows web view as its window's host (platform/win32/webview2_*)
// against the stand-in engine: the controller hears that its window was
// hidden, shown, minimized and moved, and the file-drop rule is applied on
// the controllers that carry it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/win32/stand_in_page.h"
// (keep: after <windows.h>)
#include <shlobj.h>

namespace {

using stand_in_page::pump_until;

// A window of the backend with its web view, made hidden as the framework
// makes every window.
struct Made {
    std::shared_ptr<platform::native::WindowHandle> window;
    int view = 0;
};

Made make_window(bool drop_events = true, std::function<void(const platform::WindowEvent&)> on_event = {}) {
    platform::WindowDefinition def;
    def.label = "host-check";
    def.title = "host check";
    def.visible = false;
    def.width = 400;
    def.height = 300;
    platform::WebViewOptions options;
    options.drop_events = drop_events;
    platform::native::WebViewCallbacks callbacks;
    callbacks.on_event = std::move(on_event);
    auto made = platform::native::window_create(def, stand_in_page::PAGE, options, std::move(callbacks),
                                                platform::native::PageStart::Now);
    EXPECT_TRUE(made) << (made ? "" : made.error().text);
    if (!made) return {};
    return {*made, stand_in_page::newest_view()};
}

// The log from `from` on holds the line once the loop has turned.
bool logs(std::size_t from, const std::string& line) {
    return pump_until([&] { return stand_in::log().find(line, from) != std::string::npos; });
}

TEST(WebView2Host, TheControllerHearsWhenItsWindowIsHiddenShownMinimizedAndMoved) {
    const std::size_t start = stand_in::log().size();
    Made m = make_window();
    ASSERT_TRUE(m.window);
    const std::string view = "view " + std::to_string(m.view) + ": ";
    HWND hwnd = m.window->hwnd;
    EXPECT_TRUE(logs(start, view + "put_IsVisible 0")) << "a window made hidden has a page that cannot be seen";

    struct Step {
        std::string name;
        std::function<void()> act;
        std::string heard;
    };
    const std::vector<Step> steps = {
        {"shown", [hwnd] { ShowWindow(hwnd, SW_SHOWNOACTIVATE); }, "put_IsVisible 1"},
        {"moved", [hwnd] { SetWindowPos(hwnd, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         "NotifyParentWindowPositionChanged"},
        {"minimized", [hwnd] { ShowWindow(hwnd, SW_SHOWMINNOACTIVE); }, "put_IsVisible 0"},
        {"restored", [hwnd] { ShowWindow(hwnd, SW_SHOWNOACTIVATE); }, "put_IsVisible 1"},
        {"hidden", [hwnd] { ShowWindow(hwnd, SW_HIDE); }, "put_IsVisible 0"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const std::size_t from = stand_in::log().size();
        s.act();
        EXPECT_TRUE(logs(from, view + s.heard)) << stand_in::log().substr(from);
    }
    // A size change alone is no move and no change of visibility.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(logs(start, view + "put_IsVisible 1"));
    const std::size_t from = stand_in::log().size();
    SetWindowPos(hwnd, nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(logs(from, view + "put_Bounds"));
    const std::string after = stand_in::log().substr(from);
    EXPECT_EQ(after.find("NotifyParentWindowPositionChanged"), std::string::npos) << after;
    EXPECT_EQ(after.find("put_IsVisible"), std::string::npos) << after;
    DestroyWindow(hwnd);
    EXPECT_TRUE(logs(from, view + "Close"));
    EXPECT_EQ(stand_in::log().find(view + "call after Close", start), std::string::npos);
}

// A window that reports file drops keeps them from the page where the
// controller can; an older controller keeps the page's drops, without error.
TEST(WebView2Host, TheDropRuleIsAppliedWhereTheControllerCarriesIt) {
    struct Case {
        bool drop_events;
        int controller;
        bool turned_off;
    };
    const std::vector<Case> cases = {{true, 4, true}, {false, 4, false}, {true, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("drop events " + std::to_string(c.drop_events) + ", controller " + std::to_string(c.controller));
        ASSERT_TRUE(stand_in::command("runtime controller=" + std::to_string(c.controller)));
        const std::size_t from = stand_in::log().size();
        Made m = make_window(c.drop_events);
        ASSERT_TRUE(m.window);
        const std::string log = stand_in::log().substr(from);
        const std::string line = "view " + std::to_string(m.view) + ": put_AllowExternalDrop 0";
        EXPECT_EQ(log.find(line) != std::string::npos, c.turned_off) << log;
        DestroyWindow(m.window->hwnd);
    }
    ASSERT_TRUE(stand_in::command("runtime controller=4"));
}

// Dragged files as the shell hands them over: a file list in global memory.
class Files final : public IDataObject {
public:
    explicit Files(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL) || paths_.empty()) return DV_E_FORMATETC;
        std::wstring list;
        for (const auto& p : paths_) list += p + L'\0';
        list += L'\0';
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
        auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
        files->pFiles = sizeof(DROPFILES);
        files->fWide = TRUE;
        memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP && !paths_.empty() ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> paths_;
};

// A drop target that takes nothing: only for asking whether a window has one.
class Probe final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
};

// Whether the window has a drop target (registering a second one fails).
bool takes_drops(HWND hwnd) {
    static Probe probe;
    HRESULT hr = RegisterDragDrop(hwnd, &probe);
    if (SUCCEEDED(hr)) RevokeDragDrop(hwnd);
    return hr == DRAGDROP_E_ALREADYREGISTERED;
}

HWND content_of(int view) {
    const auto made = stand_in::lines_with(stand_in::log(), "view " + std::to_string(view) + ": created parent=");
    if (made.empty()) return nullptr;
    const auto at = made.back().find("content=");
    return reinterpret_cast<HWND>(std::uintptr_t(std::strtoull(made.back().c_str() + at + 8, nullptr, 10)));
}

// Files dropped on a window that keeps them from the page reach it as the
// window's drag events, through the framework's target on the web view's
// windows; a drag without files is refused and never reported.
TEST(WebView2Host, DroppedFilesAreTheWindowsDragEventsWhenItKeepsThemFromThePage) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    std::vector<platform::WindowEvent> events;
    Made m = make_window(true, [&events](const platform::WindowEvent& e) {
        using K = platform::WindowEvent::Kind;
        if (e.kind == K::DragEnter || e.kind == K::DragOver || e.kind == K::DragDrop || e.kind == K::DragLeave)
            events.push_back(e);
    });
    ASSERT_TRUE(m.window);
    HWND content = content_of(m.view);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(takes_drops(content)) << "the web view's window has no drop target";
    EXPECT_TRUE(takes_drops(m.window->hwnd));

    auto* host = static_cast<platform::win32::WebView2Host*>(m.window->content.get());
    ASSERT_TRUE(host && host->drop_target);
    IDropTarget* target = host->drop_target.get();
    POINT origin{0, 0};
    ClientToScreen(m.window->hwnd, &origin);
    const POINTL at{origin.x + 30, origin.y + 40};
    Files files({L"C:\\notes\\a.txt", L"C:\\notes\\b \u00e4.md"});
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragEnter(&files, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    ASSERT_EQ(target->DragOver(0, at, &effect), S_OK);
    ASSERT_EQ(target->Drop(&files, 0, at, &effect), S_OK);
    using K = platform::WindowEvent::Kind;
    const std::vector<std::string> paths{"C:\\notes\\a.txt", "C:\\notes\\b \xc3\xa4.md"};
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, K::DragEnter);
    EXPECT_EQ(events[0].paths, paths);
    EXPECT_EQ(events[1].kind, K::DragOver);
    EXPECT_EQ(events[2].kind, K::DragDrop);
    EXPECT_EQ(events[2].paths, paths);
    EXPECT_EQ(events[2].x, 30);
    EXPECT_EQ(events[2].y, 40);

    // Text dragged over the window: refused, nothing reported.
    events.clear();
    Files text({});
    ASSERT_EQ(target->DragEnter(&text, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    ASSERT_EQ(target->DragLeave(), S_OK);
    EXPECT_TRUE(events.empty());

    DestroyWindow(m.window->hwnd);
    // A window that leaves drops to the page keeps the engine's handling.
    Made page_drops = make_window(false);
    ASSERT_TRUE(page_drops.window);
    EXPECT_FALSE(takes_drops(content_of(page_drops.view)));
    DestroyWindow(page_drops.window->hwnd);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new stand_in_page::LoopOnThisThread);
    return RUN_ALL_TESTS();
}

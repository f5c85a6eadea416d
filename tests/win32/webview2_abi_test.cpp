// The declared engine interfaces call the slots the engine's ABI gives each
// method, and the settings rows reach the right properties in their order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/webview2_view.h"
#include "tests/win32/webview2_fake.h"

namespace {

using namespace webview2;
using webview2_fake::Call;

// One row of the slot table: the method's name for failure messages, the slot it must reach, and a
// call that makes a fake object receive that method. Slot 3 is the first after the three slots of
// IUnknown, which is why several first methods, such as get_Settings and Deferral::Complete, sit
// there.
struct SlotCase {
    const char* method;
    int slot;
    std::function<void(webview2_fake::Object&)> call;
};

// A declaration with a method missing, doubled or out of order in an interface would shift every
// later method to another slot, so each method the backend uses is checked against its expected
// slot.
TEST(WebView2Abi, EveryMethodTheBackendCallsUsesItsSlot) {
    // These three live outside the cases because several lambdas capture them by reference to pass
    // an address. All other arguments are nulls or empties, since only the slot reached is
    // compared.
    RECT bounds{};
    EventRegistrationToken token{};
    LPWSTR text = nullptr;
    const std::vector<SlotCase> cases = {
        {"Environment::CreateCoreWebView2Controller", 3,
         [](auto& o) { o.template as<ICoreWebView2Environment>()->CreateCoreWebView2Controller(nullptr, nullptr); }},
        {"Environment::CreateWebResourceResponse", 4,
         [](auto& o) {
             o.template as<ICoreWebView2Environment>()->CreateWebResourceResponse(nullptr, 200, L"", L"", nullptr);
         }},
        {"Controller::put_Bounds", 6, [&](auto& o) { o.template as<ICoreWebView2Controller>()->put_Bounds(bounds); }},
        {"Controller::MoveFocus", 12,
         [](auto& o) { o.template as<ICoreWebView2Controller>()->MoveFocus(MOVE_FOCUS_REASON_PROGRAMMATIC); }},
        {"Controller::Close", 24, [](auto& o) { o.template as<ICoreWebView2Controller>()->Close(); }},
        {"Controller::get_CoreWebView2", 25,
         [](auto& o) { o.template as<ICoreWebView2Controller>()->get_CoreWebView2(nullptr); }},
        {"Controller4::put_AllowExternalDrop", 37,
         [](auto& o) { o.template as<ICoreWebView2Controller4>()->put_AllowExternalDrop(FALSE); }},
        {"WebView::get_Settings", 3, [](auto& o) { o.template as<ICoreWebView2>()->get_Settings(nullptr); }},
        {"WebView::Navigate", 5, [](auto& o) { o.template as<ICoreWebView2>()->Navigate(L"about:blank"); }},
        {"WebView::add_NavigationStarting", 7,
         [&](auto& o) { o.template as<ICoreWebView2>()->add_NavigationStarting(nullptr, &token); }},
        {"WebView::AddScriptToExecuteOnDocumentCreated", 27,
         [](auto& o) { o.template as<ICoreWebView2>()->AddScriptToExecuteOnDocumentCreated(L"", nullptr); }},
        {"WebView::ExecuteScript", 29, [](auto& o) { o.template as<ICoreWebView2>()->ExecuteScript(L"", nullptr); }},
        {"WebView::add_WebMessageReceived", 34,
         [&](auto& o) { o.template as<ICoreWebView2>()->add_WebMessageReceived(nullptr, &token); }},
        {"WebView::add_NewWindowRequested", 44,
         [&](auto& o) { o.template as<ICoreWebView2>()->add_NewWindowRequested(nullptr, &token); }},
        {"WebView::add_WebResourceRequested", 55,
         [&](auto& o) { o.template as<ICoreWebView2>()->add_WebResourceRequested(nullptr, &token); }},
        {"WebView::AddWebResourceRequestedFilter", 57,
         [](auto& o) {
             o.template as<ICoreWebView2>()->AddWebResourceRequestedFilter(L"", WEB_RESOURCE_CONTEXT_ALL);
         }},
        {"WebView4::add_DownloadStarting", 75,
         [&](auto& o) { o.template as<ICoreWebView2_4>()->add_DownloadStarting(nullptr, &token); }},
        {"WebView22::AddWebResourceRequestedFilterWithRequestSourceKinds", 123,
         [](auto& o) {
             // Slots of a derived interface count on through every method it inherits, which is
             // how ICoreWebView2_22 reaches 123.
             o.template as<ICoreWebView2_22>()->AddWebResourceRequestedFilterWithRequestSourceKinds(
                 L"", WEB_RESOURCE_CONTEXT_ALL, WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
         }},
        {"NavigationStartingArgs::get_Uri", 3,
         [&](auto& o) { o.template as<ICoreWebView2NavigationStartingEventArgs>()->get_Uri(&text); }},
        {"NavigationStartingArgs::put_Cancel", 8,
         [](auto& o) { o.template as<ICoreWebView2NavigationStartingEventArgs>()->put_Cancel(TRUE); }},
        {"NewWindowRequestedArgs::put_Handled", 6,
         [](auto& o) { o.template as<ICoreWebView2NewWindowRequestedEventArgs>()->put_Handled(TRUE); }},
        {"WebMessageReceivedArgs::get_Source", 3,
         [&](auto& o) { o.template as<ICoreWebView2WebMessageReceivedEventArgs>()->get_Source(&text); }},
        {"WebMessageReceivedArgs::TryGetWebMessageAsString", 5,
         [&](auto& o) { o.template as<ICoreWebView2WebMessageReceivedEventArgs>()->TryGetWebMessageAsString(&text); }},
        {"WebResourceRequestedArgs::put_Response", 5,
         [](auto& o) { o.template as<ICoreWebView2WebResourceRequestedEventArgs>()->put_Response(nullptr); }},
        {"WebResourceRequestedArgs::GetDeferral", 6,
         [](auto& o) { o.template as<ICoreWebView2WebResourceRequestedEventArgs>()->GetDeferral(nullptr); }},
        {"WebResourceRequest::get_Content", 7,
         [](auto& o) { o.template as<ICoreWebView2WebResourceRequest>()->get_Content(nullptr); }},
        {"WebResourceRequest::get_Headers", 9,
         [](auto& o) { o.template as<ICoreWebView2WebResourceRequest>()->get_Headers(nullptr); }},
        {"HttpRequestHeaders::GetIterator", 8,
         [](auto& o) { o.template as<ICoreWebView2HttpRequestHeaders>()->GetIterator(nullptr); }},
        {"HeadersIterator::MoveNext", 5,
         [](auto& o) { o.template as<ICoreWebView2HttpHeadersCollectionIterator>()->MoveNext(nullptr); }},
        {"DownloadStartingArgs::put_Cancel", 5,
         [](auto& o) { o.template as<ICoreWebView2DownloadStartingEventArgs>()->put_Cancel(TRUE); }},
        {"DownloadStartingArgs::put_ResultFilePath", 7,
         [](auto& o) { o.template as<ICoreWebView2DownloadStartingEventArgs>()->put_ResultFilePath(L""); }},
        {"DownloadOperation::add_StateChanged", 7,
         [&](auto& o) { o.template as<ICoreWebView2DownloadOperation>()->add_StateChanged(nullptr, &token); }},
        {"DownloadOperation::get_ResultFilePath", 15,
         [&](auto& o) { o.template as<ICoreWebView2DownloadOperation>()->get_ResultFilePath(&text); }},
        {"DownloadOperation::get_State", 16,
         [](auto& o) { o.template as<ICoreWebView2DownloadOperation>()->get_State(nullptr); }},
        {"DownloadOperation::get_CanResume", 21,
         [](auto& o) { o.template as<ICoreWebView2DownloadOperation>()->get_CanResume(nullptr); }},
        {"Deferral::Complete", 3, [](auto& o) { o.template as<ICoreWebView2Deferral>()->Complete(); }},
    };
    // Each case gets a new fake so that calls recorded for one method can never count toward the
    // next.
    for (const auto& c : cases) {
        webview2_fake::make object;
        c.call(object);
        // ASSERT stops the whole test at the first method that made no call or several calls,
        // before calls[0] is read.
        ASSERT_EQ(object.calls.size(), 1u) << c.method;
        EXPECT_EQ(object.calls[0].slot, c.slot) << c.method;
    }
}

// The settings rows of a window with everything at this program's values;
// rows without a value are never handed over.
std::vector<platform::WebViewSetting> program_rows() {
    // These are the defaults of WindowDefinition except for two fields, zoom hotkeys off and
    // general autofill on. Those two values appear as FALSE at slot 18 and TRUE at slot 28 in the
    // expected calls below.
    platform::WindowDefinition def;
    def.zoom_hotkeys_enabled = false;
    def.general_autofill_enabled = true;
    return platform::web_view_settings(def);
}

TEST(WebView2Settings, RowsReachTheirPropertiesInOrderOnANewRuntime) {
    // The fake answers queries for these newer settings interfaces, which is every interface that
    // the rows below use.
    webview2_fake::make settings({IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4,
                                         IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6,
                                         IID_ICoreWebView2Settings9});
    ASSERT_TRUE(platform::win32::webview2_apply_settings(settings.as<ICoreWebView2Settings>(), program_rows()));
    // put slots: status bar 10, context menus 14, zoom 18, dev tools 12,
    // script 4, autofill 28, pinch zoom 30, swipe 32, non-client regions 38;
    // the accelerator keys row (24) keeps the runtime's default.
    const std::vector<Call> expected = {{10, FALSE}, {14, TRUE}, {18, FALSE}, {12, FALSE}, {4, TRUE},
                                        {28, TRUE},  {30, FALSE}, {32, FALSE}, {38, TRUE}};
    EXPECT_EQ(settings.calls, expected);
    EXPECT_EQ(settings.refs, 1) << "every newer interface asked for is released again";
}

// Rows whose interface the fake does not offer are skipped, not failed, and the rows that remain
// keep their order.
TEST(WebView2Settings, AnOlderRuntimeSkipsTheRowsOfInterfacesItLacks) {
    struct Case {
        std::vector<IID> offered;
        std::vector<int> slots;
    };
    // Reading the cases together: with no newer interfaces only the five base rows run. Adding
    // Settings3 and Settings4 brings autofill (28). Adding Settings5 and Settings6 brings pinch
    // zoom (30) and swipe (32). Non-client regions (38) come only with Settings9, which no case
    // here offers.
    const std::vector<Case> cases = {
        {{}, {10, 14, 18, 12, 4}},
        {{IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4}, {10, 14, 18, 12, 4, 28}},
        {{IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5,
          IID_ICoreWebView2Settings6},
         {10, 14, 18, 12, 4, 28, 30, 32}},
    };
    for (const auto& c : cases) {
        webview2_fake::make settings(c.offered);
        ASSERT_TRUE(platform::win32::webview2_apply_settings(settings.as<ICoreWebView2Settings>(), program_rows()));
        // Only the slots are compared here; the values are already checked by the test above.
        std::vector<int> slots;
        for (const auto& call : settings.calls) slots.push_back(call.slot);
        EXPECT_EQ(slots, c.slots) << c.offered.size() << " newer interfaces";
    }
}

TEST(WebView2Settings, TheFirstFailingRowStopsTheRestAndIsNamed) {
    // The fake fails at slot 12, which the table reaches fourth, after 10, 14 and 18.
    webview2_fake::make settings({IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4});
    settings.failing_slot = 12;  // developer tools
    auto st = platform::win32::webview2_apply_settings(settings.as<ICoreWebView2Settings>(), program_rows());
    ASSERT_FALSE(st);
    // The error text names the property that failed and its HRESULT. 0x80004005 is E_FAIL, the
    // status the fake returns for failing_slot.
    EXPECT_NE(st.error().text.find("AreDevToolsEnabled"), std::string::npos) << st.error().text;
    EXPECT_NE(st.error().text.find("0x80004005"), std::string::npos) << st.error().text;
    EXPECT_EQ(settings.calls.back().slot, 12);
    // Four calls, 10, 14, 18 and the failing 12, show that no row ran after the failure, so script
    // (4) and autofill (28) were never set.
    EXPECT_EQ(settings.calls.size(), 4u);
}

// A theme row cannot be carried out on this settings object, so applying it must fail rather than
// report success with the row left out.
TEST(WebView2Settings, AThemeIsRefusedRatherThanDroppedSilently) {
    platform::WindowDefinition def;
    def.theme = "dark";
    // This fake offers no newer interfaces. The failure is expected from the theme row itself, not
    // from any other row.
    webview2_fake::make settings;
    auto st = platform::win32::webview2_apply_settings(settings.as<ICoreWebView2Settings>(),
                                                       platform::web_view_settings(def));
    EXPECT_FALSE(st);
}

// The headers are joined by CRLF with no trailing CRLF, and the empty map gives an empty block. A
// header is dropped whole in two cases: its value holds CR or LF, or its name is empty or holds a
// newline or a colon. An empty value is kept.
TEST(WebView2Bridge, AnswerHeadersBecomeOneHeaderBlockWithoutInjectedLines) {
    struct Case {
        platform::HeaderMap headers;
        std::string block;
    };
    // In the fourth case, "X-Bad" would have smuggled in a Set-Cookie line, so only
    // "Shell-Response: error" remains. In the fifth case three bad names fall away, and "Ok" with
    // an empty value becomes "Ok: ".
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"Content-Type", "application/json"}}, "Content-Type: application/json"},
        {{{"Access-Control-Allow-Origin", "*"}, {"Shell-Response", "ok"}},
         "Access-Control-Allow-Origin: *\r\nShell-Response: ok"},
        {{{"X-Bad", "a\r\nSet-Cookie: b"}, {"Shell-Response", "error"}}, "Shell-Response: error"},
        {{{"Bad\nName", "v"}, {"", "v"}, {"A:B", "v"}, {"Ok", ""}}, "Ok: "},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::win32::webview2_header_block(c.headers), c.block);
}

}  // namespace

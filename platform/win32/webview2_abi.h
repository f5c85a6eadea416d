// The binary interface of the web view engine as this backend uses it: the
// COM interfaces (methods in vtable order, interface identifiers), the
// enumerations and the loader library's functions, declared here from the
// engine's published ABI. Only what the backend calls or implements is
// declared; a later interface version that is reached through a base we do
// not use has its slots held by placeholders, so every declared slot sits at
// the index the engine gives it.
//
// Every method is __stdcall (the only convention on x86-64), returns an
// HRESULT, and hands out strings allocated with CoTaskMemAlloc.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

#include <cstdint>

namespace webview2 {

// ---- enumerations (32-bit) ----------------------------------------------------

enum WEB_RESOURCE_CONTEXT : std::int32_t { WEB_RESOURCE_CONTEXT_ALL = 0 };
// The single value has every bit set, and 0xffffffffu does not fit an int32_t base, which a
// fixed-base enum would reject as narrowing; hence the unsigned 32-bit base. As a mask it selects
// every request source kind at once, for the filter methods at web view slots 123 and 124.
enum WEB_RESOURCE_REQUEST_SOURCE_KINDS : std::uint32_t { WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xffffffffu };
// Download states as the engine numbers them; get_State at slot 16 of the download operation
// writes one of these into four bytes, so the base type has to stay std::int32_t.
enum DOWNLOAD_STATE : std::int32_t {
    DOWNLOAD_STATE_IN_PROGRESS = 0,
    DOWNLOAD_STATE_INTERRUPTED = 1,
    DOWNLOAD_STATE_COMPLETED = 2,
};
// Only three reasons are named, and their values are not consecutive, so each must stay exactly as
// written. get_InterruptReason can write any other 32-bit value; a fixed-base enum holds it
// without error, and it compares unequal to all three names.
enum DOWNLOAD_INTERRUPT_REASON : std::int32_t {
    DOWNLOAD_INTERRUPT_REASON_NONE = 0,
    DOWNLOAD_INTERRUPT_REASON_USER_CANCELED = 26,
    DOWNLOAD_INTERRUPT_REASON_USER_PAUSED = 28,
};
// MoveFocus at controller slot 12 takes this by value; the one named reason has the value 0.
enum MOVE_FOCUS_REASON : std::int32_t { MOVE_FOCUS_REASON_PROGRAMMATIC = 0 };
// These three have no enumerators: they exist so that the slots taking them by value
// (CapturePreview, put_BoundsMode, SetVirtualHostNameToFolderMapping) have a four-byte parameter
// of a distinct type. With a fixed base, any std::int32_t value can be cast into them.
enum CAPTURE_PREVIEW_IMAGE_FORMAT : std::int32_t {};
enum BOUNDS_MODE : std::int32_t {};
enum HOST_RESOURCE_ACCESS_KIND : std::int32_t {};

// Passed by value to put_DefaultBackgroundColor at controller slot 27, so its size and field order
// are part of the binary interface: four BYTE fields make four bytes in the order A, R, G, B, and
// reordering them changes which byte the engine reads as alpha.
struct COLOR {
    BYTE A, R, G, B;
};

// ---- forward declarations ----------------------------------------------------------

struct ICoreWebView2;
// The interfaces name one another in their signatures (the controller hands out the web view, the
// web view hands out its settings and its environment), so each is declared before any body that
// mentions it; only pointers to them are used before their definitions, which an incomplete type
// allows.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2DownloadOperation;
// The argument interfaces are defined further down, after the handlers whose Invoke methods take
// them by pointer.
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
// Interfaces passed through but never called here.
using ICoreWebView2WindowFeatures = IUnknown;
using ICoreWebView2CookieManager = IUnknown;
using ICoreWebView2DevToolsProtocolEventReceiver = IUnknown;
using UnusedHandler = IUnknown;

// ---- handlers the host implements: IUnknown, then Invoke --------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Each handler adds exactly one method after IUnknown's three, so Invoke is slot 3. The host
    // implements these and the engine calls Invoke when the creation finishes, with the outcome in
    // error_code; under COM's rules the handler must AddRef the environment to keep it past the
    // call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Environment* result) = 0;
};
// The same shape for the controller, created by CreateCoreWebView2Controller at environment slot
// 3; the controller arrives here, not through that method's return value.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Controller* result) = 0;
};
// One handler type serves both add_NavigationStarting at slot 7 and add_FrameNavigationStarting at
// slot 17, with the same argument interface.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
// Declared without a body, so a content-loading handler receives a pointer of its own distinct
// type but can call nothing through it.
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};
// Unlike the other event handlers, the sender is the download operation, not the web view, and the
// arguments are typed as plain IUnknown, so only IUnknown's methods are reachable on them.
struct ICoreWebView2StateChangedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};
// The result is an in-parameter (LPCWSTR, not LPWSTR*): under COM's rules the engine keeps
// ownership for the call, so a handler copies the text if it needs it afterwards and does not free
// it.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR result) = 0;
};
// The id handed here is what RemoveScriptToExecuteOnDocumentCreated at web view slot 28 takes
// back, so it has to be copied to be kept past the call.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR id) = 0;
};

// ---- environment options, implemented by the host ----------------------------------

struct ICoreWebView2EnvironmentOptions : IUnknown {
    // The host implements this interface and the engine calls it, so the roles of the getters are
    // reversed: each string the host hands out must be allocated with CoTaskMemAlloc for the
    // engine to free. Slots 3 to 10 are four get/put pairs, getter first in each.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;      // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;      // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                        // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                        // 6
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;  // 8
    // BOOL is the 32-bit Windows type, not bool: the value crosses the interface as four bytes,
    // FALSE being 0.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// ---- environment ------------------------------------------------------------------------

struct ICoreWebView2Environment : IUnknown {
    // The request is asynchronous: the returned HRESULT reports only this call, and the controller
    // comes through the handler's Invoke.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // Builds the answer that put_Response at slot 5 of the web-resource-requested arguments
    // installs: content as a COM stream, status code and reason phrase, all headers in one string;
    // the new response object comes out through the last parameter.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                                LPCWSTR reason_phrase, LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version_info) = 0;  // 5
    // add_/remove_ pairs share one EventRegistrationToken: add writes it through the pointer,
    // remove takes it back by value. The handler here is typed as a placeholder, but the pair
    // still has to be declared so that slot 7 after it stays at its index.
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(UnusedHandler* handler,
                                                                     EventRegistrationToken* token) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

// ---- controller -------------------------------------------------------------------------

struct ICoreWebView2Controller : IUnknown {
    // Getters write through a pointer, setters take the value itself; declaring all 23 methods in
    // the engine's order is what puts get_CoreWebView2 at slot 25.
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;                                   // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;                                    // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                                       // 5
    // RECT goes by value: four LONG fields, sixteen bytes, copied into the call.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                                        // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) = 0;                                   // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) = 0;                                    // 8
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(UnusedHandler*, EventRegistrationToken*) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) = 0;               // 10
    // Takes the same RECT and double as put_Bounds at slot 6 and put_ZoomFactor at slot 8, in that
    // order, in one call.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) = 0;               // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(MOVE_FOCUS_REASON reason) = 0;                            // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(UnusedHandler*, EventRegistrationToken*) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) = 0;               // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(UnusedHandler*, EventRegistrationToken*) = 0;           // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) = 0;                         // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(UnusedHandler*, EventRegistrationToken*) = 0;          // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) = 0;                        // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(UnusedHandler*, EventRegistrationToken*) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) = 0;               // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;                                 // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;                                  // 22
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                            // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                        // 24
    // The web view is reached through the controller; the pointer written is AddRef'd for the
    // caller, who releases it when done.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;                     // 25
};
// Each numbered version derives from the one before, so its vtable is the base's slots followed by
// its own: the controller ends at 25, so version 2 starts at 26. A Controller4 pointer serves as
// any earlier version without a cast, while reaching Controller4 from a plain controller takes
// QueryInterface with IID_ICoreWebView2Controller4.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COLOR* value) = 0;  // 26
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COLOR value) = 0;   // 27
};
// Version 3 spans slots 28 to 35; BOUNDS_MODE passes by value as four bytes through the empty enum
// declared above.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
    virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;                                // 28
    virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;                                 // 29
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;                     // 30
    virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;                      // 31
    virtual HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(UnusedHandler*, EventRegistrationToken*) = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) = 0;              // 33
    virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(BOUNDS_MODE* mode) = 0;                                    // 34
    virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(BOUNDS_MODE mode) = 0;                                     // 35
};
// The newest controller version declared here; its identifier is in the first identifier group,
// while versions 2 and 3 have theirs in the second.
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
    virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;   // 37
};

// ---- the web view -----------------------------------------------------------------------

struct ICoreWebView2 : IUnknown {
    // Version 1 of the web view declares 58 methods after IUnknown's three, ending at slot 60;
    // every later version counts on from there.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                          // 4
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                            // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;                   // 6
    // The handler is the host's object; the token written at slot 7 is the one
    // remove_NavigationStarting at slot 8 takes back.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                         EventRegistrationToken*) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) = 0;                // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(UnusedHandler*, EventRegistrationToken*) = 0;   // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) = 0;                 // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(UnusedHandler*, EventRegistrationToken*) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) = 0;                // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(UnusedHandler*, EventRegistrationToken*) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) = 0;                // 16
    // Frame navigations reuse the handler and argument types of the main navigation at slot 7.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                                  EventRegistrationToken*) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) = 0;     // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(UnusedHandler*, EventRegistrationToken*) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) = 0;               // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(UnusedHandler*, EventRegistrationToken*) = 0;      // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) = 0;                    // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(UnusedHandler*, EventRegistrationToken*) = 0;      // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) = 0;                    // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(UnusedHandler*, EventRegistrationToken*) = 0;            // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) = 0;                          // 26
    // The script text goes in here; the id for removing it later comes back through the handler's
    // Invoke, declared above.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;            // 28
    // The result does not come back from this call: it arrives as a string in the completed
    // handler's Invoke.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, UnusedHandler*) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                                               // 31
    // Two ways to send to the page, as JSON at 32 or as a plain string at 33; messages the other
    // way come through add_WebMessageReceived at 34.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;                                     // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;                                   // 33
    // The arguments it delivers offer the message as JSON or, where it was sent as a string, as
    // that string.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, UnusedHandler*) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;                            // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;                                     // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;                                  // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                                       // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                                    // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR event_name, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;  // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                        // 43
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(UnusedHandler*, EventRegistrationToken*) = 0;  // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) = 0;                // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                                   // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;               // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;                           // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                               // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(UnusedHandler*,
                                                                           EventRegistrationToken*) = 0;  // 52
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) = 0;  // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;                      // 54
    // The handler registered here works together with the filters at slots 57 and 58, and on
    // version 22 with those at 123 and 124.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               EventRegistrationToken* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;  // 56
    // The context goes by value as a 32-bit enum; only WEB_RESOURCE_CONTEXT_ALL, 0, is named.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WEB_RESOURCE_CONTEXT context) = 0;  // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                       WEB_RESOURCE_CONTEXT context) = 0;  // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(UnusedHandler*, EventRegistrationToken*) = 0;  // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) = 0;                // 60
};
// Version 2 begins at slot 61, one past version 1's last slot; each later version keeps to the
// same rule.
struct ICoreWebView2_2 : ICoreWebView2 {
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(UnusedHandler*, EventRegistrationToken*) = 0;  // 61
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) = 0;  // 62
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) = 0;  // 63
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(UnusedHandler*, EventRegistrationToken*) = 0;  // 64
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) = 0;                // 65
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** manager) = 0;       // 66
    // Hands back the environment with its full type, so CreateWebResourceResponse at its slot 4
    // can be called on it.
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;       // 67
};
// Version 3 holds slots 68 to 72.
struct ICoreWebView2_3 : ICoreWebView2_2 {
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(UnusedHandler* handler) = 0;  // 68
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                            // 69
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) = 0;        // 70
    // HOST_RESOURCE_ACCESS_KIND passes by value as a four-byte enum with no named values.
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                                        HOST_RESOURCE_ACCESS_KIND kind) = 0;  // 71
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;                 // 72
};
// Version 4 ends at slot 76; this is the last version declared in full, and version 22's
// placeholders continue from it.
struct ICoreWebView2_4 : ICoreWebView2_3 {
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(UnusedHandler*, EventRegistrationToken*) = 0;  // 73
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) = 0;                // 74
    // The arguments of this event yield the download operation, whose add_StateChanged at its slot
    // 7 reports changes through the state-changed handler declared above.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;  // 75
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;  // 76
};
// Versions 5 to 21 add slots 77 to 122, none of which this backend calls;
// version 22 carries the request filter that reaches every frame.
struct ICoreWebView2_22 : ICoreWebView2_4 {
// Each placeholder is a pure virtual method without parameters, so it takes exactly one vtable
// slot; its name carries the slot number so the count can be checked by eye. Calling one would
// reach an engine method with a different signature.
#define WEBVIEW2_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot_##n() = 0;
    // 77 through 122 is 46 placeholders, and 76 + 46 = 122, so the next declared method lands at
    // 123. Adding or dropping one shifts both methods after it onto the wrong engine slot, with no
    // compile error.
    WEBVIEW2_SLOT(77) WEBVIEW2_SLOT(78) WEBVIEW2_SLOT(79) WEBVIEW2_SLOT(80) WEBVIEW2_SLOT(81) WEBVIEW2_SLOT(82)
    WEBVIEW2_SLOT(83) WEBVIEW2_SLOT(84) WEBVIEW2_SLOT(85) WEBVIEW2_SLOT(86) WEBVIEW2_SLOT(87) WEBVIEW2_SLOT(88)
    WEBVIEW2_SLOT(89) WEBVIEW2_SLOT(90) WEBVIEW2_SLOT(91) WEBVIEW2_SLOT(92) WEBVIEW2_SLOT(93) WEBVIEW2_SLOT(94)
    WEBVIEW2_SLOT(95) WEBVIEW2_SLOT(96) WEBVIEW2_SLOT(97) WEBVIEW2_SLOT(98) WEBVIEW2_SLOT(99) WEBVIEW2_SLOT(100)
    WEBVIEW2_SLOT(101) WEBVIEW2_SLOT(102) WEBVIEW2_SLOT(103) WEBVIEW2_SLOT(104) WEBVIEW2_SLOT(105)
    WEBVIEW2_SLOT(106) WEBVIEW2_SLOT(107) WEBVIEW2_SLOT(108) WEBVIEW2_SLOT(109) WEBVIEW2_SLOT(110)
    WEBVIEW2_SLOT(111) WEBVIEW2_SLOT(112) WEBVIEW2_SLOT(113) WEBVIEW2_SLOT(114) WEBVIEW2_SLOT(115)
    WEBVIEW2_SLOT(116) WEBVIEW2_SLOT(117) WEBVIEW2_SLOT(118) WEBVIEW2_SLOT(119) WEBVIEW2_SLOT(120)
    WEBVIEW2_SLOT(121) WEBVIEW2_SLOT(122)
#undef WEBVIEW2_SLOT
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, WEB_RESOURCE_CONTEXT context, WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;  // 123
    // Takes the same three values that were given at slot 123 to remove that filter.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, WEB_RESOURCE_CONTEXT context, WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) = 0;  // 124
};

// ---- settings: version 1, then one property pair or two per version ---------------------

struct ICoreWebView2Settings : IUnknown {
    // Nine get/put pairs at slots 3 to 20, getter before setter, so pair k has its getter at 2k+1
    // and its setter at 2k+2: pair 9, IsBuiltInErrorPageEnabled, at 19 and 20.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;   // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;    // 14
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;           // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;            // 16
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;            // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;             // 18
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;       // 19
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;        // 20
};
// Version 2 starts at 21. Each later version adds one pair, except version 4, which adds two (25
// to 28); that running count is what puts version 9's pair at 37 and 38.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    // A string property: the getter hands out an allocated string, the setter takes the caller's
    // text for the duration of the call.
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;  // 22
};
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;   // 24
};
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;  // 25
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;   // 26
    virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;   // 27
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;    // 28
};
struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
    virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;  // 29
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;   // 30
};
struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
    virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;  // 31
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;   // 32
};
struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
    // A plain std::int32_t rather than an enum, so the value passes through as a bare 32-bit
    // number.
    virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(std::int32_t* value) = 0;  // 33
    virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(std::int32_t value) = 0;   // 34
};
struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
    virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;   // 36
};
// The newest settings version declared; its identifier, and those of versions 1 and 3 to 6, are in
// the first identifier group, while versions 2, 7 and 8 are in the second.
struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
    virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) = 0;  // 37
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;   // 38
};

// ---- event arguments and the objects they hand out ------------------------------------------

struct ICoreWebView2Deferral : IUnknown {
    // Handed out by GetDeferral on the new-window, web-resource-requested and download-starting
    // arguments; Complete lets a handler finish its answer after Invoke has returned.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;  // 3
};

// Shared by both navigation-starting events; a handler refuses the navigation by setting Cancel
// through slot 8 before Invoke returns.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                          // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;                              // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;                                 // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                                      // 7
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                                       // 8
    // UINT64 passes eight bytes through the pointer.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;                                  // 9
};

// Here the setter comes before the getter, both for NewWindow at 4 and 5 and for Handled at 6 and
// 7, unlike most pairs in this header; the order follows the engine's slots, and swapping either
// pair to getter-first would send each call to the other method.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                    // 3
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* new_window) = 0;                // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** new_window) = 0;               // 5
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                               // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                              // 7
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;                        // 8
    // The deferral lets the answer to a new window request be given after Invoke returns, as
    // Complete at the deferral's slot 3 marks.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;           // 9
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;  // 10
};

// TryGetWebMessageAsString is a method, not a property: it can fail where the message was not sent
// as a string, and get_WebMessageAsJson at slot 4 remains the way to read any message.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                  // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;          // 4
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;      // 5
};

// GetCurrentHeader writes two allocated strings, both the caller's to free; a walk reads while
// get_HasCurrentHeader reports TRUE, advancing with MoveNext.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) = 0;        // 4
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;                       // 5
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
    // GetHeader gives one value for a name, GetHeaders at 4 an iterator over every value of that
    // name, GetIterator at 8 an iterator over all headers.
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;                                // 3
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator**) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) = 0;                                   // 5
    virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;                                // 6
    virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;                                            // 7
    virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;    // 8
};

// Uri, Method and Content have setters as well as getters; the request object also goes to
// NavigateWithWebResourceRequest at web view slot 63.
struct ICoreWebView2WebResourceRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                   // 3
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;                                   // 4
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;                             // 5
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;                             // 6
    // The stream written is AddRef'd for the caller, who releases it.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;                         // 7
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;                          // 8
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 9
};

// The response headers interface is only declared ahead, never given a body, so those headers can
// be held as a pointer but not read or changed through it.
struct ICoreWebView2WebResourceResponse : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;                          // 3
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;                           // 4
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;                             // 6
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;                              // 7
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* phrase) = 0;                        // 8
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR phrase) = 0;                        // 9
};

// A handler answers by building a response at environment slot 4 and installing it with
// put_Response at slot 5; GetDeferral at 6 lets it do so after Invoke returns.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;     // 3
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;   // 5
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;              // 6
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WEB_RESOURCE_CONTEXT* context) = 0;         // 7
};

// Only the StateChanged pair carries a real handler type; the other two event pairs are
// placeholders that keep get_Uri at slot 9. Cancel, Pause and Resume follow at 18 to 20.
struct ICoreWebView2DownloadOperation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(UnusedHandler*, EventRegistrationToken*) = 0;    // 3
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) = 0;                  // 4
    virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(UnusedHandler*, EventRegistrationToken*) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) = 0;                // 6
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                                       EventRegistrationToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                               // 9
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) = 0;              // 10
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) = 0;                        // 11
    // Byte counts are signed 64-bit values written through the pointer.
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) = 0;              // 12
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) = 0;                    // 13
    virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* value) = 0;                // 14
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;                   // 15
    virtual HRESULT STDMETHODCALLTYPE get_State(DOWNLOAD_STATE* state) = 0;                   // 16
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(DOWNLOAD_INTERRUPT_REASON* reason) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;                                           // 18
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;                                            // 19
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                                           // 20
    virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) = 0;                         // 21
};

// The handler can cancel the download, set the result file path, or mark it handled; GetDeferral
// at 10 lets it decide after Invoke returns.
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                                          // 4
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                                           // 5
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;                                  // 6
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;                                  // 7
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                                        // 8
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                                         // 9
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;                     // 10
};

// ---- interface identifiers ------------------------------------------------------------------

// {Data1-Data2-Data3-Data4[0..1]-Data4[2..7]}
inline constexpr IID IID_ICoreWebView2Environment = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
// Each constant is the identifier the engine gives the interface of the same name. QueryInterface
// compares all sixteen bytes, so one wrong byte makes the request fail as if the interface did not
// exist. Being inline constexpr, each has one definition shared by every file that includes this
// header.
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
// The host implements the options interface, so its QueryInterface must answer for this identifier
// as well as for IUnknown's.
inline constexpr IID IID_ICoreWebView2EnvironmentOptions = {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
inline constexpr IID IID_ICoreWebView2Controller = {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
inline constexpr IID IID_ICoreWebView2Controller4 = {0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}};
inline constexpr IID IID_ICoreWebView2 = {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr IID IID_ICoreWebView2_4 = {0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}};
inline constexpr IID IID_ICoreWebView2_22 = {0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};
inline constexpr IID IID_ICoreWebView2Settings = {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr IID IID_ICoreWebView2Settings3 = {0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
inline constexpr IID IID_ICoreWebView2Settings4 = {0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
inline constexpr IID IID_ICoreWebView2Settings5 = {0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
inline constexpr IID IID_ICoreWebView2Settings6 = {0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
inline constexpr IID IID_ICoreWebView2Settings9 = {0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}};
// The host's event handlers are handed to the engine, so each handler's QueryInterface has to
// answer for its own identifier here.
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler = {0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
inline constexpr IID IID_ICoreWebView2ContentLoadingEventHandler = {0x364471E7, 0xF2BE, 0x4910, {0xBD, 0xBA, 0xD7, 0x20, 0x77, 0xD5, 0x1C, 0x4B}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler = {0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler = {0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventHandler = {0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
inline constexpr IID IID_ICoreWebView2DownloadStartingEventHandler = {0xEFEDC989, 0xC396, 0x41CA, {0x83, 0xF7, 0x07, 0xF8, 0x45, 0xA5, 0x57, 0x24}};
inline constexpr IID IID_ICoreWebView2StateChangedEventHandler = {0x81336594, 0x7EDE, 0x4BA9, {0xBF, 0x71, 0xAC, 0xF0, 0xA9, 0x5B, 0x58, 0xDD}};
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler = {0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};
inline constexpr IID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};

// The engine's own objects (event arguments, requests, answers, downloads):
// declared for stand-in engines, which answer QueryInterface with them.
inline constexpr IID IID_ICoreWebView2Controller2 = {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
// A QueryInterface answer for a derived version must also answer for these bases, because a
// Controller4 pointer is also a Controller3 and a Controller2, and likewise through the web view
// versions.
inline constexpr IID IID_ICoreWebView2Controller3 = {0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}};
inline constexpr IID IID_ICoreWebView2_2 = {0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
inline constexpr IID IID_ICoreWebView2_3 = {0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}};
inline constexpr IID IID_ICoreWebView2Settings2 = {0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
inline constexpr IID IID_ICoreWebView2Settings7 = {0x488DC902, 0x35EF, 0x42D2, {0xBC, 0x7D, 0x94, 0xB6, 0x5C, 0x4B, 0xC4, 0x9C}};
inline constexpr IID IID_ICoreWebView2Settings8 = {0x9E6B0E8F, 0x86AD, 0x4E81, {0x81, 0x47, 0xA9, 0xB5, 0xED, 0xB6, 0x86, 0x50}};
// The arguments, requests, answers, deferrals and downloads are objects the engine creates, so
// their identifiers sit with the bases above, apart from those the host itself implements.
inline constexpr IID IID_ICoreWebView2Deferral = {0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
inline constexpr IID IID_ICoreWebView2NavigationStartingEventArgs = {0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventArgs = {0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs = {0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventArgs = {0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
inline constexpr IID IID_ICoreWebView2WebResourceRequest = {0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
inline constexpr IID IID_ICoreWebView2WebResourceResponse = {0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
inline constexpr IID IID_ICoreWebView2HttpRequestHeaders = {0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
inline constexpr IID IID_ICoreWebView2HttpHeadersCollectionIterator = {0x0702FC30, 0xF43B, 0x47BB, {0xAB, 0x52, 0xA4, 0x2C, 0xB5, 0x52, 0xAD, 0x9F}};
inline constexpr IID IID_ICoreWebView2DownloadStartingEventArgs = {0xE99BBE21, 0x43E9, 0x4544, {0xA7, 0x32, 0x28, 0x27, 0x64, 0xEA, 0xFA, 0x60}};
inline constexpr IID IID_ICoreWebView2DownloadOperation = {0x3D6B6CF2, 0xAFE1, 0x44C7, {0xA9, 0x95, 0xC6, 0x51, 0x17, 0x71, 0x43, 0x36}};

// ---- the loader library, loaded at run time ------------------------------------------------

inline constexpr const wchar_t* LOADER_LIBRARY = L"WebView2Loader.dll";
// The export names are narrow strings because GetProcAddress takes a char name, while the library
// name is wide, for LoadLibraryW.
inline constexpr const char* CREATE_ENVIRONMENT_WITH_OPTIONS = "CreateCoreWebView2EnvironmentWithOptions";
// The function behind this export writes a version string for the caller to free, and with it a
// browser folder of null the loader uses the engine installed on the system.
inline constexpr const char* GET_AVAILABLE_BROWSER_VERSION = "GetAvailableCoreWebView2BrowserVersionString";

using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder, LPWSTR* version);

}  // namespace webview2

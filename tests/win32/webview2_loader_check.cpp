// The runtime test and the environments, against a stand-in of the engine's
// loader library placed beside this test (tests/win32/loader_stub): what
// the loader answers decides the runtime test, and each environment is
// requested once per user data folder with the browser arguments and the
// interface language, its answer awaited through the message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/win32/webview2_environment.h"
#include "tests/win32/loader_stub/loader_stub.h"
#include "tests/win32/webview2_fake.h"

namespace {

using platform::WebViewEnvironment;

LoaderStubControl control() {
    // The first runtime test loads the library.
    (void)platform::native::web_view_runtime_available();
    HMODULE stub = GetModuleHandleW(webview2::LOADER_LIBRARY);
    if (!stub) return nullptr;
    return reinterpret_cast<LoaderStubControl>(reinterpret_cast<void*>(GetProcAddress(stub, LOADER_STUB_CONTROL)));
}

// An environment stand-in that outlives the backend's table of
// environments, which is kept until the process ends.
webview2_fake::Object& lasting_environment() { return *new webview2_fake::Object; }

TEST(WebView2Runtime, AvailableOnlyWhenTheLoaderNamesAVersion) {
    auto set = control();
    ASSERT_NE(set, nullptr) << "the loader stand-in was not loaded from the test's folder";
    struct Case {
        HRESULT result;
        const wchar_t* version;
        bool available;
    };
    const std::vector<Case> cases = {
        {S_OK, L"120.0.2210.91", true},
        {S_OK, L"121.0.2277.4 beta", true},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr, false},
        {E_FAIL, L"120.0.2210.91", false},
        {S_OK, nullptr, false},
        {S_OK, L"", false},
    };
    for (const auto& c : cases) {
        set(c.result, c.version, S_OK, nullptr);
        EXPECT_EQ(platform::native::web_view_runtime_available(), c.available)
            << std::hex << c.result << " " << (c.version ? "version" : "none");
    }
}

TEST(WebView2Environment, OnePerFolderMadeWithTheArgumentsAndTheLanguage) {
    auto set = control();
    ASSERT_NE(set, nullptr);
    auto& engine_environment = lasting_environment();
    LoaderStubRecord* record = set(S_OK, L"1", S_OK, reinterpret_cast<IUnknown*>(&engine_environment));
    const int before = record->creations;

    const WebViewEnvironment profile{"C:\\Users\\u\\AppData\\Local\\app.torvane.desktop",
                                     "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
                                     " --autoplay-policy=no-user-gesture-required",
                                     "de-AT"};
    auto first = platform::win32::webview2_environment(profile);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->get(), reinterpret_cast<webview2::ICoreWebView2Environment*>(&engine_environment));
    EXPECT_EQ(record->creations, before + 1);
    EXPECT_FALSE(record->browser_folder_given) << "the installed runtime is asked for";
    EXPECT_EQ(record->user_data_folder, L"C:\\Users\\u\\AppData\\Local\\app.torvane.desktop");
    ASSERT_TRUE(record->options_given);
    EXPECT_EQ(record->arguments,
              L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(record->language, L"de-AT");

    // The same folder: the environment is reused, nothing is asked for.
    auto again = platform::win32::webview2_environment(profile);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());
    EXPECT_EQ(record->creations, before + 1);

    // No folder and no language: the engine's defaults, a second environment.
    WebViewEnvironment defaults{std::nullopt, "--x", std::nullopt};
    ASSERT_TRUE(platform::win32::webview2_environment(defaults));
    EXPECT_EQ(record->creations, before + 2);
    EXPECT_FALSE(record->user_data_folder_given);
    EXPECT_TRUE(record->arguments_given);
    EXPECT_FALSE(record->language_given) << "an unknown language is left to the runtime";
}

TEST(WebView2Environment, AFailedCreationIsReportedAndTriedAgainLater) {
    auto set = control();
    ASSERT_NE(set, nullptr);
    LoaderStubRecord* record = set(S_OK, L"1", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr);
    const WebViewEnvironment denied{"C:\\denied", "--x", std::nullopt};
    auto made = platform::win32::webview2_environment(denied);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().text.find("CreateCoreWebView2EnvironmentWithOptions"), std::string::npos)
        << made.error().text;
    EXPECT_NE(made.error().text.find("0x80070005"), std::string::npos) << made.error().text;
    const int tried = record->creations;
    set(S_OK, L"1", S_OK, reinterpret_cast<IUnknown*>(&lasting_environment()));
    ASSERT_TRUE(platform::win32::webview2_environment(denied));
    EXPECT_EQ(record->creations, tried + 1);
}

}  // namespace

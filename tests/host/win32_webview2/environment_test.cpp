// The application's WebView2 environment over a replaced engine factory:
// what the factory is given, when the missing-runtime notice comes, and
// the seam where a window's web view is made.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/environment.hpp"
#include "host/win32_webview2/missing_runtime_dialog.hpp"
#include "host/win32_webview2/window.hpp"

namespace {

using namespace plenora::host;
using namespace plenora::host::win32;
namespace fs = std::filesystem;
using Handler = webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// An environment that only knows who it is.
class FakeEnvironment final : public webview2::ICoreWebView2Environment {
public:
    // Answers only for IUnknown and the first environment interface. Code that asks for a later
    // revision gets null and E_NOINTERFACE. The AddRef is needed because a successful query hands
    // the caller a reference to release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, uuid)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts but deletes nothing, since the fake is a plain member of the fixture and not a heap
    // object. Reaching zero therefore has no effect.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND, webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                        webview2::ICoreWebView2WebResourceResponse**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    ULONG references = 1;
};

// Takes over a string from the COM task allocator: copies it, then frees it. Null becomes the text
// "<null>", so a test can tell a null option from an empty one.
std::wstring taken(LPWSTR text) {
    std::wstring out = text ? text : L"<null>";
    CoTaskMemFree(text);
    return out;
}

// What the replaced factory and notice recorded. Tests that loop assign a fresh value each round,
// because the fixture lives for the whole test body. second_options starts as S_OK, so expecting
// E_NOINTERFACE also proves that the query ran.
struct Seen {
    int factory_calls = 0;
    int notices = 0;
    std::wstring folder;
    std::wstring arguments, language, target;
    HRESULT second_options = S_OK;
};

// Returned gives the result as the factory's own return value and leaves the handler alone. The
// other two return S_OK and report through the handler, either inside the factory call or from a
// posted job.
enum class Delivery { Returned, CompletedAtOnce, CompletedLater };

class Environment : public ::testing::Test {
protected:
    // Has to run before answer(), which dereferences core. The notice is replaced by a counter, so
    // a missing runtime raises a number here and not a dialog.
    App build() {
        Config config;
        config.identifier = "com.plenora.desktop.test";
        auto app = AppBuilder().build(std::move(config));
        EXPECT_TRUE(app);
        core = std::dynamic_pointer_cast<Win32App>(app->core());
        core->environment().set_missing_runtime_notice([this] { ++seen.notices; });
        return *app;
    }

    // A factory answering result in the way given, each call.
    void answer(HRESULT result, Delivery delivery) { answer(std::vector{result}, delivery); }
    // A factory answering its calls with results in turn, the last one for
    // every further call.
    void answer(std::vector<HRESULT> results, Delivery delivery) {
        core->environment().set_factory([this, results, delivery](PCWSTR folder, IUnknown* options,
                                                                  Handler* handler) -> HRESULT {
            // With {E_FAIL, S_OK} the calls use index 0, then 1, then min(2, 1) = 1 from there on.
            // The list must hold at least one result, as size() - 1 would wrap on an empty one.
            const HRESULT result =
                results[std::min<std::size_t>(seen.factory_calls, results.size() - 1)];
            ++seen.factory_calls;
            seen.folder = folder ? folder : L"<null>";
            auto* o = static_cast<webview2::ICoreWebView2EnvironmentOptions*>(options);
            LPWSTR text = nullptr;
            o->get_AdditionalBrowserArguments(&text);
            seen.arguments = taken(text);
            // taken() has just freed the previous string, so the pointer is cleared before its
            // address is passed on. A getter that writes nothing then reads as "<null>" and not as
            // freed memory.
            o->get_Language(&(text = nullptr));
            seen.language = taken(text);
            o->get_TargetCompatibleBrowserVersion(&(text = nullptr));
            seen.target = taken(text);
            void* other = nullptr;
            // ICoreWebView2EnvironmentOptions2: the engine falls back to defaults.
            static constexpr GUID options2 = webview2::make_iid("FF85C98A-1BA7-4A6B-90C8-2B752C89E9E2");
            seen.second_options = options->QueryInterface(options2, &other);
            if (delivery == Delivery::Returned) return result;
            // A failure comes with a null environment, a success with the fake. The Release pairs
            // with the AddRef below, and the tests confirm the balance through live_callbacks().
            auto deliver = [this, result, handler] {
                handler->Invoke(result, SUCCEEDED(result) ? &fake : nullptr);
                handler->Release();
            };
            // The posted job runs after this function has returned, when the caller may have let
            // go of its handler. The extra reference keeps the handler alive until then.
            handler->AddRef();
            if (delivery == Delivery::CompletedAtOnce)
                deliver();
            else
                core->post(deliver);
            return S_OK;
        });
    }

    WindowOptions main() {
        WindowOptions options;
        options.label = "main";
        options.title = "environment test";
        return options;
    }

    // Members are destroyed in reverse order, so core goes first, while the seen and fake that its
    // factory and notice refer to still exist. Keep core last.
    Seen seen;
    FakeEnvironment fake;
    std::shared_ptr<Win32App> core;
};

TEST_F(Environment, AMissingRuntimeShowsTheNoticeOnceAndFailsTheWindow) {
    for (const auto delivery : {Delivery::Returned, Delivery::CompletedAtOnce, Delivery::CompletedLater}) {
        seen = {};
        App app = build();
        answer(kRuntimeMissing, delivery);
        auto window = app.build_window(main());
        ASSERT_FALSE(window);
        EXPECT_EQ(window.error().message, "the WebView2 runtime is not installed (0x80070002)");
        EXPECT_EQ(seen.notices, 1);
        EXPECT_EQ(seen.factory_calls, 1) << "no runtime is not tried again";
        EXPECT_FALSE(app.window("main"));
        // The title is the one main() sets, so a native window left behind by the failed build
        // would be found here.
        EXPECT_EQ(FindWindowW(kWindowClass, L"environment test"), nullptr);
        EXPECT_EQ(live_callbacks(), 0) << "the completion handler is released";
    }
}

TEST_F(Environment, OtherFailuresAreReportedWithoutTheNotice) {
    // E_FAIL prints as 0x80004005. ERROR_INVALID_STATE is 5023, or 0x139F, and wrapped as an
    // HRESULT it prints as 0x8007139F.
    for (const HRESULT failure : {E_FAIL, HRESULT_FROM_WIN32(ERROR_INVALID_STATE)}) {
        for (const auto delivery : {Delivery::Returned, Delivery::CompletedLater}) {
            seen = {};
            App app = build();
            answer(failure, delivery);
            auto window = app.build_window(main());
            ASSERT_FALSE(window);
            // The text needs 11 characters: "0x", eight digits and the terminator.
            char code[16];
            std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(failure));
            EXPECT_EQ(window.error().message, std::string("WebView2 could not start (") + code + ")");
            EXPECT_EQ(seen.notices, 0);
            // Only a failed completion is tried once more.
            EXPECT_EQ(seen.factory_calls, delivery == Delivery::Returned ? 1 : 2);
        }
    }
}

// A first completion can fail while an earlier copy's browser process is
// still ending: the whole search and call once more, as Microsoft's loader.
TEST_F(Environment, AFailedCompletionIsTriedOnceMore) {
    // Returned is left out because a failure returned by the factory call itself is not retried.
    for (const auto delivery : {Delivery::CompletedAtOnce, Delivery::CompletedLater}) {
        seen = {};
        App app = build();
        answer({E_FAIL, S_OK}, delivery);
        auto environment = core->browser_environment();
        ASSERT_TRUE(environment) << environment.error().message;
        EXPECT_EQ(environment->get(), &fake);
        EXPECT_EQ(seen.factory_calls, 2);
        EXPECT_EQ(seen.notices, 0);
        environment = {};
        EXPECT_EQ(live_callbacks(), 0) << "both completion handlers are released";
    }
    // A retry that finds no runtime any more: the notice after all.
    seen = {};
    App app = build();
    core->environment().set_factory([this](PCWSTR, IUnknown*, Handler* handler) -> HRESULT {
        // The post-increment lets the first call see 0 and go on to post E_FAIL. The second sees 1
        // and returns the missing-runtime code directly, so the retry fails in another way than
        // the first try.
        if (seen.factory_calls++ > 0) return kRuntimeMissing;
        handler->AddRef();
        core->post([handler] {
            handler->Invoke(E_FAIL, nullptr);
            handler->Release();
        });
        return S_OK;
    });
    auto window = app.build_window(main());
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "the WebView2 runtime is not installed (0x80070002)");
    EXPECT_EQ(seen.factory_calls, 2);
    EXPECT_EQ(seen.notices, 1);
}

TEST_F(Environment, TheFactoryGetsTheProfileFolderAndOurOptionsOnce) {
    App app = build();
    answer(S_OK, Delivery::CompletedLater);
    auto first = core->browser_environment();
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->get(), &fake);
    // The second request must be served from the environment already found, which the factory
    // count of one shows.
    auto again = core->browser_environment();
    ASSERT_TRUE(again);
    EXPECT_EQ(seen.factory_calls, 1);

    // The expected folder is the user's local application data folder plus the identifier set in
    // build(). The shell allocates the path, so it is freed after the comparison.
    PWSTR local = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    EXPECT_EQ(seen.folder, (fs::path(local) / L"com.plenora.desktop.test").wstring());
    CoTaskMemFree(local);
    EXPECT_EQ(seen.arguments,
              L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              L"--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(seen.language, L"<null>");
    // Both checks are needed: a null version would come back as "<null>", which is not empty.
    EXPECT_FALSE(seen.target.empty());
    EXPECT_NE(seen.target, L"<null>");
    EXPECT_EQ(seen.second_options, E_NOINTERFACE);
    EXPECT_EQ(seen.notices, 0);
    EXPECT_EQ(live_callbacks(), 0);
}

// A found environment is the one the engine glue asks for the window's
// controller; this fake has none to give, so the build fails there.
TEST_F(Environment, AFoundEnvironmentReachesTheEngineGlue) {
    App app = build();
    answer(S_OK, Delivery::CompletedLater);
    auto window = app.build_window(main());
    ASSERT_FALSE(window);
    // 0x80004001 is E_NOTIMPL, the answer of the fake's CreateCoreWebView2Controller. Seeing it
    // proves that the build got past the environment and asked this very object.
    EXPECT_EQ(window.error().message, "WebView2: creating the web view failed (0x80004001)");
    EXPECT_EQ(seen.notices, 0);
    EXPECT_FALSE(app.window("main"));
}

TEST(MissingRuntimeDialog, TheTextAndTheLink) {
    EXPECT_EQ(missing_runtime_text(),
              L"Could not find the WebView2 Runtime.\n\n"
              L"Make sure it is installed or download it from "
              L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
              L"https://developer.microsoft.com/microsoft-edge/webview2/</a>\n\n"
              L"You may have it installed on another user account, but it is not available for "
              L"this one.");
    std::vector<std::wstring> opened;
    const LinkOpener open = [&](std::wstring_view url) { opened.emplace_back(url); };
    // The callback gets the opener as an address in its reference data, so the opener must be a
    // named object that outlives the calls.
    const auto reference = reinterpret_cast<LONG_PTR>(&open);
    const wchar_t* link = L"https://developer.microsoft.com/microsoft-edge/webview2/";
    EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_HYPERLINK_CLICKED, 0,
                                              reinterpret_cast<LPARAM>(link), reference),
              S_OK);
    // These notifications carry the same link, so a callback that ignored the notification code
    // would open it again and fail the comparison below.
    for (const UINT other : {TDN_CREATED, TDN_BUTTON_CLICKED, TDN_DESTROYED})
        EXPECT_EQ(missing_runtime_dialog_callback(nullptr, other, IDOK,
                                                  reinterpret_cast<LPARAM>(link), reference),
                  S_OK);
    EXPECT_EQ(opened, std::vector<std::wstring>{link});
}

}  // namespace

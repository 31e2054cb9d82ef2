/*
 * Creates the WebView2 environment on first demand and keeps it for later callers. ensure starts
 * the creation through the factory, then runs the caller's pump until the completion handler marks
 * the shared Creation as done, and turns its result into an environment or an error. Calls that
 * arrive from inside that pump wait on the same Creation through pending_. The options object
 * handed to the engine is a COM object that counts its own references and gives out its strings as
 * copies.
 */
#include "host/win32_webview2/environment.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/hand_off.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/folders.hpp"
#include "host/win32_webview2/missing_runtime_dialog.hpp"
#include "host/win32_webview2/runtime_loader.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

namespace {

HRESULT copy_out(const std::wstring& text, LPWSTR* value, bool empty_is_none) {
    // The output is nulled before anything can fail, so a caller never reads a stale pointer after
    // an error.
    if (!value) return E_POINTER;
    *value = nullptr;
    if (empty_is_none && text.empty()) return S_OK;
    // The terminator is counted in: "en" takes (2 + 1) * 2 = 6 bytes. The block belongs to the
    // caller, who frees it with CoTaskMemFree.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), bytes);
    *value = copy;
    return S_OK;
}

std::string hresult_text(HRESULT result) {
    // "0x", eight digits and the terminator need 11 characters. E_FAIL comes out as 0x80004005.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

com_ptr<EnvironmentOptions> EnvironmentOptions::make() {
    // The count starts at 1 in the constructor, and that first reference is the one adopted here.
    return com_ptr<EnvironmentOptions>::adopt(new EnvironmentOptions());
}

// Only the first options interface: the engine takes its defaults for the rest.
HRESULT EnvironmentOptions::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, uuid)) {
        *out = static_cast<webview2::ICoreWebView2EnvironmentOptions*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() { return ++references_; }

ULONG EnvironmentOptions::Release() {
    // The count is kept in a local because the object no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return copy_out(arguments_, value, true);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    arguments_ = value ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copy_out(language_, value, true); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    language_ = value ? value : L"";
    return S_OK;
}
// Never empty: an options object without a target version is refused.
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return copy_out(target_version_.empty() ? std::wstring(kTargetBrowserVersion) : target_version_,
                    value, false);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    target_version_ = value ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    single_sign_on_ = allow;
    return S_OK;
}

// The state of one creation, owned jointly by ensure and the completion handlers, so a completion
// that comes after ensure has given up still writes to live memory. result and environment mean
// something only once done is true.
struct BrowserEnvironment::Creation {
    EngineFactory factory;
    std::wstring folder;
    com_ptr<EnvironmentOptions> options;
    bool done = false;
    HRESULT result = E_FAIL;
    com_ptr<webview2::ICoreWebView2Environment> environment;
};

// One search and call. A failed completion other than a missing runtime
// makes the whole of it once more, as Microsoft's loader does, so that a
// start while an earlier copy's browser process is still ending goes on.
void BrowserEnvironment::attempt(const std::shared_ptr<Creation>& creation, Retry retry) {
    // answered belongs to this attempt and done to the whole creation. With both, a second
    // completion of the same attempt is ignored, while the retry, which has its own answered, can
    // still finish the creation.
    auto answered = std::make_shared<bool>(false);
    auto handler = make_callback<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [creation, retry, answered](HRESULT result,
                                    webview2::ICoreWebView2Environment* environment) -> HRESULT {
            if (*answered || creation->done) return S_OK;
            *answered = true;
            // done stays false here, so the pump in ensure keeps waiting across the retry. A first
            // completion with E_FAIL starts attempt two; whatever that one reports is final, since
            // it runs with Retry::Never.
            if (FAILED(result) && result != kRuntimeMissing && retry == Retry::Once) {
                attempt(creation, Retry::Never);
                return S_OK;
            }
            creation->done = true;
            creation->result = result;
            // As Microsoft's loader hands it on: asked for by its IID.
            if (SUCCEEDED(result) && environment)
                creation->environment =
                    com_ptr<webview2::ICoreWebView2Environment>::retain(environment)
                        .query<webview2::ICoreWebView2Environment>();
            return S_OK;
        });
    const HRESULT started =
        creation->factory(creation->folder.c_str(), creation->options.get(), handler.get());
    // A call that fails outright may never invoke the handler, so its error is recorded here, or
    // the wait would not end. It is not retried. If the handler has already answered, its outcome
    // stands, including a retry it started.
    if (FAILED(started) && !*answered && !creation->done) {
        creation->done = true;
        creation->result = started;
    }
}

BrowserEnvironment::BrowserEnvironment()
    : factory_(create_environment_with_installed_runtime),
      notice_([] {
          show_missing_runtime_dialog(
              [](std::wstring_view url) { (void)SystemHandOff().pass(narrow(url)); });
      }) {}

Result<com_ptr<webview2::ICoreWebView2Environment>> BrowserEnvironment::ensure(
    const Config& config, const Pump& pump) {
    // Checked before the callback test, so an environment that already exists is also served
    // inside an engine callback.
    if (environment_) return environment_.share();
    // The wait below is a nested loop, which no engine callback may be under.
    if (in_engine_callback()) return fail("the WebView2 environment is not ready yet");
    // Asked again by a job that the wait below runs (windows whose browser
    // ended make their web views anew one after another): the creation under
    // way serves all of them.
    if (pending_) {
        // A copy of the pointer, as the outer ensure resets pending_ when its own wait ends.
        const auto outcome = pending_;
        if (!pump([&] { return outcome->done; })) return fail("the application is ending");
        if (FAILED(outcome->result) || !outcome->environment)
            return fail("WebView2 could not start (" + hresult_text(outcome->result) + ")");
        // This call runs inside the outer call's pump and returns first, so it stores the
        // environment itself.
        environment_ = outcome->environment.share();
        return environment_.share();
    }
    const auto folder = browser_data_folder(config);
    if (!folder) return fail("no local application-data folder for the WebView2 profile");

    auto outcome = std::make_shared<Creation>();
    // The factory is copied, so replacing it during the wait affects only later creations.
    outcome->factory = factory_;
    outcome->folder = folder->wstring();
    outcome->options = EnvironmentOptions::make();
    attempt(outcome, Retry::Once);
    pending_ = outcome;
    const bool waited = pump([&] { return outcome->done; });
    // Cleared before the outcome is looked at, so after a failure the next ensure starts a new
    // creation instead of joining a finished one.
    pending_.reset();
    if (!waited) return fail("the application is ending");

    if (outcome->result == kRuntimeMissing) {
        // Only the call that started the creation shows the notice; those waiting on pending_ just
        // return an error.
        if (notice_) notice_();
        return fail("the WebView2 runtime is not installed (" + hresult_text(kRuntimeMissing) + ")");
    }
    if (FAILED(outcome->result))
        return fail("WebView2 could not start (" + hresult_text(outcome->result) + ")");
    // Success can still come without an environment, when the engine passed none or the query for
    // the interface gave none.
    if (!outcome->environment) return fail("WebView2 gave no environment");
    environment_ = outcome->environment.share();
    return environment_.share();
}

}  // namespace plenora::host::win32

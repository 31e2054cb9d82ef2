// The application's one WebView2 environment: our options object, the
// creation through the runtime's loader (or a replacement in tests), and
// the missing-runtime notice.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/config.hpp"
#include "host/error.hpp"
#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/runtime_loader.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::host::win32 {

// The browser switches every web view gets.
inline constexpr wchar_t kBrowserArguments[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";

// Our ICoreWebView2EnvironmentOptions: getters hand out CoTaskMem copies.
class EnvironmentOptions final : public webview2::ICoreWebView2EnvironmentOptions {
public:
    static com_ptr<EnvironmentOptions> make();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    EnvironmentOptions() = default;
    ~EnvironmentOptions() = default;
    std::atomic<ULONG> references_{1};
    std::wstring arguments_ = kBrowserArguments;
    std::wstring language_;  // empty: the engine's own choice
    std::wstring target_version_ = kTargetBrowserVersion;
    BOOL single_sign_on_ = FALSE;
};

// Starts the environment's creation: the runtime's loader by default.
using EngineFactory = std::function<HRESULT(
    PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

class BrowserEnvironment {
public:
    using Pump = std::function<bool(const std::function<bool()>& done)>;

    BrowserEnvironment();
    void set_factory(EngineFactory factory) { factory_ = std::move(factory); }
    void set_missing_runtime_notice(std::function<void()> notice) { notice_ = std::move(notice); }

    // The environment, created on first use for the profile folder of
    // config's identifier, waiting in pump for the engine. Without a runtime
    // the notice is shown (and waited for) before the error comes back.
    Result<com_ptr<webview2::ICoreWebView2Environment>> ensure(const Config& config,
                                                               const Pump& pump);
    // The browser process behind ended exited: the next ensure makes a new
    // environment, unless another window has made it anew already.
    void forget(webview2::ICoreWebView2Environment* ended) {
        if (environment_.get() == ended) environment_.reset();
    }

private:
    struct Creation;
    enum class Retry { Once, Never };
    static void attempt(const std::shared_ptr<Creation>& creation, Retry retry);

    EngineFactory factory_;
    std::function<void()> notice_;
    com_ptr<webview2::ICoreWebView2Environment> environment_;
    std::shared_ptr<Creation> pending_;  // the creation being waited for
};

}  // namespace plenora::host::win32

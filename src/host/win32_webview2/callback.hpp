// Handler objects for the engine's events and completions, made from a
// function: the engine holds them by COM reference, and what they call holds
// the window's engine state only weakly, so no cycle keeps a window alive.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::host::win32 {

// How deep the thread is inside engine callbacks: a window without an opener
// waits for the engine in a nested loop, which must never run inside one.
int& engine_callback_depth();
inline bool in_engine_callback() { return engine_callback_depth() > 0; }

// Handler objects alive in the process, for tests that check none is left.
std::atomic<long>& live_callbacks();

template <class Interface, class Signature = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Interface {
public:
    explicit Callback(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {
        ++live_callbacks();
    }
    ~Callback() { --live_callbacks(); }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, Interface::uuid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        // The function may remove this handler, dropping the engine's reference.
        const auto self = com_ptr<Interface>::retain(this);
        struct Depth {
            Depth() { ++engine_callback_depth(); }
            ~Depth() { --engine_callback_depth(); }
        } depth;
        // No exception may cross into the engine.
        try {
            return function_ ? function_(args...) : S_OK;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    std::function<HRESULT(Args...)> function_;
    std::atomic<ULONG> references_{1};
};

// A new handler object; the pointer owns its first reference.
template <class Interface, class Function>
com_ptr<Interface> make_callback(Function function) {
    using Made = Callback<Interface>;
    return com_ptr<Interface>::adopt(new Made(std::move(function)));
}

}  // namespace plenora::host::win32

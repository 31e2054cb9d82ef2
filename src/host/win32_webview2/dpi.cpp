/*
 * Sets the process's DPI awareness and finds the DPI to lay windows out by, through entry points
 * looked up at run time, so a missing one selects a fallback instead of stopping the program from
 * loading. The lookup of a DPI narrows step by step: the window itself, then its nearest monitor,
 * then the screen, then kDefaultDpi. Sizing and scaling take the DPI as an argument and look
 * nothing up about the window. Awareness has to be set before the first window exists, because
 * Windows fixes it for the process early.
 */
#include "host/win32_webview2/dpi.hpp"

#include <cstdint>

namespace plenora::host::win32 {

namespace {

constexpr int kProcessPerMonitorDpiAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int kMonitorEffectiveDpi = 0;        // MDT_EFFECTIVE_DPI

using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetProcessAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using DpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <class Fn>
Fn lookup(const wchar_t* module, const char* name) {
    // A module already loaded is used as it is; otherwise it is loaded from the system directory
    // only. The handle is not freed, so the returned pointer stays valid for the run.
    HMODULE handle = GetModuleHandleW(module);
    if (!handle) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!handle) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

// Resolved once: these exist or not for the whole run.
struct DpiFunctions {
    DpiForWindowFn for_window = lookup<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    DpiForMonitorFn for_monitor = lookup<DpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    AdjustForDpiFn adjust = lookup<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
};

const DpiFunctions& functions() {
    static const DpiFunctions resolved;
    return resolved;
}

UINT screen_dpi() {
    HDC screen = GetDC(nullptr);
    // Without a screen context there is nothing to measure, and 96 makes scale_by_dpi return its
    // value unchanged.
    if (!screen) return kDefaultDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT monitor_dpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    // The HRESULT alone is not enough: a DPI of 0 would scale every size to nothing, so it falls
    // through to the screen's.
    if (monitor && functions().for_monitor &&
        SUCCEEDED(functions().for_monitor(monitor, kMonitorEffectiveDpi, &x, &y)) && x > 0)
        return x;
    return screen_dpi();
}

}  // namespace

DpiAwarenessCalls system_dpi_awareness_calls() {
    DpiAwarenessCalls calls;
    if (auto fn = lookup<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
        calls.set_context = fn;
    if (auto fn = lookup<SetProcessAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness"))
        calls.set_process_awareness = fn;
    if (auto fn = lookup<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) calls.set_aware = fn;
    return calls;
}

DpiAwarenessCalls& start_up_dpi_awareness_calls() {
    static DpiAwarenessCalls calls = system_dpi_awareness_calls();
    return calls;
}

void become_dpi_aware(const DpiAwarenessCalls& calls) {
    if (calls.set_context) {
        if (!calls.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            calls.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
        return;
    }
    if (calls.set_process_awareness) {
        calls.set_process_awareness(kProcessPerMonitorDpiAware);
        return;
    }
    if (calls.set_aware) calls.set_aware();
}

UINT window_dpi(HWND window) {
    if (functions().for_window) {
        // GetDpiForWindow gives 0 for an invalid window, which moves on to the monitor.
        if (const UINT dpi = functions().for_window(window); dpi > 0) return dpi;
    }
    return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT point_dpi(POINT point) { return monitor_dpi(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST)); }

RECT outer_rect_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
    RECT rect{0, 0, width, height};
    if (functions().adjust && functions().adjust(&rect, style, FALSE, ex_style, dpi)) return rect;
    // The failed call may have changed rect, so the fallback starts again from the plain client
    // size.
    rect = RECT{0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    return rect;
}

int scale_by_dpi(int value, UINT dpi) {
    // Widened to 64 bits so that the product cannot overflow. For 3 at 144 DPI: 432 + 48 = 480,
    // and 480 / 96 = 5, where the exact value is 4.5. Negative values are rounded on their
    // magnitude, so -3 gives -5.
    const std::int64_t scaled = static_cast<std::int64_t>(value) * dpi;
    const std::int64_t half = kDefaultDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kDefaultDpi
                                        : -((-scaled + half) / kDefaultDpi));
}

}  // namespace plenora::host::win32

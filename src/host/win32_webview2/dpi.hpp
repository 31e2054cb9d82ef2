// Per-monitor DPI: the process-wide awareness set at start-up, and the
// window and monitor DPI that logical sizes are scaled by.
#pragma once

#include <windows.h>

#include <functional>

namespace plenora::host::win32 {

inline constexpr UINT kDefaultDpi = 96;

// The system's awareness calls, each empty where this Windows lacks it.
struct DpiAwarenessCalls {
    std::function<BOOL(DPI_AWARENESS_CONTEXT)> set_context;  // SetProcessDpiAwarenessContext
    std::function<HRESULT(int)> set_process_awareness;       // SetProcessDpiAwareness (shcore)
    std::function<BOOL()> set_aware;                         // SetProcessDPIAware
};

DpiAwarenessCalls system_dpi_awareness_calls();
// The calls AppBuilder::build makes: the system's, unless a test has put its
// own in their place.
DpiAwarenessCalls& start_up_dpi_awareness_calls();

// Per-monitor v2, else per-monitor. Only where the context call does not
// exist at all, the older calls. A refused context call is not followed by
// them: the refusal means the awareness is already fixed (Wine starts every
// process per-monitor aware and refuses both contexts).
void become_dpi_aware(const DpiAwarenessCalls& calls);

// The DPI a window is drawn at; kDefaultDpi when nothing tells.
UINT window_dpi(HWND window);
// The DPI of the monitor nearest to a point on the virtual screen.
UINT point_dpi(POINT point);

// The outer rectangle, at the origin's offset, of a window whose client
// area is width by height at dpi.
RECT outer_rect_for_client(int width, int height, DWORD style, DWORD ex_style, UINT dpi);

// value × dpi / 96, rounded half away from zero.
int scale_by_dpi(int value, UINT dpi);

}  // namespace plenora::host::win32

#include "host/win32_webview2/message_loop.hpp"

#include <windows.h>

namespace plenora::host::win32 {

int run_message_loop() {
    MSG message;
    // GetMessageW returns -1 on an error and 0 for WM_QUIT; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 1;
}

}  // namespace plenora::host::win32

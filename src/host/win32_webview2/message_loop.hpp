// The host's Win32 message loop, until the Windows backend brings its own:
// dispatches the thread's messages until WM_QUIT.
#pragma once

namespace plenora::host::win32 {

// Returns the exit code that PostQuitMessage gave.
int run_message_loop();

}  // namespace plenora::host::win32

// The shell's execute call that the system hand-off makes; tests put a
// recorder in its place.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>

namespace plenora::host::win32 {

using ShellExecuteCall = std::function<BOOL(SHELLEXECUTEINFOW*)>;

// ShellExecuteExW unless replaced.
ShellExecuteCall& shell_execute_call();

}  // namespace plenora::host::win32

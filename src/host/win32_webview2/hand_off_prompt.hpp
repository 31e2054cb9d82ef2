// The question before a page of another site hands a link to the system:
// "<site> wants to open a <scheme> link", Open or Cancel, over its window.
#pragma once

#include <windows.h>

#include "host/hand_off.hpp"

namespace plenora::host::win32 {

inline constexpr int kOpenButton = 100;

// A task dialog titled "Plenora" over owner, Cancel the default (Return,
// Escape and the close box cancel); its buttons take no input for the first
// half second, so a click or key meant for the page cannot answer it. Runs a
// modal loop: never inside an engine callback. Cancel when it cannot be shown.
HandOffAnswer ask_hand_off(HWND owner, const HandOffQuestion& question);

// The dialog's callback (reference data unused).
HRESULT CALLBACK hand_off_dialog_callback(HWND dialog, UINT notification, WPARAM wparam,
                                          LPARAM lparam, LONG_PTR reference);

}  // namespace plenora::host::win32

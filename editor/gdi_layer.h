// The Windows implementation of the panel layer: GDI pictures, font and pen,
// the window class, and the two thin adapters from Win32 messages to the
// editor logic.
#pragma once

#include <windows.h>

#include "editor/panel_layer.h"

namespace panel {

// The module's one platform; its shared resources belong to the module.
Platform& gdiPlatform();

}  // namespace panel

inline constexpr char kEditorWindowClass[] = "VantrelWindowClass";

LRESULT CALLBACK editorWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

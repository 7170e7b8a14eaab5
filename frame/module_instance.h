// The module's own instance handle, kept by DllMain; the editor loads its
// bitmaps, class and dialog from it.
#pragma once

#if defined(_WIN32)
#include <windows.h>
inline HINSTANCE moduleInstance = nullptr;
#endif

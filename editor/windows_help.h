// Where the Windows panel's Help looks: the help file below the Windows
// directory's parent, and the HTML manual beside the DLL where that file is
// missing. Plain string work, so that every build tests it; gdi_layer.cpp
// asks Windows for the two folders.
#pragma once

namespace panel {

// The help file path for a Windows directory: the directory cut before its
// last backslash, then the fixed tail. False, with path empty, when the
// result would not fit in kPathCapacity.
bool buildHelpPath(const char* windowsDirectory, char* path, unsigned capacity);

// buildHelpPath on what GetWindowsDirectory answered: `length` is its answer,
// 0 on failure and kPathCapacity or more when the directory did not fit.
// `path` holds kPathCapacity characters.
bool helpPathFromWindowsDirectory(const char* directory, unsigned length, char* path);

// The HTML manual beside the module at modulePath (its folder, then
// kManualFileName). False, with path empty, when it would not fit.
bool buildManualPath(const char* modulePath, char* path, unsigned capacity);

}  // namespace panel

/*
 * Turns a folder path handed in by the caller into a full file path. Room for the terminator is
 * checked before the copy, and unless the capacity is zero a failure leaves an empty string.
 * helpPathFromWindowsDirectory first judges the system's length answer, then hands on to
 * buildHelpPath; buildManualPath works alone.
 */
#include "editor/windows_help.h"

#include <cstring>

#include "editor/panel_layout.h"

namespace panel {

bool buildHelpPath(const char* windowsDirectory, char* path, unsigned capacity) {
    if (capacity == 0) return false;
    path[0] = '\0';
    char directory[kPathCapacity];
    const std::size_t length = strnlen(windowsDirectory, kPathCapacity);
    if (length >= kPathCapacity) return false;
    std::memcpy(directory, windowsDirectory, length + 1);
    // Scan back from the terminator to index 1; with no backslash there,
    // only the first character stays.
    std::size_t i = length;
    while (i > 1 && directory[i] != '\\') --i;
    // C:\WINDOWS, length 10, stops the scan at i = 2 and leaves C: in front of the tail.
    if (length > 0) directory[i] = '\0';
    const std::size_t cut = std::strlen(directory);
    const std::size_t tail = sizeof kHelpFileTail - 1;
    // tail leaves out the terminator, so >= keeps one byte free for it.
    if (cut + tail >= capacity || cut + tail >= kPathCapacity) return false;
    std::memcpy(path, directory, cut);
    std::memcpy(path + cut, kHelpFileTail, tail + 1);
    return true;
}

bool buildManualPath(const char* modulePath, char* path, unsigned capacity) {
    if (capacity == 0) return false;
    path[0] = '\0';
    const std::size_t length = strnlen(modulePath, capacity);
    std::size_t folder = 0;  // up to and with the last separator
    for (std::size_t i = 0; i < length; ++i)
        if (modulePath[i] == '\\' || modulePath[i] == '/') folder = i + 1;
    const std::size_t name = sizeof kManualFileName;  // with its terminator
    // length == capacity means that strnlen met no terminator within capacity characters.
    if (length == capacity || folder + name > capacity) return false;
    std::memcpy(path, modulePath, folder);
    std::memcpy(path + folder, kManualFileName, name);
    return true;
}

bool helpPathFromWindowsDirectory(const char* directory, unsigned length, char* path) {
    path[0] = '\0';
    return length > 0 && length < kPathCapacity && buildHelpPath(directory, path, kPathCapacity);
}

}  // namespace panel

/*
 * Turns a user choice or a dpi factor into one of the three panel scales, and keeps the choice in
 * a one-line text file. Reading has no error path: whatever goes wrong comes back as Auto. Writing
 * reports failure instead, and replaces the old file only once the new text is complete on its
 * own.
 */
#include "editor/panel_scale.h"

#include <cstdio>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace panel {

const char* pictureSuffix(Scale s) {
    switch (s) {
        case Scale::k150: return "_150";
        case Scale::k200: return "_200";
        default: return "";
    }
}

const char* scaleLabel(Scale s) {
    switch (s) {
        case Scale::k150: return "150%";
        case Scale::k200: return "200%";
        default: return "100%";
    }
}

Scale scaleForFactor(double factor) {
    // Bounds belong to the larger scale: 1.25 gives 1.5x and 1.75 gives 2x. Without the negated
    // test a NaN would fail both comparisons and end at 2x.
    if (!(factor >= 1.25)) return Scale::k100;  // NaN too
    return factor < 1.75 ? Scale::k150 : Scale::k200;
}

Scale resolveScale(ScaleChoice user, double hostFactor, double screenFactor) {
    switch (user) {
        case ScaleChoice::k100: return Scale::k100;
        case ScaleChoice::k150: return Scale::k150;
        case ScaleChoice::k200: return Scale::k200;
        case ScaleChoice::kAuto: break;
    }
    // A zero, negative or NaN host factor fails this test, so the screen's factor decides.
    return scaleForFactor(hostFactor > 0.0 ? hostFactor : screenFactor);
}

namespace {

struct Named {
    ScaleChoice choice;
    const char* value;
};
constexpr Named kNames[] = {
    {ScaleChoice::kAuto, "auto"}, {ScaleChoice::k100, "100"}, {ScaleChoice::k150, "150"}, {ScaleChoice::k200, "200"}};
constexpr char kKey[] = "scale=";

}  // namespace

ScaleChoice parseScaleChoice(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    // sizeof counts the terminator, hence the 1 taken off. The rest must match exactly:
    // "scale=150" gives "150", while "scale=150%" is Auto.
    if (line.compare(0, sizeof kKey - 1, kKey) != 0) return ScaleChoice::kAuto;
    line.erase(0, sizeof kKey - 1);
    for (const Named& n : kNames)
        if (line == n.value) return n.choice;
    return ScaleChoice::kAuto;
}

std::string formatScaleChoice(ScaleChoice c) {
    for (const Named& n : kNames)
        if (n.choice == c) return std::string(kKey) + n.value + "\n";
    return std::string(kKey) + "auto\n";
}

ScaleChoice readScaleChoice(const std::string& path) {
    if (path.empty()) return ScaleChoice::kAuto;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ScaleChoice::kAuto;
    // The longest valid line has 10 characters, so what a longer file loses here cannot matter.
    char buffer[64];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return parseScaleChoice(std::string(buffer, n));
}

bool writeScaleChoice(const std::string& path, ScaleChoice c) {
    if (path.empty()) return false;
    // Every folder on the way that is not there yet (the first login has no
    // ~/.config); one that cannot be made fails the open below.
    for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
         at = path.find_first_of("/\\", at + 1)) {
        const std::string folder = path.substr(0, at);
        if (folder.size() == 2 && folder[1] == ':') continue;  // a drive
#ifdef _WIN32
        // The result is ignored, since a folder that already exists fails as well.
        _mkdir(folder.c_str());
#else
        mkdir(folder.c_str(), 0755);
#endif
    }
    // Written aside and renamed, so a reader never sees half a file.
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const std::string text = formatScaleChoice(c);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is tested first so that it runs even after a short write. Buffered text may reach the
    // disk only then, so its failure counts too.
    if (std::fclose(f) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
#ifdef _WIN32
    std::remove(path.c_str());  // rename does not replace on Windows
#endif
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace panel

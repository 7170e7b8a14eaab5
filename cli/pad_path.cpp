#include "cli/pad_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/errors.h"
#include "cli/host.h"
#include "model/parameters.h"

namespace cli {
namespace {

// Column names as the options spell them, their parameters and ranges.
struct Column {
    const char* name;
    int parameter;
    double lo, hi;
    const char* unit;
};
const Column kColumns[kPathColumns] = {
    {"x", model::kPadX, 0.0, 1.0, ""},
    {"y", model::kPadY, 0.0, 1.0, ""},
    {"surround-limit", model::kSurroundLimit, 0.0, 100.0, " %"},
    {"level-l", model::kLevelL, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
    {"level-c", model::kLevelL + 1, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
    {"level-r", model::kLevelL + 2, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
    {"level-s", model::kLevelL + 3, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
    {"level-lt", model::kLevelL + 4, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
    {"level-rt", model::kLevelL + 5, model::kLevelMinDb, model::kLevelMaxDb, " dB"},
};
// Levels typed with the two decimals the range is quoted in still count as inside.
constexpr double kSlack = 0.005;

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) out.push_back(trim(cell));
    if (!line.empty() && line.back() == ',') out.push_back("");
    return out;
}

// "surround_limit", "Level L" and "level-l" are one name.
std::string normalName(std::string s) {
    for (char& c : s) c = c == '_' || c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool number(const std::string& s, double& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(v);
}

// Seconds, or [hh:]mm:ss.fff.
bool timeOfText(const std::string& s, double& seconds) {
    if (s.find(':') == std::string::npos) return number(s, seconds) && seconds >= 0;
    std::vector<std::string> parts;
    std::string p;
    std::istringstream in(s);
    while (std::getline(in, p, ':')) parts.push_back(p);
    if (parts.size() < 2 || parts.size() > 3) return false;
    double total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        double v;
        const bool last = i + 1 == parts.size();
        if (!number(parts[i], v) || v < 0 || (!last && (v != std::floor(v) || parts[i].find('.') != std::string::npos)))
            return false;
        if (i > 0 && v >= 60) return false;
        total = total * 60 + v;
    }
    seconds = total;
    return true;
}

}  // namespace

PadPath parsePadPath(const std::string& text, const std::string& source) {
    PadPath path;
    path.source = source;
    int timeColumn = -1;
    std::vector<int> columnOf;  // per CSV column: -1 time, 0.. kColumns, -2 unknown
    std::istringstream lines(text);
    int lineNo = 0;
    auto fail = [&](int column, const std::string& what) -> void {
        throw Error(kExitUsage, source + ": line " + std::to_string(lineNo) +
                                    (column > 0 ? ", column " + std::to_string(column) : "") + ": " + what);
    };
    for (std::string line; std::getline(lines, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        const std::vector<std::string> c = cells(t);
        if (columnOf.empty()) {
            for (size_t i = 0; i < c.size(); ++i) {
                const std::string name = normalName(c[i]);
                int which = -2;
                if (name == "time" || name == "seconds" || name == "frame" || name == "sample") {
                    if (timeColumn >= 0) fail(static_cast<int>(i) + 1, "a second time column ('" + c[i] + "')");
                    timeColumn = static_cast<int>(i);
                    path.inFrames = name == "frame" || name == "sample";
                    which = -1;
                }
                for (int k = 0; k < kPathColumns; ++k)
                    if (name == kColumns[k].name) {
                        if (path.has[k]) fail(static_cast<int>(i) + 1, "'" + c[i] + "' named twice");
                        path.has[k] = true;
                        which = k;
                    }
                if (which == -2)
                    fail(static_cast<int>(i) + 1,
                         "'" + c[i] + "' is not a column name (time or frame, x, y, surround-limit, level-l, level-c, "
                                      "level-r, level-s, level-lt, level-rt)");
                columnOf.push_back(which);
            }
            if (timeColumn < 0) fail(0, "the header names no time or frame column");
            if (!path.has[0] || !path.has[1]) fail(0, "the header must name the x and y columns");
            continue;
        }
        if (c.size() != columnOf.size())
            fail(0, "has " + std::to_string(c.size()) + " columns, the header " + std::to_string(columnOf.size()));
        PathRow row;
        row.line = lineNo;
        for (size_t i = 0; i < c.size(); ++i) {
            const int col = static_cast<int>(i) + 1;
            if (columnOf[i] == -1) {
                if (path.inFrames) {
                    double v;
                    if (!number(c[i], v) || v < 0 || v != std::floor(v) || v > 9e15)
                        fail(col, "'" + c[i] + "' is not a frame number");
                    row.frame = static_cast<std::int64_t>(v);
                } else if (!timeOfText(c[i], row.seconds)) {
                    fail(col, "'" + c[i] + "' is not a time (seconds, or hh:mm:ss.fff)");
                }
                continue;
            }
            const Column& k = kColumns[columnOf[i]];
            double v;
            if (!number(c[i], v)) fail(col, k.name + std::string(": '") + c[i] + "' is not a number");
            const double slack = *k.unit == ' ' && k.unit[1] == 'd' ? kSlack : 0.0;
            if (v < k.lo - slack || v > k.hi + slack) {
                std::ostringstream range;
                range << k.lo << " to " << k.hi << k.unit;
                fail(col, std::string(k.name) + ": " + c[i] + " is out of range (" + range.str() + ")");
            }
            row.value[columnOf[i]] = v;
        }
        if (!path.rows.empty()) {
            const PathRow& before = path.rows.back();
            if (path.inFrames ? row.frame < before.frame : row.seconds < before.seconds)
                fail(timeColumn + 1, "goes back in time from line " + std::to_string(before.line));
        }
        path.rows.push_back(row);
    }
    if (path.rows.empty()) throw Error(kExitUsage, source + ": holds no rows");
    return path;
}

PadPath readPadPath(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(kExitInput, file + ": cannot read: " + std::strerror(errno));
    std::stringstream s;
    s << in.rdbuf();
    return parsePadPath(s.str(), file);
}

PathAutomation::PathAutomation(const PadPath& path, int rate) : path_(path) {
    for (const PathRow& r : path.rows)
        frames_.push_back(path.inFrames ? r.frame : std::llround(r.seconds * rate));
}

std::int64_t PathAutomation::nextRowAfter(std::int64_t frame) const {
    const auto it = std::upper_bound(frames_.begin(), frames_.end(), frame);
    return it == frames_.end() ? -1 : *it;
}

std::vector<std::pair<int, float>> PathAutomation::valuesAt(std::int64_t frame) const {
    // The last row at or before frame, and the one after it.
    const auto it = std::upper_bound(frames_.begin(), frames_.end(), frame);
    const size_t after = static_cast<size_t>(it - frames_.begin());
    const size_t at = after == 0 ? 0 : after - 1;
    const PathRow& a = path_.rows[at];
    const bool between = path_.motion == PathMotion::kLinear && after > 0 && after < frames_.size();
    std::vector<std::pair<int, float>> out;
    for (int k = 0; k < kPathColumns; ++k) {
        if (!path_.has[k]) continue;
        double v = a.value[k];
        if (between) {
            const PathRow& b = path_.rows[after];
            const double u = static_cast<double>(frame - frames_[at]) / static_cast<double>(frames_[after] - frames_[at]);
            v = a.value[k] + (b.value[k] - a.value[k]) * u;
        }
        const float user = static_cast<float>(v);
        const float value = k < 2 ? user : k == 2 ? model::surroundLimitForPercent(user) : model::levelValueForDb(user);
        out.emplace_back(kColumns[k].parameter, value);
    }
    return out;
}

void PathAutomation::apply(Instance& instance, std::int64_t frame) const {
    if (path_.motion == PathMotion::kHold && frame != 0 && !std::binary_search(frames_.begin(), frames_.end(), frame))
        return;
    for (const auto& [parameter, value] : valuesAt(frame)) instance.setParameter(parameter, value);
}

}  // namespace cli

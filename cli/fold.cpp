#include "cli/fold.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/errors.h"
#include "cli/report.h"

namespace cli {
namespace {

// The roles a surround channel can have here.
enum Role { kL, kR, kC, kLfe, kLs, kRs, kLb, kRb, kOther };
const char* const kRoleNames[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb", "?"};

struct Layout {
    const char* name;
    std::vector<Role> wavOrder;  // channel order without a mask
};

// WAV order: a mask's bits in rising order. 5.x surrounds may be marked back
// or side; both are the same two speakers to a fold.
const Layout kLayouts[] = {
    {"5.0", {kL, kR, kC, kLs, kRs}},
    {"5.1", {kL, kR, kC, kLfe, kLs, kRs}},
    {"7.1", {kL, kR, kC, kLfe, kLb, kRb, kLs, kRs}},
};

Role roleOf(int channel) {
    switch (channel) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT: return kL;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT: return kR;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER: return kC;
        case SF_CHANNEL_MAP_LFE: return kLfe;
        case SF_CHANNEL_MAP_REAR_LEFT: return kLb;
        case SF_CHANNEL_MAP_REAR_RIGHT: return kRb;
        case SF_CHANNEL_MAP_SIDE_LEFT: return kLs;
        case SF_CHANNEL_MAP_SIDE_RIGHT: return kRs;
        default: return kOther;
    }
}

// libsndfile's names for the mask's speakers, as a message shows them.
std::string mapName(int channel) {
    switch (channel) {
        case SF_CHANNEL_MAP_MONO: return "mono";
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT: return "FL";
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT: return "FR";
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER: return "FC";
        case SF_CHANNEL_MAP_LFE: return "LFE";
        case SF_CHANNEL_MAP_REAR_LEFT: return "BL";
        case SF_CHANNEL_MAP_REAR_RIGHT: return "BR";
        case SF_CHANNEL_MAP_REAR_CENTER: return "BC";
        case SF_CHANNEL_MAP_SIDE_LEFT: return "SL";
        case SF_CHANNEL_MAP_SIDE_RIGHT: return "SR";
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return "FLC";
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return "FRC";
        default: return "other";
    }
}

std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : " ") + p;
    return s;
}

std::string layoutChannels(const Layout& l) {
    std::vector<std::string> names;
    for (const Role r : l.wavOrder) names.push_back(kRoleNames[r]);
    return join(names);
}

std::string gainText(double dB) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.1f dB", dB);
    return buf;
}

}  // namespace

bool isSurroundLayout(const std::string& layout) {
    return std::any_of(std::begin(kLayouts), std::end(kLayouts), [&](const Layout& l) { return layout == l.name; });
}

Fold foldFor(const std::string& path, const std::string& name, int channels, const std::vector<int>& map,
             std::optional<double> lfeDb, bool sides) {
    const Layout& layout = *std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                         [&](const Layout& l) { return name == l.name; });
    const int wanted = static_cast<int>(layout.wavOrder.size());
    const std::string takes = "--layout " + name + " takes " + std::to_string(wanted) + " (" + layoutChannels(layout) + ")";
    if (channels != wanted) throw Error(kExitInput, path + ": has " + counted(channels, "channel") + "; " + takes);

    std::vector<Role> roles = layout.wavOrder;
    // A mask of nothing but zeros (or none) says nothing about the order.
    if (std::any_of(map.begin(), map.end(), [](int c) { return c != SF_CHANNEL_MAP_INVALID; })) {
        std::vector<Role> given;
        std::vector<std::string> names;
        for (const int c : map) {
            given.push_back(roleOf(c));
            names.push_back(mapName(c));
        }
        // 5.x: back or side surrounds alike.
        std::vector<Role> asFive = given;
        if (name != "7.1")
            for (Role& r : asFive) r = r == kLb ? kLs : r == kRb ? kRs : r;
        std::vector<Role> a = asFive, b = layout.wavOrder;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            throw Error(kExitInput, path + ": its channel mask is " + join(names) + "; " + takes);
        roles = asFive;
    }

    Fold fold;
    const float surround = 0.70710678f;  // -3 dB each into S
    // A side of 7.1 has two surrounds, -3 dB each; a side of 5.x one.
    const float side = name == "7.1" ? surround : 1.0f;
    const float lfe = lfeDb ? static_cast<float>(std::pow(10.0, *lfeDb / 20.0)) : 0.0f;
    for (int c = 0; c < channels; ++c) {
        const Role r = roles[static_cast<size_t>(c)];
        std::string what = std::to_string(c + 1) + " " + kRoleNames[r] + " ";
        switch (r) {
            case kL: fold.feeds[0].emplace_back(c, 1.0f), what += "-> L"; break;
            case kC: fold.feeds[1].emplace_back(c, 1.0f), what += "-> C"; break;
            case kR: fold.feeds[2].emplace_back(c, 1.0f), what += "-> R"; break;
            case kLfe:
                if (lfeDb) {
                    fold.feeds[0].emplace_back(c, lfe);
                    fold.feeds[2].emplace_back(c, lfe);
                    what += "-> L and R " + gainText(*lfeDb);
                } else {
                    what += "dropped";
                }
                break;
            case kLs:
            case kLb:
            case kRs:
            case kRb:
                if (sides) {
                    const bool left = r == kLs || r == kLb;
                    fold.sides[left ? 0 : 1].emplace_back(c, side);
                    what += left ? "-> left surround" : "-> right surround";
                    if (side != 1.0f) what += " -3.0 dB";
                    break;
                }
                [[fallthrough]];
            default: fold.feeds[3].emplace_back(c, surround), what += "-> S -3.0 dB"; break;
        }
        fold.routing.push_back(what);
    }
    return fold;
}

}  // namespace cli

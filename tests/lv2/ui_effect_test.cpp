// The UI's mirror of the ports, driven as the panel and a host drive it: what
// reaches the write function, in which unit, and what does not come back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "lv2/ui_effect.h"

using namespace model;
using lv2port::controlPort;

namespace {

struct Written {
    std::vector<std::pair<uint32_t, float>> values;
};

void record(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    ASSERT_EQ(size, sizeof(float));
    ASSERT_EQ(protocol, 0u);
    static_cast<Written*>(c)->values.emplace_back(port, *static_cast<const float*>(buffer));
}

const UserControl& control(int id) { return kUserControls[controlPort(id) - lv2port::kFirstControl]; }

TEST(Lv2UiEffect, PanelChangesReachTheHostOnceInThePortsUnits) {
    Written w;
    lv2ui::UiEffect e(record, &w);
    const std::pair<int, float> panel[] = {{kPadX, 0.25f}, {kLevelS, 40.0f / 91.0f}, {kSurroundLimit, 30.0f / 91.0f},
                                          {kPanCurve, 1.0f}, {kDitherBits, 16.0f}, {kMetersDisabled, 1.0f}};
    for (const auto& [id, value] : panel) {
        SCOPED_TRACE(id);
        w.values.clear();
        e.setParameterAutomated(id, value);
        e.setParameterAutomated(id, value);  // the same value again is not sent again
        ASSERT_EQ(w.values.size(), 1u);
        EXPECT_EQ(w.values[0].first, static_cast<uint32_t>(controlPort(id)));
        // In the port's unit: dB for the levels, % for the limit.
        EXPECT_NEAR(w.values[0].second, userFromValue(control(id), value), 1e-4);
        // The plug-in, converting the port back, lands on the panel's value or the next above it.
        const float back = valueFromUser(control(id), w.values[0].second);
        EXPECT_GE(back, value);
        EXPECT_LE(back, value + 1e-6f);
    }
}

TEST(Lv2UiEffect, BypassButtonSendsTheResolvedEnabledState) {
    Written w;
    lv2ui::UiEffect e(record, &w);
    e.setParameterAutomated(kBypass, 2.0f);  // toggle: now bypassed
    e.setParameterAutomated(kBypass, 2.0f);  // and back
    ASSERT_EQ(w.values.size(), 2u);
    EXPECT_EQ(w.values[0], std::make_pair(static_cast<uint32_t>(controlPort(kBypass)), 0.0f));
    EXPECT_EQ(w.values[1], std::make_pair(static_cast<uint32_t>(controlPort(kBypass)), 1.0f));
}

TEST(Lv2UiEffect, HostValuesAreShownNotSentBack) {
    Written w;
    lv2ui::UiEffect e(record, &w);
    const int s = controlPort(kLevelS) - lv2port::kFirstControl;
    e.fromPort(s, -4.0f);
    EXPECT_EQ(e.getParameter(kLevelS), levelValueForDb(-4.0f));
    e.fromPort(s, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(e.getParameter(kLevelS), levelValueForDb(-4.0f)) << "NaN keeps the value";
    e.fromPort(controlPort(kBypass) - lv2port::kFirstControl, 0.0f);
    EXPECT_EQ(e.getParameter(kBypass), 1.0f) << "enabled off is bypass on";
    EXPECT_TRUE(w.values.empty());

    // The panel's own value comes back as the host's echo: kept as the panel made it.
    const float step = 2.0f / 91.0f;  // a level that no dB float gives back exactly
    e.setParameterAutomated(kLevelL, step);
    ASSERT_EQ(w.values.size(), 1u);
    e.fromPort(controlPort(kLevelL) - lv2port::kFirstControl, w.values[0].second);
    EXPECT_EQ(e.getParameter(kLevelL), step);
    EXPECT_EQ(w.values.size(), 1u);
}

TEST(Lv2UiEffect, EditorSignalsStayInTheUi) {
    Written w;
    lv2ui::UiEffect e(record, &w);
    for (const int id : {kEditorWindow, kRedrawRequest, kMeterTick, kSpareLevel}) e.setParameterAutomated(id, 1.0f);
    EXPECT_TRUE(w.values.empty());
    // The clip-reset button does reach the plug-in, whose clip outputs it clears.
    e.setParameter(kClipReset, 1.0f);
    e.setParameter(kClipReset, 0.0f);
    ASSERT_EQ(w.values.size(), 2u);
    EXPECT_EQ(w.values[0].second, 1.0f);
    EXPECT_EQ(w.values[1].second, 0.0f);
}

// The host's UI scale: found by its key and type among the options, ignored
// with any other type, size or sign, and absent without the options or a map.
TEST(Lv2UiEffect, ReadsTheHostsScaleFactor) {
    static std::vector<std::string> uris;
    LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                         for (std::size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
                         uris.emplace_back(uri);
                         return static_cast<LV2_URID>(uris.size());
                     }};
    const LV2_URID scale = map.map(nullptr, LV2_UI__scaleFactor), other = map.map(nullptr, LV2_UI__updateRate);
    const LV2_URID floatType = map.map(nullptr, LV2_ATOM__Float), intType = map.map(nullptr, LV2_ATOM__Int);
    const float two = 2.0f, half = 1.5f, negative = -1.0f, rate = 60.0f;
    const int whole = 2;
    struct Case {
        std::vector<LV2_Options_Option> options;
        double expected;
    };
    const auto opt = [](LV2_URID key, uint32_t size, LV2_URID type, const void* value) {
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
    };
    const Case cases[] = {
        {{opt(other, 4, floatType, &rate), opt(scale, 4, floatType, &two)}, 2.0},
        {{opt(scale, 4, floatType, &half)}, 1.5},
        {{opt(scale, 4, intType, &whole)}, 0.0},
        {{opt(scale, 4, floatType, &negative)}, 0.0},
        {{opt(other, 4, floatType, &rate)}, 0.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<LV2_Options_Option> list = c.options;
        list.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        EXPECT_EQ(lv2ui::hostScaleFactor(list.data(), &map), c.expected);
        EXPECT_EQ(lv2ui::hostScaleFactor(list.data(), nullptr), 0.0);
    }
    EXPECT_EQ(lv2ui::hostScaleFactor(nullptr, &map), 0.0);
}

// A panel meter's lights and the dB its port carries, both ways, for every
// column height: the port's floor for none, 0 dB for a full column.
TEST(Lv2Meters, DecibelsForEveryColumn) {
    EXPECT_EQ(lv2port::meterDb(0), lv2port::kMeterFloorDb);
    EXPECT_EQ(lv2port::meterDb(-5), lv2port::kMeterFloorDb);
    EXPECT_EQ(lv2port::meterDb(98), 0.0f);
    EXPECT_EQ(lv2port::meterDb(200), 0.0f);
    EXPECT_NEAR(lv2port::meterDb(1), -39.82f, 0.01f);
    EXPECT_NEAR(lv2port::meterDb(49), -6.02f, 0.01f);
    float last = lv2port::kMeterFloorDb;
    for (int k = 0; k <= 98; ++k) {
        const float dB = lv2port::meterDb(k);
        EXPECT_EQ(lv2port::meterLights(dB), k) << k;
        if (k > 0) {
            EXPECT_GT(dB, last) << k;
        }
        last = dB;
    }
    EXPECT_EQ(lv2port::meterLights(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(lv2port::meterLights(-100.0f), 0);
    EXPECT_EQ(lv2port::meterLights(3.0f), 98);
}

}  // namespace

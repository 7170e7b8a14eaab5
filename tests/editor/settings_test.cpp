// The settings dialog: what it opens with, what each click changes and for
// whom, and what the Config button sends once it closes.
#include <cstdio>
#include <string>

#include "encoder/coefficient_design.h"
#include "editor/settings_dialog.h"
#include "tests/editor/editor_fixture.h"

namespace editortest {
namespace {

using namespace panel;
using namespace model;

TEST(SettingsDialog, OpensWithTheInstancesSettings) {
    struct Case {
        int dither, meters, curve, quadrature;
        ScaleChoice panelScale;
        SettingsDialog::Selection expected;
    };
    using S = ScaleChoice;
    const Case cases[] = {
        // although 8-bit cannot be clicked
        {8, 0, 0, 0, S::kAuto, {IDC_DITHER_8, IDC_METERS_ENABLED, IDC_CURVE_POWER, IDC_QUADRATURE_LISTED, IDC_SCALE_AUTO}},
        {12, 1, 1, 1, S::k100, {IDC_DITHER_12, IDC_METERS_DISABLED, IDC_CURVE_LINEAR, IDC_QUADRATURE_PRECISE, IDC_SCALE_100}},
        {16, 0, 1, 0, S::k150, {IDC_DITHER_16, IDC_METERS_ENABLED, IDC_CURVE_LINEAR, IDC_QUADRATURE_LISTED, IDC_SCALE_150}},
        {20, 1, 0, 1, S::k200, {IDC_DITHER_20, IDC_METERS_DISABLED, IDC_CURVE_POWER, IDC_QUADRATURE_PRECISE, IDC_SCALE_200}},
        {0, 0, 0, 0, S::kAuto, {IDC_DITHER_NONE, IDC_METERS_ENABLED, IDC_CURVE_POWER, IDC_QUADRATURE_LISTED, IDC_SCALE_AUTO}},
        {1, 0, 0, 0, S::kAuto, {IDC_DITHER_NONE, IDC_METERS_ENABLED, IDC_CURVE_POWER, IDC_QUADRATURE_LISTED, IDC_SCALE_AUTO}},
        {7, 0, 0, 0, S::kAuto, {IDC_DITHER_NONE, IDC_METERS_ENABLED, IDC_CURVE_POWER, IDC_QUADRATURE_LISTED, IDC_SCALE_AUTO}},
    };
    HostLog log;
    SurroundPanner effect(recordingHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dither);
        effect.setDitherBits(c.dither);
        effect.setMetersDisabled(c.meters);
        effect.setPanCurveLinear(c.curve);
        effect.setQuadrature(c.quadrature);
        const SettingsDialog::Selection s = SettingsDialog(&effect, c.panelScale).initialSelection();
        EXPECT_EQ(s.dither, c.expected.dither);
        EXPECT_EQ(s.meters, c.expected.meters);
        EXPECT_EQ(s.panCurve, c.expected.panCurve);
        EXPECT_EQ(s.quadrature, c.expected.quadrature);
        EXPECT_EQ(s.scale, c.expected.scale);
    }
    // A host value of 0 to 1 for the dither parameter reads as None.
    effect.setParameter(kDitherBits, 0.75f);
    EXPECT_EQ(SettingsDialog(&effect).initialSelection().dither, IDC_DITHER_NONE);
}

TEST(SettingsDialog, ClicksChangeOnlyTheOpeningInstanceAtOnce) {
    SurroundPanner mine(recordingHost), other(recordingHost);
    const float amplitude = mine.engineState().ditherAmplitude.load();
    SettingsDialog dialog(&mine);

    EXPECT_FALSE(dialog.command(IDC_CURVE_LINEAR));
    EXPECT_EQ(mine.engineState().activePanTable.load(), &dsp::linearPanTable);
    EXPECT_EQ(mine.getPanCurveLinear(), 1);
    EXPECT_EQ(other.engineState().activePanTable.load(), &dsp::constantPowerTable);
    EXPECT_EQ(other.getPanCurveLinear(), 0);

    // The network switches at the click, as one set.
    const dsp::FilterSet* listed = mine.engineState().filterCoefficients.load();
    dialog.command(IDC_QUADRATURE_PRECISE);
    EXPECT_EQ(mine.getQuadrature(), 1);
    EXPECT_NE(mine.engineState().filterCoefficients.load(), listed);
    EXPECT_NE(mine.engineState().filterCoefficients.load()->frontAllpass[0], dsp::kFrontAllpass[0]);
    EXPECT_EQ(other.engineState().filterCoefficients.load(), listed);
    dialog.command(IDC_QUADRATURE_LISTED);
    EXPECT_EQ(mine.engineState().filterCoefficients.load(), listed);
    EXPECT_EQ(mine.getQuadrature(), 0);

    dialog.command(IDC_METERS_DISABLED);
    EXPECT_EQ(mine.engineState().metersDisabled.load(), 1);
    EXPECT_EQ(other.engineState().metersDisabled.load(), 0);

    // Dither reaches the sound only after OK, through the parameter.
    dialog.command(IDC_DITHER_12);
    EXPECT_EQ(mine.getDitherBits(), 12);
    EXPECT_EQ(mine.engineState().ditherAmplitude.load(), amplitude);

    dialog.command(IDC_CURVE_POWER);
    EXPECT_EQ(mine.engineState().activePanTable.load(), &dsp::constantPowerTable);
    EXPECT_EQ(mine.getPanCurveLinear(), 0);

    EXPECT_FALSE(dialog.command(2)) << "Escape and the close box leave it open";
    EXPECT_FALSE(dialog.command(1099));
    EXPECT_TRUE(dialog.command(1));
    EXPECT_EQ(mine.getDitherBits(), 12);
}

// Cancel, where the platform draws the dialog itself: every value goes back,
// also one no button shows, and the pan law to the table it opened with.
TEST(SettingsDialog, CancelPutsBackWhatItOpenedWith) {
    SurroundPanner mine(recordingHost);
    mine.setDitherBits(1);
    mine.setMetersDisabled(1);
    mine.setPanCurveLinear(1);
    mine.setQuadrature(1);
    const dsp::FilterSet* precise = mine.engineState().filterCoefficients.load();
    SettingsDialog dialog(&mine, ScaleChoice::k150);
    dialog.command(IDC_DITHER_20);
    dialog.command(IDC_METERS_ENABLED);
    dialog.command(IDC_CURVE_POWER);
    dialog.command(IDC_QUADRATURE_LISTED);
    dialog.command(IDC_SCALE_200);
    EXPECT_EQ(mine.getQuadrature(), 0);
    EXPECT_EQ(dialog.panelScale(), ScaleChoice::k200);
    SettingsDialog copy = dialog;  // as a platform keeps it while it is up
    copy.cancel();
    EXPECT_EQ(mine.getDitherBits(), 1);
    EXPECT_EQ(mine.getMetersDisabled(), 1);
    EXPECT_EQ(mine.getPanCurveLinear(), 1);
    EXPECT_EQ(mine.engineState().activePanTable.load(), &dsp::linearPanTable);
    EXPECT_EQ(mine.getQuadrature(), 1);
    EXPECT_EQ(mine.engineState().filterCoefficients.load(), precise);
    EXPECT_EQ(copy.panelScale(), ScaleChoice::k150);

    SettingsDialog own(nullptr);
    own.command(IDC_DITHER_8 + 1);
    own.cancel();
    EXPECT_EQ(own.ditherBits(), 16);
}

TEST_F(PanelTest, ConfigSendsTheChoicesAfterOk) {
    openAndPaint();
    effect->meters().setMeterValues(60, 60, 60, 60, 60, 60);
    timerTick();
    bool sawPressedButton = false;
    window().dialogScript = [&](SettingsDialog& dialog) {
        // Paint and timer messages still reach the panel while it is up.
        EXPECT_TRUE(editor->isSettingsDialogOpen());
        paint();
        sawPressedButton = shows(kConfigX, kConfigY, Picture::ConfigDown, 0, 0, 60, 29);
        const SettingsDialog::Selection s = dialog.initialSelection();
        EXPECT_EQ(s.meters, IDC_METERS_ENABLED);
        EXPECT_EQ(s.panCurve, IDC_CURVE_POWER);
        dialog.command(IDC_CURVE_LINEAR);
        dialog.command(IDC_METERS_DISABLED);
        dialog.command(IDC_DITHER_12);
        dialog.command(IDC_QUADRATURE_PRECISE);
        dialog.command(2);
        dialog.command(1);
        clearLogs();
    };
    EXPECT_FALSE(press(440, 30));
    EXPECT_TRUE(sawPressedButton);
    EXPECT_FALSE(editor->isSettingsDialogOpen());
    EXPECT_EQ(sent(), (std::vector<Call>{
                          {kDitherBits, 12.0f}, {kMetersDisabled, 1.0f}, {kPanCurve, 1.0f}, {kQuadrature, 1.0f}}));
    EXPECT_EQ(effect->getParameter(kQuadrature), 1.0f);
    EXPECT_EQ(effect->engineState().filterCoefficients.load()->frontAllpass[0],
              dsp::designSet(44100, dsp::Quadrature::precise).frontAllpass[0]);
    EXPECT_EQ(host.automated, (std::vector<Call>{{kDitherBits, 12.0f}}));
    EXPECT_EQ(effect->engineState().ditherAmplitude.load(), 0.0002441f);
    EXPECT_EQ(effect->engineState().activePanTable.load(), &dsp::linearPanTable);
    // Meters off: the columns go dark and stay so.
    for (int x : kMeterX) EXPECT_TRUE(shows(x, kMeterTop, Picture::LedOff));
    timerTick();
    for (int x : kMeterX) EXPECT_TRUE(shows(x, kMeterTop, Picture::LedOff));
    EXPECT_TRUE(shows(kConfigX, kConfigY, Picture::ConfigUp, 0, 0, 60, 29));
}

// The panel size is the user's: OK writes it to their file, and nothing of
// it reaches the effect, its programs or the host.
TEST_F(PanelTest, PanelSizeGoesToTheUsersFileOnly) {
    const std::string file = ::testing::TempDir() + "vantrel-settings-test/sub/panel.conf";
    std::remove(file.c_str());
    platform.settingsPath = file;
    openAndPaint();
    window().dialogScript = [&](SettingsDialog& dialog) {
        EXPECT_EQ(dialog.initialSelection().scale, IDC_SCALE_AUTO) << "no file reads as Auto";
        dialog.command(IDC_SCALE_200);
        dialog.command(1);
    };
    clearLogs();
    press(440, 30);
    EXPECT_EQ(readScaleChoice(file), ScaleChoice::k200);
    // The four settings as always, and nothing more.
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(editor->scale(), Scale::k100) << "the open window keeps its size";

    // The next open reads it, the screen notwithstanding; Auto gives the screen's back.
    platform.screenFactor = 1.5;
    editor->close();
    vst::ERect* rect = nullptr;
    ASSERT_EQ(editor->getRect(&rect), 1);
    EXPECT_EQ(rect->right, 986);
    EXPECT_EQ(rect->bottom, 724);
    writeScaleChoice(file, ScaleChoice::kAuto);
    ASSERT_EQ(editor->getRect(&rect), 1);
    EXPECT_EQ(rect->right, 739);
    EXPECT_EQ(rect->bottom, 543);
    editor->setHostScaleFactor(2.0);
    EXPECT_EQ(editor->scale(), Scale::k200) << "a host's factor goes before the screen's";
    openAndPaint();
}

}  // namespace
}  // namespace editortest

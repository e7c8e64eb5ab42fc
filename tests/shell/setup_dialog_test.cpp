#include "shell/setup_dialog.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "format/variant.h"

namespace {

struct VariantDefaults {
    Variant variant;
    int resolutionIndex;  // the entry selected at start: 800 * 600 or 640 * 480
    bool qualityEnabled;
};

constexpr VariantDefaults kVariants[] = {
    {Variant::Kestrel, 4, false},
    {Variant::Marlin, 3, true},
};

// The dialog as the viewer first sees it: template built, WM_INITDIALOG handled.
struct OpenedDialog {
    explicit OpenedDialog(Variant v) : variant(v) {
        showSettings = ShowSettings{};
        initSetupDialog(dialog);
        sendDialogMessage(dialog, WM_INITDIALOG, 0, 0);
    }
    ~OpenedDialog() { showSettings = ShowSettings{}; }

    DialogControl& control(int id) {
        DialogControl* found = findDialogItem(dialog, id);
        EXPECT_NE(found, nullptr) << "control " << id;
        return *found;
    }

    ScopedVariant variant;
    Dialog dialog;
};

void expectSettings(const ShowSettings& s, int resolution, int fullScreen, int music, int quality, int centre) {
    EXPECT_EQ(s.resolutionIndex, resolution);
    EXPECT_EQ(s.fullScreen, fullScreen);
    EXPECT_EQ(s.musicOn, music);
    EXPECT_EQ(s.quality, quality);
    EXPECT_EQ(s.centreOnTop, centre);
}

TEST(SetupDialog, InitialisesControlsPerVariant) {
    const std::vector<std::string> resolutions = {"320 * 240", "400 * 300", "512 * 384",
                                                  "640 * 480", "800 * 600", "1024 * 768"};
    const std::vector<std::string> qualities = {"Low", "Medium", "High"};
    for (const VariantDefaults& row : kVariants) {
        SCOPED_TRACE(variantName(row.variant));
        OpenedDialog d(row.variant);
        EXPECT_EQ(d.control(IDC_RESOLUTION).items, resolutions);
        EXPECT_EQ(comboGetCurSel(d.dialog, IDC_RESOLUTION), row.resolutionIndex);
        EXPECT_EQ(d.control(IDC_QUALITY).items, qualities);
        EXPECT_EQ(comboGetCurSel(d.dialog, IDC_QUALITY), 2);
        EXPECT_EQ(d.control(IDC_QUALITY).enabled, row.qualityEnabled);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_FULLSCREEN), BST_CHECKED);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_MUSIC), BST_CHECKED);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);
        EXPECT_FALSE(d.control(IDC_CENTRE_ON_TOP).enabled);
        EXPECT_FALSE(d.dialog.ended);
        expectSettings(showSettings, 0, 0, 0, 0, 0);
    }
}

TEST(SetupDialog, OkWithDefaultsStoresThemAndEndsWithOne) {
    for (const VariantDefaults& row : kVariants) {
        SCOPED_TRACE(variantName(row.variant));
        OpenedDialog d(row.variant);
        sendDialogCommand(d.dialog, IDOK);
        EXPECT_TRUE(d.dialog.ended);
        EXPECT_EQ(d.dialog.result, 1);
        expectSettings(showSettings, row.resolutionIndex, 1, 1, 2, 0);
    }
}

TEST(SetupDialog, CentreOnTopIsOfferedOnlyForAWindow) {
    OpenedDialog d(Variant::Kestrel);
    // Disabled while full-screen: a click on it changes nothing.
    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);

    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_FULLSCREEN), BST_UNCHECKED);
    EXPECT_TRUE(d.control(IDC_CENTRE_ON_TOP).enabled);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);

    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_CHECKED);

    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);
    EXPECT_FALSE(d.control(IDC_CENTRE_ON_TOP).enabled);

    sendDialogCommand(d.dialog, IDOK);
    expectSettings(showSettings, 4, 1, 1, 2, 0);
}

TEST(SetupDialog, OkStoresAWindowCentredOnTopAndTheViewersPicks) {
    OpenedDialog d(Variant::Marlin);
    selectDialogComboItem(d.dialog, IDC_RESOLUTION, 5);
    selectDialogComboItem(d.dialog, IDC_QUALITY, 0);
    sendDialogCommand(d.dialog, IDC_MUSIC);
    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    EXPECT_FALSE(d.dialog.ended);
    expectSettings(showSettings, 0, 0, 0, 0, 0);  // nothing is stored before OK

    sendDialogCommand(d.dialog, IDOK);
    EXPECT_EQ(d.dialog.result, 1);
    expectSettings(showSettings, 5, 0, 0, 0, 1);
}

TEST(SetupDialog, KestrelQualityCannotBeChanged) {
    OpenedDialog d(Variant::Kestrel);
    selectDialogComboItem(d.dialog, IDC_QUALITY, 0);
    sendDialogCommand(d.dialog, IDOK);
    EXPECT_EQ(showSettings.quality, 2);
}

TEST(SetupDialog, CancelEndsWithZeroAndStoresNothing) {
    for (const VariantDefaults& row : kVariants) {
        SCOPED_TRACE(variantName(row.variant));
        OpenedDialog d(row.variant);
        sendDialogCommand(d.dialog, IDC_FULLSCREEN);
        selectDialogComboItem(d.dialog, IDC_RESOLUTION, 1);
        sendDialogCommand(d.dialog, IDCANCEL);
        EXPECT_TRUE(d.dialog.ended);
        EXPECT_EQ(d.dialog.result, 0);
        expectSettings(showSettings, 0, 0, 0, 0, 0);
    }
}

TEST(SetupDialog, CommandsAreKnownByTheLowWordOnly) {
    OpenedDialog d(Variant::Kestrel);
    const std::vector<DialogControl> before = d.dialog.controls;

    // Unknown ids, the music box's own command and other messages change nothing.
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(4242, BN_CLICKED), 0), 0);
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDC_MUSIC, BN_CLICKED), 0), 0);
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDC_RESOLUTION, CBN_SELCHANGE), 0), 0);
    EXPECT_EQ(sendDialogMessage(d.dialog, 0x0200, makeCommandWParam(IDOK, 0), 0), 0);
    EXPECT_EQ(d.dialog.controls, before);
    EXPECT_FALSE(d.dialog.ended);
    expectSettings(showSettings, 0, 0, 0, 0, 0);

    // A command whose high word carries a notification code is still OK.
    sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDOK, 1), 0);
    EXPECT_EQ(d.dialog.result, 1);
    expectSettings(showSettings, 4, 1, 1, 2, 0);
}

// With a video driver that has no GL, the dialog cannot be created: -1, the procedure is never
// called, and SDL's video subsystem is left as it was.
TEST(SetupDialog, RunReturnsMinusOneWhenTheDialogCannotBeCreated) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video is already running in this process";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ScopedVariant kestrel(Variant::Kestrel);
    showSettings = ShowSettings{};
    Dialog dialog;
    initSetupDialog(dialog);
    const std::vector<DialogControl> before = dialog.controls;

    EXPECT_EQ(runModalDialog(dialog), -1);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    EXPECT_FALSE(dialog.error.empty());
    EXPECT_EQ(dialog.controls, before);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    expectSettings(showSettings, 0, 0, 0, 0, 0);
}

}  // namespace

/*
 * Drives the setup dialog without a window. Each OpenedDialog builds the template and runs its
 * initialisation, then the tests send commands, combo selections and key presses straight to the
 * dialog. They read back control state, focus, the end result and the global showSettings. Opening
 * and Cancel leave showSettings all zero, and only accepting fills it, so an all-zero
 * expectSettings shows that nothing was stored. The table tests loop over kVariants under
 * SCOPED_TRACE, and the last test runs the real modal loop under SDL's dummy video driver to reach
 * the failure path.
 */
#include "shell/setup_dialog.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "format/variant.h"

namespace {

// The starting state that differs per variant. Accepting with untouched controls stores this
// resolutionIndex together with full-screen 1, music 1, quality 2 and centre 0.
struct VariantDefaults {
    Variant variant;
    int resolutionIndex;  // the entry selected at start: 800 * 600 or 640 * 480
    bool qualityEnabled;
};

// Kestrel starts on index 4 with quality locked, and marlin starts on index 3 with quality
// selectable. Each table-driven test below runs once per row.
constexpr VariantDefaults kVariants[] = {
    {Variant::Kestrel, 4, false},
    {Variant::Marlin, 3, true},
};

// The dialog as the viewer first sees it: template built, WM_INITDIALOG handled.
struct OpenedDialog {
    // The ScopedVariant member is built before the body runs, so initDialog already sees the
    // chosen variant. showSettings is zeroed first so that a later all-zero check means the dialog
    // wrote nothing.
    explicit OpenedDialog(Variant v) : variant(v) {
        showSettings = ShowSettings{};
        initSetupDialog(dialog);
        initDialog(dialog);
    }
    // Zeroed again so that the next test or table row starts clean, whatever OK stored.
    ~OpenedDialog() { showSettings = ShowSettings{}; }

    // Looks a control up by its id, and a missing one is reported as a failure naming that id.
    DialogControl& control(int id) {
        DialogControl* found = findDialogItem(dialog, id);
        EXPECT_NE(found, nullptr) << "control " << id;
        return *found;
    }

    ScopedVariant variant;
    Dialog dialog;
};

// Argument order is resolution, full-screen, music, quality, centre, the same as the Case columns
// in KeysAloneChangeEverySetting.
void expectSettings(const ShowSettings& s, int resolution, int fullScreen, int music, int quality, int centre) {
    EXPECT_EQ(s.resolutionIndex, resolution);
    EXPECT_EQ(s.fullScreen, fullScreen);
    EXPECT_EQ(s.musicOn, music);
    EXPECT_EQ(s.quality, quality);
    EXPECT_EQ(s.centreOnTop, centre);
}

// Both variants list the same six resolutions and three qualities. Only the selected resolution
// and whether quality is enabled differ.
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
        // Quality starts on index 2, High, even where kestrel disables the box.
        EXPECT_EQ(comboGetCurSel(d.dialog, IDC_QUALITY), 2);
        EXPECT_EQ(d.control(IDC_QUALITY).enabled, row.qualityEnabled);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_FULLSCREEN), BST_CHECKED);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_MUSIC), BST_CHECKED);
        EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);
        // The centre box starts disabled because full-screen starts ticked.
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
        // The defaults as stored: the variant's resolution, full-screen and music on, quality 2,
        // not centred.
        expectSettings(showSettings, row.resolutionIndex, 1, 1, 2, 0);
    }
}

TEST(SetupDialog, CentreOnTopIsOfferedOnlyForAWindow) {
    OpenedDialog d(Variant::Kestrel);
    // Disabled while full-screen: a click on it changes nothing.
    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    // A command for a disabled control is ignored rather than toggling it.
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);

    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_FULLSCREEN), BST_UNCHECKED);
    EXPECT_TRUE(d.control(IDC_CENTRE_ON_TOP).enabled);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);

    // Full-screen is now off, so this click does take effect.
    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_CHECKED);

    // Re-ticking full-screen disables the centre box and also clears it, so the earlier tick is
    // not stored by the OK below.
    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);
    EXPECT_FALSE(d.control(IDC_CENTRE_ON_TOP).enabled);

    sendDialogCommand(d.dialog, IDOK);
    // Kestrel's index 4, full-screen back on, and centre 0 because its tick was cleared.
    expectSettings(showSettings, 4, 1, 1, 2, 0);
}

TEST(SetupDialog, OkStoresAWindowCentredOnTopAndTheViewersPicks) {
    OpenedDialog d(Variant::Marlin);
    // Index 5 is "1024 * 768" in the list checked above, and quality 0 is Low.
    selectDialogComboItem(d.dialog, IDC_RESOLUTION, 5);
    selectDialogComboItem(d.dialog, IDC_QUALITY, 0);
    sendDialogCommand(d.dialog, IDC_MUSIC);
    sendDialogCommand(d.dialog, IDC_FULLSCREEN);
    sendDialogCommand(d.dialog, IDC_CENTRE_ON_TOP);
    EXPECT_FALSE(d.dialog.ended);
    // Changing the controls alone does not end the dialog or touch showSettings.
    expectSettings(showSettings, 0, 0, 0, 0, 0);  // nothing is stored before OK

    sendDialogCommand(d.dialog, IDOK);
    EXPECT_EQ(d.dialog.result, 1);
    // Every pick reaches showSettings only on OK: resolution 5, window, music off, Low, centred.
    expectSettings(showSettings, 5, 0, 0, 0, 1);
}

TEST(SetupDialog, KestrelQualityCannotBeChanged) {
    OpenedDialog d(Variant::Kestrel);
    // Kestrel's quality box is disabled, so the selection is ignored and OK still stores 2.
    selectDialogComboItem(d.dialog, IDC_QUALITY, 0);
    sendDialogCommand(d.dialog, IDOK);
    EXPECT_EQ(showSettings.quality, 2);
}

TEST(SetupDialog, CancelEndsWithZeroAndStoresNothing) {
    for (const VariantDefaults& row : kVariants) {
        SCOPED_TRACE(variantName(row.variant));
        OpenedDialog d(row.variant);
        sendDialogCommand(d.dialog, IDC_FULLSCREEN);
        // Edits made before Cancel must be dropped as well.
        selectDialogComboItem(d.dialog, IDC_RESOLUTION, 1);
        sendDialogCommand(d.dialog, IDCANCEL);
        EXPECT_TRUE(d.dialog.ended);
        EXPECT_EQ(d.dialog.result, 0);
        expectSettings(showSettings, 0, 0, 0, 0, 0);
    }
}

TEST(SetupDialog, CommandsAreKnownByTheLowWordOnly) {
    OpenedDialog d(Variant::Kestrel);
    // A snapshot of every control, so the equality check below catches any change made by the
    // ignored messages.
    const std::vector<DialogControl> before = d.dialog.controls;

    // Unknown ids, the music box's own command and other messages change nothing.
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(4242, BN_CLICKED), 0), 0);
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDC_MUSIC, BN_CLICKED), 0), 0);
    EXPECT_EQ(sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDC_RESOLUTION, CBN_SELCHANGE), 0), 0);
    // The message is not WM_COMMAND, so a wParam naming IDOK must not end the dialog.
    EXPECT_EQ(sendDialogMessage(d.dialog, 0x0200, makeCommandWParam(IDOK, 0), 0), 0);
    EXPECT_EQ(d.dialog.controls, before);
    EXPECT_FALSE(d.dialog.ended);
    expectSettings(showSettings, 0, 0, 0, 0, 0);

    // A command whose high word carries a notification code is still OK.
    sendDialogMessage(d.dialog, WM_COMMAND, makeCommandWParam(IDOK, 1), 0);
    // High word 1 still ends with OK, because the id is taken from the low word alone.
    EXPECT_EQ(d.dialog.result, 1);
    expectSettings(showSettings, 4, 1, 1, 2, 0);
}

// Presses the keys in order against the same dialog, so focus and state carry from one key to the
// next.
void pressKeys(Dialog& dialog, std::initializer_list<DialogKey> keys) {
    for (DialogKey key : keys) pressDialogKey(dialog, key);
}

// Tab visits the controls that can take the focus in template order and wraps; Shift+Tab goes
// back. Disabled controls (kestrel's quality, the centre box of a full-screen show) are skipped.
TEST(SetupDialogKeyboard, TabVisitsEveryEnabledControlInOrder) {
    struct Case {
        Variant variant;
        std::vector<int> order;  // from the first focus, one Tab each, until it wraps
    };
    const Case cases[] = {
        {Variant::Kestrel, {IDC_RESOLUTION, IDC_FULLSCREEN, IDC_MUSIC, IDOK, IDCANCEL}},
        {Variant::Marlin, {IDC_RESOLUTION, IDC_FULLSCREEN, IDC_MUSIC, IDC_QUALITY, IDOK, IDCANCEL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(variantName(c.variant));
        OpenedDialog d(c.variant);
        std::vector<int> forward;
        // Takes one more read than there are controls, so the last read shows the focus wrapped
        // back to the first.
        for (size_t i = 0; i <= c.order.size(); ++i) {
            forward.push_back(d.dialog.focusId);
            pressDialogKey(d.dialog, DialogKey::Tab);
        }
        std::vector<int> expected = c.order;
        expected.push_back(c.order.front());
        EXPECT_EQ(forward, expected);

        // The forward loop pressed one Tab more than it read, which left the focus on the second
        // control. One Shift+Tab brings it back to the first.
        pressDialogKey(d.dialog, DialogKey::ShiftTab);
        ASSERT_EQ(d.dialog.focusId, c.order.front());
        std::vector<int> backward;
        for (size_t i = 0; i < c.order.size(); ++i) {
            pressDialogKey(d.dialog, DialogKey::ShiftTab);
            backward.push_back(d.dialog.focusId);
        }
        // The order reversed without its first entry, then that entry: for kestrel, Cancel, OK,
        // music, full-screen, resolution.
        std::vector<int> reversed(c.order.rbegin(), c.order.rend() - 1);
        reversed.push_back(c.order.front());
        EXPECT_EQ(backward, reversed);
    }

    // Unticking full-screen offers the centre box, right after it.
    OpenedDialog d(Variant::Kestrel);
    // Tab reaches full-screen, Space unticks it, and the next Tab lands on the centre box that
    // this just enabled.
    pressKeys(d.dialog, {DialogKey::Tab, DialogKey::Space, DialogKey::Tab});
    EXPECT_EQ(d.dialog.focusId, IDC_CENTRE_ON_TOP);
}

// Every setting changed by keys alone, then Enter; each row starts from the dialog as it opens.
TEST(SetupDialogKeyboard, KeysAloneChangeEverySetting) {
    struct Case {
        const char* what;
        Variant variant;
        std::vector<DialogKey> keys;
        intptr_t result;
        int resolution, fullScreen, music, quality, centre;
    };
    using K = DialogKey;
    // Trace of the first row: Up moves the resolution from 4 to 3, Tab and Space untick
    // full-screen, Tab reaches the now enabled centre box and Space ticks it, Tab and Space turn
    // music off, and Enter is OK. Quality stays 2 because kestrel locks it.
    const Case cases[] = {
        {"kestrel: 640 x 480 window centred on top, music off", Variant::Kestrel,
         {K::Up, K::Tab, K::Space, K::Tab, K::Space, K::Tab, K::Space, K::Enter}, 1, 3, 0, 0, 2, 1},
        {"marlin: 800 x 600 window, music off, quality Low", Variant::Marlin,
         {K::Down, K::Tab, K::Space, K::Tab, K::Tab, K::Space, K::Tab, K::Home, K::Enter}, 1, 4, 0, 0, 0, 0},
        {"marlin: arrows step the quality and stop at the ends", Variant::Marlin,
         {K::Tab, K::Tab, K::Tab, K::Up, K::Up, K::Up, K::Down, K::Enter}, 1, 3, 1, 1, 1, 0},
        {"combo boxes: Home and End, stepping stops at the ends", Variant::Kestrel,
         {K::End, K::Down, K::Right, K::Enter}, 1, 5, 1, 1, 2, 0},
        {"Left and Right on the resolution", Variant::Kestrel,
         {K::Home, K::Right, K::Right, K::Left, K::Left, K::Left, K::Right, K::Enter}, 1, 1, 1, 1, 2, 0},
        {"arrows move the focus off a check box", Variant::Kestrel,
         {K::Tab, K::Down, K::Space, K::Up, K::Space, K::Enter}, 1, 4, 0, 0, 2, 0},
        {"Space on the focused OK", Variant::Kestrel, {K::ShiftTab, K::ShiftTab, K::Space}, 1, 4, 1, 1, 2, 0},
        {"Enter on the focused Cancel is Cancel", Variant::Marlin, {K::Tab, K::Space, K::ShiftTab, K::ShiftTab, K::Enter},
         0, 0, 0, 0, 0, 0},
        {"Escape is Cancel wherever the focus is", Variant::Kestrel, {K::Tab, K::Space, K::Escape}, 0, 0, 0, 0, 0, 0},
        {"Space on a combo box changes nothing", Variant::Marlin, {K::Space, K::Enter}, 1, 3, 1, 1, 2, 0},
    };
    // Each row opens a fresh dialog, so the keys start from the first control with the variant's
    // defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedDialog d(c.variant);
        for (DialogKey key : c.keys) {
            // Checked before every key, so a row cannot hide a key that arrives after the dialog
            // has already ended.
            ASSERT_FALSE(d.dialog.ended) << "the dialog ended before its last key";
            pressDialogKey(d.dialog, key);
        }
        ASSERT_TRUE(d.dialog.ended);
        EXPECT_EQ(d.dialog.result, c.result);
        expectSettings(showSettings, c.resolution, c.fullScreen, c.music, c.quality, c.centre);
    }
}

// A key with no control focused gives the focus first; a focus on a control that has been
// disabled since moves on from where it stood.
TEST(SetupDialogKeyboard, FocusOnNothingOrOnADisabledControl) {
    OpenedDialog d(Variant::Kestrel);
    // A focusId of 0 stands for nothing focused.
    d.dialog.focusId = 0;
    // With nothing focused, Tab gives the focus to the first control instead of advancing.
    pressDialogKey(d.dialog, DialogKey::Tab);
    EXPECT_EQ(d.dialog.focusId, IDC_RESOLUTION);

    // From the resolution, Tab reaches full-screen, Space unticks it, and Tab moves on to the
    // enabled centre box.
    pressKeys(d.dialog, {DialogKey::Tab, DialogKey::Space, DialogKey::Tab});  // full-screen off
    ASSERT_EQ(d.dialog.focusId, IDC_CENTRE_ON_TOP);
    sendDialogCommand(d.dialog, IDC_FULLSCREEN);  // a click: the centre box is disabled again
    // The focused control is now disabled, so Space toggles nothing.
    pressDialogKey(d.dialog, DialogKey::Space);   // nothing to click
    EXPECT_EQ(isDlgButtonChecked(d.dialog, IDC_CENTRE_ON_TOP), BST_UNCHECKED);
    // Tab moves on from the disabled centre box's place in the order to music, not back to the
    // start.
    pressDialogKey(d.dialog, DialogKey::Tab);
    EXPECT_EQ(d.dialog.focusId, IDC_MUSIC);
}

// With a video driver that has no GL, the dialog cannot be created: -1, the procedure is never
// called, and SDL's video subsystem is left as it was.
TEST(SetupDialog, RunReturnsMinusOneWhenTheDialogCannotBeCreated) {
    // The driver hint only applies when video starts, so it cannot take effect if video is already
    // running.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video is already running in this process";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ScopedVariant kestrel(Variant::Kestrel);
    showSettings = ShowSettings{};
    Dialog dialog;
    initSetupDialog(dialog);
    const std::vector<DialogControl> before = dialog.controls;

    EXPECT_EQ(runModalDialog(dialog), -1);
    // Cleared straight after the run, so that later tests in the same process do not inherit the
    // dummy driver.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    EXPECT_FALSE(dialog.error.empty());
    EXPECT_EQ(dialog.controls, before);
    // A failed start leaves SDL video uninitialised, as it was before the call.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    expectSettings(showSettings, 0, 0, 0, 0, 0);
}

}  // namespace

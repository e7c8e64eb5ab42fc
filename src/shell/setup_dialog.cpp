/*
 * Builds and runs the modal setup dialog and fills the global showSettings from it.
 * initSetupDialog lays out the controls, and runModalDialog passes messages to setupDialogProc. On
 * WM_INITDIALOG that procedure fills both combo boxes and ticks the defaults. It keeps the
 * centre-on-top box disabled while full screen is ticked. OK copies every control into
 * showSettings before ending with 1. Cancel ends with 0 and leaves the settings as they were.
 */
#include "shell/setup_dialog.h"

#include <cstdio>

#include "format/variant.h"

ShowSettings showSettings;

namespace {

constexpr int kQualityHigh = 2;

// kestrel opens at 800 x 600; marlin at 640 x 480 and lets the viewer pick the quality.
int defaultResolutionWidth() { return isMarlin() ? 640 : 800; }

// Entries are added in kResolutions order, so a combo index is also an index into kResolutions.
// The widths in the table differ, so exactly one entry is selected: 640 selects index 3, and 800
// selects index 4.
void initialiseControls(Dialog& dialog) {
    const int defaultWidth = defaultResolutionWidth();
    for (const Resolution& resolution : kResolutions) {
        char text[32];
        std::snprintf(text, sizeof text, "%d * %d", resolution.width, resolution.height);
        const int index = comboAddString(dialog, IDC_RESOLUTION, text);
        if (resolution.width == defaultWidth) comboSetCurSel(dialog, IDC_RESOLUTION, index);
    }
    // The quality list is filled and set to High even while disabled, so OK stores 2 for that
    // variant too.
    if (!isMarlin()) enableDlgItem(dialog, IDC_QUALITY, false);
    comboAddString(dialog, IDC_QUALITY, "Low");
    comboAddString(dialog, IDC_QUALITY, "Medium");
    comboAddString(dialog, IDC_QUALITY, "High");
    comboSetCurSel(dialog, IDC_QUALITY, kQualityHigh);
    // Full screen starts ticked, which matches the centre-on-top box starting disabled in
    // initSetupDialog.
    checkDlgButton(dialog, IDC_FULLSCREEN, BST_CHECKED);
    checkDlgButton(dialog, IDC_MUSIC, BST_CHECKED);
}

// The order of the reads is the order the settings are stored in.
void storeSettings(Dialog& dialog) {
    // Stored as returned; setUpDisplay falls back to index 0 for a value outside kResolutions.
    showSettings.resolutionIndex = comboGetCurSel(dialog, IDC_RESOLUTION);
    showSettings.fullScreen = static_cast<int32_t>(isDlgButtonChecked(dialog, IDC_FULLSCREEN));
    showSettings.musicOn = static_cast<int32_t>(isDlgButtonChecked(dialog, IDC_MUSIC));
    showSettings.quality = comboGetCurSel(dialog, IDC_QUALITY);
    showSettings.centreOnTop = static_cast<int32_t>(isDlgButtonChecked(dialog, IDC_CENTRE_ON_TOP));
}

}  // namespace

void initSetupDialog(Dialog& dialog) {
    dialog = Dialog{};
    dialog.caption = "Show setup";
    dialog.proc = setupDialogProc;
    addDialogControl(dialog, DialogControlKind::ComboBox, IDC_RESOLUTION, "Resolution");
    addDialogControl(dialog, DialogControlKind::CheckBox, IDC_FULLSCREEN, "Full screen");
    DialogControl& centre =
        addDialogControl(dialog, DialogControlKind::CheckBox, IDC_CENTRE_ON_TOP, "Centre the window and keep it on top");
    // Disabled from the start because full screen starts ticked; only a click on full screen
    // changes it.
    centre.enabled = false;
    addDialogControl(dialog, DialogControlKind::CheckBox, IDC_MUSIC, "Music");
    addDialogControl(dialog, DialogControlKind::ComboBox, IDC_QUALITY, "Quality");
    addDialogControl(dialog, DialogControlKind::PushButton, IDOK, "OK");
    addDialogControl(dialog, DialogControlKind::PushButton, IDCANCEL, "Cancel");
}

intptr_t setupDialogProc(Dialog& dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == WM_INITDIALOG) {
        initialiseControls(dialog);
        return 1;  // let the dialog choose the focus
    }
    // Messages other than these two are left to the dialog's default handling by returning 0.
    if (message != WM_COMMAND) return 0;

    // The notification code in the high word is not looked at: a click and a keyboard command
    // do the same.
    switch (commandId(wParam)) {
        case IDOK:
            storeSettings(dialog);
            endDialog(dialog, 1);
            break;
        case IDCANCEL: endDialog(dialog, 0); break;
        case IDC_FULLSCREEN:
            // Centring on top only means something for a window.
            if (isDlgButtonChecked(dialog, IDC_FULLSCREEN) == BST_CHECKED) {
                // Unticking as well as disabling keeps a window-only choice from being stored with
                // full screen.
                checkDlgButton(dialog, IDC_CENTRE_ON_TOP, BST_UNCHECKED);
                enableDlgItem(dialog, IDC_CENTRE_ON_TOP, false);
            } else {
                enableDlgItem(dialog, IDC_CENTRE_ON_TOP, true);
            }
            break;
        default: break;
    }
    return 0;
}

int runSetupDialog() {
    Dialog dialog;
    initSetupDialog(dialog);
    // Passes the modal result through unchanged: 1 for OK, 0 for Cancel, -1 if the dialog could
    // not be created.
    return static_cast<int>(runModalDialog(dialog));
}

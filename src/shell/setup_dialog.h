// The setup dialog: resolution, full-screen or windowed, music, quality and, for a window,
// centring on top. OK stores the choices in showSettings; Cancel leaves it zero and ends the
// program.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "shell/settings.h"

// Control ids of the dialog template.
constexpr int IDC_RESOLUTION = 1001;     // combo box: kResolutions, as "%d * %d"
constexpr int IDC_FULLSCREEN = 1002;     // check box
constexpr int IDC_MUSIC = 1003;          // check box
constexpr int IDC_QUALITY = 1004;        // combo box: Low, Medium, High (fixed at High in kestrel)
constexpr int IDC_CENTRE_ON_TOP = 1005;  // check box, offered only for a windowed show

// The viewer's choices: zero until OK stores them, then only read. Tests reset it with
// `showSettings = ShowSettings{}`.
extern ShowSettings showSettings;

// Builds the template: caption, the five controls in their initial state (1005 unticked and
// disabled, matching full-screen being ticked at start), OK and Cancel. The procedure fills the
// lists and ticks the defaults on WM_INITDIALOG.
void initSetupDialog(Dialog& dialog);

intptr_t setupDialogProc(Dialog& dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the dialog modally: 1 after OK, 0 after Cancel, -1 if it could not be created (then
// showSettings stays zero and the show goes on with it).
int runSetupDialog();

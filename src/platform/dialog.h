// Modal dialogs with controls addressed by id, driven by a dialog procedure.
//
// The engine's setup logic is written as a dialog procedure: it receives WM_INITDIALOG once, then
// WM_COMMAND whenever a control is clicked, and talks to the controls only through their ids. This
// module keeps the controls as plain records, offers the handful of control messages the procedure
// needs as functions, and draws the dialog with Dear ImGui in a small SDL2 window (OpenGL2 backend).
//
// The dialog works from the keyboard alone, as a dialog box does: one control has the focus
// (drawn with a frame around it); Tab and Shift+Tab move it through the enabled controls in
// template order, wrapping; arrows on a combo box pick the previous or next entry (Home and End
// the first and last), elsewhere they move the focus like Shift+Tab and Tab; Space clicks the
// focused check box or button; Enter clicks the focused button, or OK when the focus is on any
// other control; Escape is Cancel.
//
// The model needs no display: tests build a Dialog, send WM_INITDIALOG and drive it with
// sendDialogCommand and pressDialogKey exactly as clicks and keys would. Only runModalDialog
// opens a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Message and control constants of the dialog procedure, with the names and values of the window
// system the engine was designed for. A backend over that system gets them from the system's own
// headers, as macros of the same values, so each is declared here only where no such macro is.
#ifndef WM_INITDIALOG
constexpr uint32_t WM_INITDIALOG = 0x0110;  // sent once before the dialog is shown
#endif
#ifndef WM_COMMAND
constexpr uint32_t WM_COMMAND = 0x0111;     // wParam: control id (low 16 bits), notification (high)
#endif

#ifndef IDOK
constexpr int IDOK = 1;      // Enter, or the OK button
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;  // Escape, the close button, or the Cancel button
#endif

#ifndef BST_UNCHECKED
constexpr uint32_t BST_UNCHECKED = 0;
#endif
#ifndef BST_CHECKED
constexpr uint32_t BST_CHECKED = 1;
#endif

#ifndef BN_CLICKED
constexpr uint32_t BN_CLICKED = 0;     // notification of a check box or button click
#endif
#ifndef CBN_SELCHANGE
constexpr uint32_t CBN_SELCHANGE = 1;  // notification of a new combo box selection
#endif

#ifndef CB_ERR
constexpr int CB_ERR = -1;  // combo box without a selection, or no such combo box
#endif

inline uintptr_t makeCommandWParam(int id, uint32_t notification) {
    return (static_cast<uintptr_t>(notification & 0xFFFF) << 16) | (static_cast<uintptr_t>(id) & 0xFFFF);
}
inline int commandId(uintptr_t wParam) { return static_cast<int>(wParam & 0xFFFF); }

enum class DialogControlKind : uint8_t {
    ComboBox,    // drop-down list; `label` is shown beside it
    CheckBox,    // `checked` toggles on each click
    PushButton,  // drawn in the button row at the bottom
    Label,       // static text
};

struct DialogControl {
    int id = 0;
    DialogControlKind kind = DialogControlKind::Label;
    std::string label;
    std::vector<std::string> items;  // combo box entries, in list order
    int selection = CB_ERR;          // combo box: selected entry
    bool checked = false;            // check box
    bool enabled = true;             // a disabled control is greyed out and ignores clicks

    bool operator==(const DialogControl&) const = default;
};

struct Dialog;

// Returns what the message asks for; for WM_INITDIALOG, non-zero lets the dialog set the focus.
using DialogProc = intptr_t (*)(Dialog& dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Dialog {
    std::string caption;                 // window title
    std::vector<DialogControl> controls; // drawn top to bottom in this order, also the Tab order
    DialogProc proc = nullptr;
    int focusId = 0;                     // the control with the keyboard focus; 0 for none
    bool ended = false;                  // set by endDialog
    intptr_t result = 0;                 // passed to endDialog
    std::string error;                   // why runModalDialog returned -1
};

// Building the template. Each returns the new control; ids must be unique within the dialog.
DialogControl& addDialogControl(Dialog& dialog, DialogControlKind kind, int id, const char* label);

// The control with that id, or nullptr.
DialogControl* findDialogItem(Dialog& dialog, int id);

// Control messages. Each does nothing (and returns CB_ERR or BST_UNCHECKED where it returns a
// value) if the id names no control of the right kind.
int comboAddString(Dialog& dialog, int id, const char* text);  // index of the new entry
void comboSetCurSel(Dialog& dialog, int id, int index);         // out of range clears selection
int comboGetCurSel(Dialog& dialog, int id);
void checkDlgButton(Dialog& dialog, int id, uint32_t state);    // BST_CHECKED or BST_UNCHECKED
uint32_t isDlgButtonChecked(Dialog& dialog, int id);
void enableDlgItem(Dialog& dialog, int id, bool enable);
void endDialog(Dialog& dialog, intptr_t result);

// Calls the dialog procedure.
intptr_t sendDialogMessage(Dialog& dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// What a click on the control does: a check box toggles first, then the procedure receives
// WM_COMMAND with the id and BN_CLICKED. A click on a disabled control does nothing. An id without
// a control (a keyboard command such as IDOK from Enter) is sent as it is.
void sendDialogCommand(Dialog& dialog, int id);

// What picking entry `index` of a combo box does: the selection changes, then the procedure
// receives WM_COMMAND with the id and CBN_SELCHANGE. Ignored for a disabled or missing combo box
// and for an index outside its list.
void selectDialogComboItem(Dialog& dialog, int id, int index);

enum class DialogKey : uint8_t {
    Tab,
    ShiftTab,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Space,
    Enter,
    Escape,
};

// True for a control that can take the focus: an enabled combo box, check box or push button.
bool canTakeDialogFocus(const DialogControl& control);

// The id of the next control after `fromId` in Tab order (before it when `forward` is false) that
// can take the focus, wrapping around; from 0 (or an unknown id) the first (last) one. 0 if no
// control can take the focus.
int nextDialogFocus(const Dialog& dialog, int fromId, bool forward);

// Sends WM_INITDIALOG; if the procedure answers non-zero, the first control that can take the
// focus gets it (otherwise no control has it until a key or click gives it). Returns the answer.
intptr_t initDialog(Dialog& dialog);

// What a key does (see the top of this file). Sets the focus first if no control has it.
void pressDialogKey(Dialog& dialog, DialogKey key);

// Runs the dialog modally: creates a small centred window titled with the caption, sends
// WM_INITDIALOG (a non-zero answer gives the focus to the first control that can take it), shows
// the window and draws the controls until the procedure calls endDialog. Keys act as
// pressDialogKey says; the close button and a stop signal (platform/signals.h) are IDCANCEL (the
// procedure decides what it does). A click on a control also gives it the focus.
// Returns the result given to endDialog, or -1 if the dialog cannot be created (no display, no GL
// context); then `dialog.error` says why, nothing is printed and the procedure is not called.
// Afterwards the window, its GL context and the ImGui context are gone, and SDL's video subsystem
// is shut down again if it was not running before.
intptr_t runModalDialog(Dialog& dialog);

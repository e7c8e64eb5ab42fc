/*
 * Keeps a dialog's controls as records in a vector searched by id, and turns clicks, combo picks
 * and keys into the WM_COMMAND messages its procedure receives. The control message functions look
 * a control up and check its kind first, so a wrong id is ignored. Clicks change the control first
 * and then call the procedure, so the procedure reads the new state. The keyboard works through
 * focusId: initDialog sets it from the procedure's answer, and pressDialogKey moves it with
 * nextDialogFocus, steps combo selections or sends commands.
 */
#include "platform/dialog.h"

#include <cassert>

// The dialog's control model: what the procedure and the keys do, with no window. Each backend
// draws it in a window of its own (runModalDialog).

DialogControl& addDialogControl(Dialog& dialog, DialogControlKind kind, int id, const char* label) {
    // The assert exists only without NDEBUG; with a duplicate id, every lookup finds the earliest
    // control.
    assert(findDialogItem(dialog, id) == nullptr && "control ids must be unique within a dialog");
    // The returned reference, like any pointer from findDialogItem, may dangle once a later
    // control is added and the vector reallocates.
    DialogControl& control = dialog.controls.emplace_back();
    control.id = id;
    control.kind = kind;
    control.label = label;
    return control;
}

DialogControl* findDialogItem(Dialog& dialog, int id) {
    for (DialogControl& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

namespace {

DialogControl* findControlOfKind(Dialog& dialog, int id, DialogControlKind kind) {
    DialogControl* control = findDialogItem(dialog, id);
    return control != nullptr && control->kind == kind ? control : nullptr;
}

}  // namespace

int comboAddString(Dialog& dialog, int id, const char* text) {
    DialogControl* combo = findControlOfKind(dialog, id, DialogControlKind::ComboBox);
    if (combo == nullptr) return CB_ERR;
    combo->items.emplace_back(text);
    // Entries are appended, so the first gets index 0 and the third gets index 2.
    return static_cast<int>(combo->items.size()) - 1;
}

void comboSetCurSel(Dialog& dialog, int id, int index) {
    DialogControl* combo = findControlOfKind(dialog, id, DialogControlKind::ComboBox);
    if (combo == nullptr) return;
    const bool inRange = index >= 0 && index < static_cast<int>(combo->items.size());
    // With three entries, index 3 or -1 leaves the combo box with no selection (CB_ERR).
    combo->selection = inRange ? index : CB_ERR;
}

int comboGetCurSel(Dialog& dialog, int id) {
    DialogControl* combo = findControlOfKind(dialog, id, DialogControlKind::ComboBox);
    return combo != nullptr ? combo->selection : CB_ERR;
}

void checkDlgButton(Dialog& dialog, int id, uint32_t state) {
    DialogControl* box = findControlOfKind(dialog, id, DialogControlKind::CheckBox);
    if (box != nullptr) box->checked = state == BST_CHECKED;
}

uint32_t isDlgButtonChecked(Dialog& dialog, int id) {
    DialogControl* box = findControlOfKind(dialog, id, DialogControlKind::CheckBox);
    return box != nullptr && box->checked ? BST_CHECKED : BST_UNCHECKED;
}

void enableDlgItem(Dialog& dialog, int id, bool enable) {
    DialogControl* control = findDialogItem(dialog, id);
    if (control != nullptr) control->enabled = enable;
}

void endDialog(Dialog& dialog, intptr_t result) {
    dialog.ended = true;
    dialog.result = result;
}

intptr_t sendDialogMessage(Dialog& dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    assert(dialog.proc != nullptr && "give the dialog a procedure before sending it messages");
    return dialog.proc(dialog, message, wParam, lParam);
}

void sendDialogCommand(Dialog& dialog, int id) {
    DialogControl* control = findDialogItem(dialog, id);
    if (control != nullptr) {
        if (!control->enabled) return;
        // The box is toggled before the message, so isDlgButtonChecked inside the procedure
        // already returns the new state.
        if (control->kind == DialogControlKind::CheckBox) control->checked = !control->checked;
    }
    // The id goes in the low 16 bits and BN_CLICKED in the high ones; ids without a control, such
    // as IDOK, are sent too.
    sendDialogMessage(dialog, WM_COMMAND, makeCommandWParam(id, BN_CLICKED), 0);
}

void selectDialogComboItem(Dialog& dialog, int id, int index) {
    DialogControl* combo = findControlOfKind(dialog, id, DialogControlKind::ComboBox);
    if (combo == nullptr || !combo->enabled) return;
    if (index < 0 || index >= static_cast<int>(combo->items.size())) return;
    combo->selection = index;
    sendDialogMessage(dialog, WM_COMMAND, makeCommandWParam(id, CBN_SELCHANGE), 0);
}

// ---------------------------------------------------------------------------------------------
// The keyboard

bool canTakeDialogFocus(const DialogControl& control) {
    return control.enabled && control.kind != DialogControlKind::Label;
}

int nextDialogFocus(const Dialog& dialog, int fromId, bool forward) {
    const int count = static_cast<int>(dialog.controls.size());
    // Starting one step outside the list makes the first step land on index 0 going forward, or on
    // count - 1 going backward.
    int from = forward ? -1 : count;  // before the first, or after the last
    for (int i = 0; i < count; ++i) {
        if (dialog.controls[static_cast<size_t>(i)].id == fromId) from = i;
    }
    const int step = forward ? 1 : -1;
    // Each control is visited once, the starting one last, so a lone focusable control yields its
    // own id; with no controls the loop and its modulo never run.
    for (int n = 1; n <= count; ++n) {
        // Adding count keeps the index non-negative: with four controls, stepping back from index
        // 0 gives -1 % 4 = -1, then 3.
        const int i = ((from + step * n) % count + count) % count;
        const DialogControl& control = dialog.controls[static_cast<size_t>(i)];
        if (canTakeDialogFocus(control)) return control.id;
    }
    return 0;
}

intptr_t initDialog(Dialog& dialog) {
    // The focus is cleared first, so the procedure sees no focus while it initialises, and a zero
    // answer leaves none.
    dialog.focusId = 0;
    const intptr_t answer = sendDialogMessage(dialog, WM_INITDIALOG, 0, 0);
    if (answer != 0) dialog.focusId = nextDialogFocus(dialog, 0, true);
    return answer;
}

namespace {

// Moves a combo box's selection by `step` entries, or to the first (`step` < -count) or last;
// no wrapping, and nothing is sent when the selection stays.
void stepComboSelection(Dialog& dialog, const DialogControl& combo, int step) {
    const int count = static_cast<int>(combo.items.size());
    if (count == 0) return;
    // Without a selection, the start lies just outside the list, so one step down lands on the
    // first entry and one step up on the last.
    int index = combo.selection < 0 ? (step > 0 ? -1 : count) : combo.selection;
    index += step;
    // Home passes -count, so from entry 2 of 5 the index becomes -3, then is clamped to 0.
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    if (index != combo.selection) selectDialogComboItem(dialog, combo.id, index);
}

}  // namespace

void pressDialogKey(Dialog& dialog, DialogKey key) {
    // Escape is handled before the focus is read, so it works with no focus at all.
    if (key == DialogKey::Escape) {
        sendDialogCommand(dialog, IDCANCEL);
        return;
    }
    const DialogControl* focused = findDialogItem(dialog, dialog.focusId);
    if (focused == nullptr || !canTakeDialogFocus(*focused)) {
        // The focus was on nothing, or its control has been disabled since: keys act as if the
        // focus stood where it is, so Tab still moves on from there.
        if (focused == nullptr) dialog.focusId = 0;
        focused = nullptr;
    }
    // When nothing usable has the focus, combo is false, so the arrow keys move the focus instead.
    const bool combo = focused != nullptr && focused->kind == DialogControlKind::ComboBox;
    const int comboCount = combo ? static_cast<int>(focused->items.size()) : 0;
    switch (key) {
        case DialogKey::Tab: dialog.focusId = nextDialogFocus(dialog, dialog.focusId, true); break;
        case DialogKey::ShiftTab: dialog.focusId = nextDialogFocus(dialog, dialog.focusId, false); break;
        case DialogKey::Up:
        case DialogKey::Left:
            if (combo) stepComboSelection(dialog, *focused, -1);
            else dialog.focusId = nextDialogFocus(dialog, dialog.focusId, false);
            break;
        case DialogKey::Down:
        case DialogKey::Right:
            if (combo) stepComboSelection(dialog, *focused, 1);
            else dialog.focusId = nextDialogFocus(dialog, dialog.focusId, true);
            break;
        case DialogKey::Home:
            if (combo) stepComboSelection(dialog, *focused, -comboCount);
            break;
        case DialogKey::End:
            if (combo) stepComboSelection(dialog, *focused, comboCount);
            break;
        case DialogKey::Space:
            // Labels never take the focus, so this clicks a focused check box or push button.
            if (focused != nullptr && !combo) sendDialogCommand(dialog, focused->id);
            break;
        case DialogKey::Enter:
            if (focused != nullptr && focused->kind == DialogControlKind::PushButton) {
                sendDialogCommand(dialog, focused->id);
            } else {
                // With no usable focus, or the focus on a check box or combo box, Enter sends IDOK
                // whether or not an OK control exists.
                sendDialogCommand(dialog, IDOK);
            }
            break;
        case DialogKey::Escape: break;
    }
}

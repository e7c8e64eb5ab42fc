// The setup dialog on Win32: a real dialog box from the program's resource template 101, whose
// controls carry the same ids as the dialog's model (platform/dialog.h). The model stays the one
// place the procedure reads and writes; this adapter copies the window's state into it before
// each WM_COMMAND reaches the procedure and copies the model back into the controls after.
#include "platform/dialog.h"

#include <windows.h>

#include "platform/signals.h"

namespace {

constexpr int kTemplateId = 101;
constexpr UINT_PTR kStopTimer = 1;
constexpr UINT kStopPollMs = 50;

Dialog* dialogOf(HWND window) { return reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// The model into the controls. A combo box's list is filled only when it differs in length, so
// that an open drop-down is not emptied under the viewer.
void showModel(HWND window, const Dialog& dialog) {
    for (const DialogControl& control : dialog.controls) {
        HWND item = GetDlgItem(window, control.id);
        if (!item) continue;
        switch (control.kind) {
        case DialogControlKind::ComboBox: {
            const LRESULT count = SendMessageA(item, CB_GETCOUNT, 0, 0);
            if (count != static_cast<LRESULT>(control.items.size())) {
                SendMessageA(item, CB_RESETCONTENT, 0, 0);
                for (const std::string& text : control.items)
                    SendMessageA(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
            if (SendMessageA(item, CB_GETCURSEL, 0, 0) != control.selection)
                SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(control.selection), 0);
            break;
        }
        case DialogControlKind::CheckBox:
            CheckDlgButton(window, control.id, control.checked ? BST_CHECKED : BST_UNCHECKED);
            break;
        case DialogControlKind::PushButton:
        case DialogControlKind::Label: break;
        }
        // A control that loses the focus by being disabled would leave the dialog without one.
        if (!control.enabled && GetFocus() == item) SendMessageA(window, WM_NEXTDLGCTL, 0, FALSE);
        EnableWindow(item, control.enabled ? TRUE : FALSE);
    }
}

// The controls' state into the model: what the viewer changed with the mouse or the keyboard.
void readControls(HWND window, Dialog& dialog) {
    for (DialogControl& control : dialog.controls) {
        HWND item = GetDlgItem(window, control.id);
        if (!item) continue;
        if (control.kind == DialogControlKind::ComboBox)
            control.selection = static_cast<int>(SendMessageA(item, CB_GETCURSEL, 0, 0));
        else if (control.kind == DialogControlKind::CheckBox)
            control.checked = IsDlgButtonChecked(window, control.id) == BST_CHECKED;
    }
}

void finishIfEnded(HWND window, const Dialog& dialog) {
    if (!dialog.ended) return;
    KillTimer(window, kStopTimer);
    EndDialog(window, dialog.result);
}

// The model's labels name the controls; the template only places them.
void labelControls(HWND window, const Dialog& dialog) {
    SetWindowTextA(window, dialog.caption.c_str());
    for (const DialogControl& control : dialog.controls) {
        if (control.kind == DialogControlKind::CheckBox || control.kind == DialogControlKind::PushButton)
            SetDlgItemTextA(window, control.id, control.label.c_str());
    }
}

INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        Dialog& dialog = *reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        labelControls(window, dialog);
        const intptr_t answer = initDialog(dialog);
        showModel(window, dialog);
        // A stop request while the dialog waits is Cancel; the console handler cannot reach the
        // dialog's thread, so the dialog looks every few milliseconds.
        SetTimer(window, kStopTimer, kStopPollMs, nullptr);
        finishIfEnded(window, dialog);
        return answer != 0 ? TRUE : FALSE;
    }
    case WM_COMMAND: {
        Dialog* dialog = dialogOf(window);
        if (!dialog) return FALSE;
        readControls(window, *dialog);
        sendDialogMessage(*dialog, WM_COMMAND, wParam, lParam);
        showModel(window, *dialog);
        finishIfEnded(window, *dialog);
        return TRUE;
    }
    case WM_TIMER: {
        Dialog* dialog = dialogOf(window);
        if (dialog && wParam == kStopTimer && stopSignal() != 0) {
            sendDialogMessage(*dialog, WM_COMMAND, makeCommandWParam(IDCANCEL, BN_CLICKED), 0);
            finishIfEnded(window, *dialog);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

intptr_t runModalDialog(Dialog& dialog) {
    dialog.ended = false;
    dialog.result = 0;
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTemplateId),
                                           GetForegroundWindow(), dialogProcedure, reinterpret_cast<LPARAM>(&dialog));
    if (result == -1 || (result == 0 && !dialog.ended)) {
        dialog.error = "cannot create the setup dialog from template " + std::to_string(kTemplateId) + " (error " +
                       std::to_string(GetLastError()) + ")";
        return -1;
    }
    return result;
}

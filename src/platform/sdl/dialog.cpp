#include "platform/dialog.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <string>

#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "imgui_impl_sdl.h"
#include "platform/font.h"
#include "platform/gl_context.h"
#include "platform/sdl/sdl_video.h"
#include "platform/signals.h"

// The setup dialog's window on SDL2, drawn with Dear ImGui; the model it shows is the platform's
// (platform/dialog.cpp).

namespace {

// The system's sans-serif face, found through the font rasteriser (DejaVu Sans with the project's
// fonts); without one ImGui's built-in 13 px bitmap font is used and the layout follows its size.
constexpr const char* kDialogFace = "sans-serif";
constexpr float kDialogFontSize = 15.0f;
constexpr float kBuiltInFontSize = 13.0f;

constexpr int kDialogWidth = 380;
constexpr float kLabelColumn = 110.0f;  // x where combo boxes start, right of their labels
constexpr float kButtonWidth = 84.0f;
constexpr float kButtonRowGap = 10.0f;  // extra space above the OK / Cancel row
constexpr float kFocusFrameGap = 2.0f;        // between a control's box and its focus frame
constexpr float kFocusFrameThickness = 2.0f;

// Nothing changes on screen without an event except hover fades, so the loop sleeps in
// SDL_WaitEventTimeout and redraws at this interval when idle.
constexpr int kIdleRedrawMs = 50;

struct DialogWindow {
    bool videoStarted = false;  // we started SDL's video subsystem and shut it down again
    ImGuiContext* imgui = nullptr;
    ImGuiContext* previousImgui = nullptr;  // whoever else uses ImGui gets its context back
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdlBackend = false;
    bool glBackend = false;
    float fontSize = kBuiltInFontSize;
    bool closePopup = false;  // Enter or Escape while a combo box list is open closes the list
};

void setUpImGui(DialogWindow& w) {
    w.previousImgui = ImGui::GetCurrentContext();
    w.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(w.imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the dialog remembers nothing between runs and writes no file
    io.LogFilename = nullptr;

    if (Font* face = openFont(kDialogFace, static_cast<int>(kDialogFontSize), 400, false)) {
        const std::string file = fontFile(face);
        closeFont(face);
        if (io.Fonts->AddFontFromFileTTF(file.c_str(), kDialogFontSize) != nullptr) w.fontSize = kDialogFontSize;
    }
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();

    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(14.0f, 14.0f);
    style.FramePadding = ImVec2(6.0f, 4.0f);
    style.ItemSpacing = ImVec2(8.0f, 8.0f);
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameRounding = 3.0f;
}

// Height that fits one row per control plus the button row, with the style of setUpImGui.
int dialogHeight(const Dialog& dialog, const DialogWindow& w) {
    int rows = 0;
    bool hasButtons = false;
    for (const DialogControl& control : dialog.controls) {
        if (control.kind == DialogControlKind::PushButton) {
            hasButtons = true;
        } else {
            ++rows;
        }
    }
    if (hasButtons) ++rows;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = w.fontSize + 2.0f * style.FramePadding.y;
    float height = 2.0f * style.WindowPadding.y + static_cast<float>(rows) * rowHeight;
    if (rows > 1) height += static_cast<float>(rows - 1) * style.ItemSpacing.y;
    if (hasButtons) height += kButtonRowGap;
    return static_cast<int>(height + 0.5f);
}

void closeDialogWindow(DialogWindow& w) {
    if (w.gl != nullptr) SDL_GL_MakeCurrent(w.window, w.gl);
    if (w.glBackend) ImGui_ImplOpenGL2_Shutdown();
    if (w.sdlBackend) ImGui_ImplSDL2_Shutdown();
    if (w.imgui != nullptr) {
        ImGui::DestroyContext(w.imgui);
        ImGui::SetCurrentContext(w.previousImgui);
    }
    if (w.gl != nullptr) {
        SDL_GL_MakeCurrent(w.window, nullptr);
        SDL_GL_DeleteContext(w.gl);
    }
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    // The ImGui backend sets this; the show window starts from SDL's own default.
    SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    if (w.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        // The dialog owned the event queue while it ran; key releases and the close request that
        // ended it must not reach the next window.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    w = DialogWindow{};
}

bool openDialogWindow(Dialog& dialog, DialogWindow& w) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (!startSdlVideo(dialog.error)) return false;
        w.videoStarted = true;
    }

    setUpImGui(w);

    w.window = SDL_CreateWindow(dialog.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kDialogWidth, dialogHeight(dialog, w),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w.window == nullptr) {
        dialog.error = std::string("cannot create the dialog window: ") + SDL_GetError();
        return false;
    }
    w.gl = SDL_GL_CreateContext(w.window);
    if (w.gl == nullptr) {
        dialog.error = std::string("cannot create a GL context for the dialog: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(w.window, w.gl);
    SDL_GL_SetSwapInterval(1);
    // Closing the dialog's display would otherwise unload the driver before the show loads it again.
    keepGlDriverLoaded();

    w.sdlBackend = ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
    w.glBackend = w.sdlBackend && ImGui_ImplOpenGL2_Init();
    if (!w.glBackend) {
        dialog.error = "cannot set up the dialog's drawing";
        return false;
    }
    return true;
}

// The focused control gets a frame in the highlight colour just outside its own box, and a click
// on a control (or opening its list) gives it the focus.
void drawFocusFrame(const Dialog& dialog, int id, ImVec2 min, ImVec2 max) {
    if (dialog.focusId != id) return;
    min = ImVec2(min.x - kFocusFrameGap, min.y - kFocusFrameGap);
    max = ImVec2(max.x + kFocusFrameGap, max.y + kFocusFrameGap);
    ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_NavHighlight),
                                        ImGui::GetStyle().FrameRounding, 0, kFocusFrameThickness);
}

// For the item just drawn.
void markFocus(Dialog& dialog, int id) {
    if (ImGui::IsItemActivated()) dialog.focusId = id;
    drawFocusFrame(dialog, id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void drawComboBox(Dialog& dialog, DialogWindow& w, size_t index) {
    const DialogControl& combo = dialog.controls[index];
    const int id = combo.id;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(combo.label.c_str());
    ImGui::SameLine(kLabelColumn);
    ImGui::SetNextItemWidth(-1.0f);

    int picked = -1;
    ImGui::BeginDisabled(!combo.enabled);
    const bool hasSelection = combo.selection >= 0 && combo.selection < static_cast<int>(combo.items.size());
    const char* preview = hasSelection ? combo.items[static_cast<size_t>(combo.selection)].c_str() : "";
    // The frame goes round the combo box itself, drawn before its list may open (and become the
    // window drawn into).
    const ImVec2 frameMin = ImGui::GetCursorScreenPos();
    const ImVec2 frameMax(frameMin.x + ImGui::CalcItemWidth(), frameMin.y + ImGui::GetFrameHeight());
    drawFocusFrame(dialog, id, frameMin, frameMax);
    if (ImGui::BeginCombo("##list", preview)) {
        dialog.focusId = id;
        for (size_t i = 0; i < combo.items.size(); ++i) {
            const bool selected = static_cast<int>(i) == combo.selection;
            if (ImGui::Selectable(combo.items[i].c_str(), selected)) picked = static_cast<int>(i);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        if (w.closePopup) {
            ImGui::CloseCurrentPopup();
            w.closePopup = false;
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    // The procedure runs after ImGui is done with the control's strings, which it may change.
    if (picked >= 0) selectDialogComboItem(dialog, id, picked);
}

void drawCheckBox(Dialog& dialog, size_t index) {
    const DialogControl& box = dialog.controls[index];
    const int id = box.id;
    bool shown = box.checked;
    ImGui::BeginDisabled(!box.enabled);
    const bool clicked = ImGui::Checkbox(box.label.c_str(), &shown);
    markFocus(dialog, id);
    ImGui::EndDisabled();
    // sendDialogCommand does the toggling, as for any click.
    if (clicked) sendDialogCommand(dialog, id);
}

void drawButtonRow(Dialog& dialog) {
    int buttons = 0;
    for (const DialogControl& control : dialog.controls) {
        if (control.kind == DialogControlKind::PushButton) ++buttons;
    }
    if (buttons == 0) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowWidth = static_cast<float>(buttons) * kButtonWidth + static_cast<float>(buttons - 1) * style.ItemSpacing.x;
    ImGui::Dummy(ImVec2(0.0f, kButtonRowGap - style.ItemSpacing.y));
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - rowWidth);

    bool first = true;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& button = dialog.controls[i];
        if (button.kind != DialogControlKind::PushButton) continue;
        const int id = button.id;
        if (!first) ImGui::SameLine();
        first = false;
        ImGui::PushID(id);
        ImGui::BeginDisabled(!button.enabled);
        const bool clicked = ImGui::Button(button.label.c_str(), ImVec2(kButtonWidth, 0.0f));
        markFocus(dialog, id);
        ImGui::EndDisabled();
        ImGui::PopID();
        if (clicked) sendDialogCommand(dialog, id);
    }
}

void drawDialogFrame(Dialog& dialog, DialogWindow& w) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Index loop: a procedure called from a control may change other controls' contents.
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        if (control.kind == DialogControlKind::PushButton) continue;
        ImGui::PushID(control.id);
        switch (control.kind) {
            case DialogControlKind::ComboBox: drawComboBox(dialog, w, i); break;
            case DialogControlKind::CheckBox: drawCheckBox(dialog, i); break;
            case DialogControlKind::Label: ImGui::TextUnformatted(control.label.c_str()); break;
            case DialogControlKind::PushButton: break;
        }
        ImGui::PopID();
    }
    drawButtonRow(dialog);
    w.closePopup = false;  // a key that arrived while no list was open closes nothing later
    ImGui::End();
    ImGui::Render();

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(w.window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(w.window);
}

bool isEnterKey(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

// The dialog key of an SDL key press; false for keys the dialog does not use. Held arrows and Tab
// repeat; Space, Enter and Escape act once per press.
bool dialogKeyFromSdl(const SDL_KeyboardEvent& key, DialogKey& out) {
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    switch (key.keysym.sym) {
        case SDLK_TAB: out = shift ? DialogKey::ShiftTab : DialogKey::Tab; return true;
        case SDLK_UP: out = DialogKey::Up; return true;
        case SDLK_DOWN: out = DialogKey::Down; return true;
        case SDLK_LEFT: out = DialogKey::Left; return true;
        case SDLK_RIGHT: out = DialogKey::Right; return true;
        case SDLK_HOME: out = DialogKey::Home; return true;
        case SDLK_END: out = DialogKey::End; return true;
        default: break;
    }
    if (key.repeat != 0) return false;
    if (key.keysym.sym == SDLK_SPACE) {
        out = DialogKey::Space;
        return true;
    }
    if (isEnterKey(key.keysym.sym)) {
        out = DialogKey::Enter;
        return true;
    }
    if (key.keysym.sym == SDLK_ESCAPE) {
        out = DialogKey::Escape;
        return true;
    }
    return false;
}

void handleDialogEvent(Dialog& dialog, DialogWindow& w, const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
        case SDL_KEYDOWN: {
            DialogKey key;
            if (!dialogKeyFromSdl(event.key, key)) break;
            if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopup)) {
                // A list opened with the mouse: Enter or Escape closes it, other keys wait.
                if (key == DialogKey::Enter || key == DialogKey::Escape) w.closePopup = true;
            } else {
                pressDialogKey(dialog, key);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) sendDialogCommand(dialog, IDCANCEL);
            break;
        case SDL_QUIT: sendDialogCommand(dialog, IDCANCEL); break;
        default: break;
    }
}

}  // namespace

intptr_t runModalDialog(Dialog& dialog) {
    dialog.ended = false;
    dialog.result = 0;
    dialog.error.clear();

    DialogWindow w;
    if (!openDialogWindow(dialog, w)) {
        closeDialogWindow(w);
        return -1;
    }

    initDialog(dialog);
    if (!dialog.ended) {
        SDL_ShowWindow(w.window);
        SDL_RaiseWindow(w.window);
    }
    while (!dialog.ended) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kIdleRedrawMs) != 0) {
            handleDialogEvent(dialog, w, event);
            while (!dialog.ended && SDL_PollEvent(&event) != 0) handleDialogEvent(dialog, w, event);
        }
        // The system asked the program to end: as the close button does.
        if (!dialog.ended && stopSignal() != 0) sendDialogCommand(dialog, IDCANCEL);
        if (!dialog.ended) drawDialogFrame(dialog, w);
    }

    closeDialogWindow(w);
    return dialog.result;
}

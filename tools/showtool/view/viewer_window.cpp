/*
 * Ties the viewer to SDL's event queue and Dear ImGui's SDL2 and OpenGL2 backends, with all setup
 * held in one file-wide ControlsState. openControls must run while a GL window is current; it
 * records that window and the ImGui context, and closeControls undoes only the steps that
 * succeeded, then resets the state. A frame goes: pollWindowInput feeds events to ImGui and
 * gathers key presses, beginControls opens the ImGui frame, drawControlsOverPicture draws it over
 * the picture with GL state saved around it, and swapViewerWindow presents it.
 */
#include "view/viewer_window.h"

#include <GL/gl.h>
#include <SDL.h>

#include "imgui.h"
#include "imgui_impl_opengl2.h"
#include "imgui_impl_sdl.h"

namespace viewer {

namespace {

// Flags record which backend starts succeeded, so shutdown calls match them one for one.
struct ControlsState {
    ImGuiContext* imgui = nullptr;
    SDL_Window* window = nullptr;
    bool sdlBackend = false;
    bool glBackend = false;
};

ControlsState controls;

// Any key not listed maps to Key::Other, so the caller still gets its modifier and repeat flags.
Key keyFromSdl(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_q: return Key::Q;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_i: return Key::I;
    case SDLK_o: return Key::O;
    case SDLK_l: return Key::L;
    case SDLK_LEFTBRACKET: return Key::LeftBracket;
    case SDLK_RIGHTBRACKET: return Key::RightBracket;
    case SDLK_TAB: return Key::Tab;
    case SDLK_h: return Key::H;
    case SDLK_F12: return Key::F12;
    case SDLK_p: return Key::P;
    case SDLK_t: return Key::T;
    case SDLK_m: return Key::M;
    case SDLK_w: return Key::W;
    case SDLK_s: return Key::S;
    default: return Key::Other;
    }
}

}  // namespace

bool openControls() {
    controls.window = SDL_GL_GetCurrentWindow();
    controls.imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the viewer remembers nothing between runs and writes no file
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 0.0f;
    ImGui::GetStyle().WindowBorderSize = 0.0f;
    // The && chain starts the SDL backend only when a current window exists, and the GL backend
    // only after the SDL one has started.
    controls.sdlBackend = controls.window && ImGui_ImplSDL2_InitForOpenGL(controls.window, SDL_GL_GetCurrentContext());
    controls.glBackend = controls.sdlBackend && ImGui_ImplOpenGL2_Init();
    return controls.glBackend;
}

void closeControls() {
    if (controls.glBackend) ImGui_ImplOpenGL2_Shutdown();
    if (controls.sdlBackend) ImGui_ImplSDL2_Shutdown();
    if (controls.imgui) ImGui::DestroyContext(controls.imgui);
    // Clearing the whole state, window pointer included, lets openControls run again later.
    controls = ControlsState{};
}

bool pollWindowInput(std::vector<KeyPress>& keys, bool& close) {
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        any = true;
        ImGui_ImplSDL2_ProcessEvent(&event);
        // Both a quit event and a window close request set close; it is never cleared here, so the
        // caller resets it.
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            close = true;
        } else if (event.type == SDL_KEYDOWN) {
            KeyPress press;
            press.key = keyFromSdl(event.key.keysym.sym);
            press.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            press.ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            // Marks presses that come from a held key auto-repeating.
            press.repeat = event.key.repeat != 0;
            keys.push_back(press);
        }
    }
    return any;
}

void beginControls() {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void drawControlsOverPicture() {
    // The backend puts back most of what it changes; the rest (client arrays, the texture matrix)
    // is saved here, so the show's next frame starts from the state the show left.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glMatrixMode(static_cast<GLenum>(mode));
    glPopClientAttrib();
    glPopAttrib();
}

// Uses the window recorded by openControls, which is null before it runs or after closeControls.
void swapViewerWindow() { SDL_GL_SwapWindow(controls.window); }

void waitForWindowInput(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

void mousePosition(float& x, float& y) {
    int ix = 0, iy = 0;
    SDL_GetMouseState(&ix, &iy);
    x = static_cast<float>(ix);
    y = static_cast<float>(iy);
}

}  // namespace viewer

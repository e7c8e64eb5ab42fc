// The viewer window's contact with SDL and Dear ImGui's SDL2 and OpenGL2 backends, kept apart
// from the engine's headers (SDL's headers bring the C library's maths into the global namespace,
// where it meets the engine's own). The window itself is the show window (platform/window.h),
// opened first.
#pragma once

#include <cstdint>
#include <vector>

namespace viewer {

enum class Key : uint8_t {
    Other, Escape, Q, Space, Left, Right, Home, End, I, O, L, LeftBracket, RightBracket, Tab, H, F12, P, T, M, W, S,
};

struct KeyPress {
    Key key = Key::Other;
    bool shift = false, ctrl = false, repeat = false;
};

// Sets Dear ImGui up over the current GL window. False if its backends cannot start.
bool openControls();
void closeControls();

// Hands every waiting window event to the controls and collects the key presses. True when any
// event came; `close` is set by a close request.
bool pollWindowInput(std::vector<KeyPress>& keys, bool& close);

// Starts the controls' frame (ImGui::NewFrame with both backends).
void beginControls();
// Draws the controls built since beginControls into the bound framebuffer, every GL attribute and
// matrix put back afterwards.
void drawControlsOverPicture();

void swapViewerWindow();
// Waits up to `ms` milliseconds for a window event, leaving it queued.
void waitForWindowInput(int ms);
// The mouse in window coordinates.
void mousePosition(float& x, float& y);

}  // namespace viewer

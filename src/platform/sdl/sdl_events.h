// Private to the platform adapters: the translation of one SDL event into the message the show's
// loops see. Kept apart from the pump so that it can be checked without a display.
#pragma once

#include <SDL.h>

#include "platform/window.h"

WindowMessage windowMessageFromSdl(const SDL_Event& event);

// Translates an SDL keycode into a virtual-key code (0 for keys without one).
uint32_t virtualKeyFromSdl(int32_t sdlKeycode);

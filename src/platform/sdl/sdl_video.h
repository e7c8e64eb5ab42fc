// Starting SDL's video subsystem on a real display, shared by the show window and the setup dialog.
#pragma once

#include <string>

// Starts SDL's video subsystem, one reference more, on a display that someone can see; on failure
// it holds none and `error` says why. SDL's drivers that draw nowhere (offscreen, dummy) count as
// no display unless SDL_VIDEODRIVER names them. A named X display gets a few tries, since an X
// server that resets when its last client leaves refuses connections for a moment afterwards.
// On X11, an error about a window that is already gone is logged once and the program goes on.
bool startSdlVideo(std::string& error);

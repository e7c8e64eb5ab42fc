// The loading-progress hook. The texture, model and world loaders call reportLoadProgress after
// each unit of work with a fraction in [0, 1): textures 0 to 0.8, models 0.8 to 0.9, worlds 0.9
// to 1. A load carries the hook down to them (the player's draws the loading screen); with none
// (tests, showtool) the call does nothing.
#pragma once

using LoadProgressHook = void (*)(float progress);

inline void reportLoadProgress(LoadProgressHook hook, float progress) {
    if (hook) hook(progress);
}

// The two shows built from this engine.
#pragma once

#include "shell/show_profile.h"

extern const ShowProfile kestrelShow;
extern const ShowProfile marlinShow;

// The show called `name` ("kestrel" or "marlin"), or nullptr.
const ShowProfile* findShow(const char* name);

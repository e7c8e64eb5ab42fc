// The gate's resource limits (format/limits.h): what a project or a song may ask for, checked on
// records whatever their origin. checkProject and checkSong end with these.
#pragma once

#include "authoring.h"

namespace authoring {

void checkResourceLimits(const Project& p, Diagnostics& d);
void checkResourceLimits(const Song& s, Diagnostics& d);

}  // namespace authoring

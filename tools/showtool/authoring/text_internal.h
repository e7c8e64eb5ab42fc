// Entry points between the text reader's files.
#pragma once

#include "text_common.h"

namespace authoring {

bool readProjectSource(TextContext& ctx, Project& p);
bool readSongSource(TextContext& ctx, Song& s);

}  // namespace authoring

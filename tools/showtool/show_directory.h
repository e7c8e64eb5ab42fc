// A show directory (show.yaml naming its song, main and loading sources) compiled through the
// gate and laid out as a show program's profile, so that whatever reads an embedded show reads it
// the same way: showtool's input stage, and the viewer's live reload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "project/embedded.h"
#include "shell/show_profile.h"
#include "texgen/texture.h"

// A show directory compiled through the gate (authoring::compileShow): its image and show.yaml's
// description, laid out as a program's profile so that every command reads it as it reads an
// embedded show. The profile points into the record, so it lives where it was made (make_shared).
struct CompiledShowDirectory {
    std::string path;  // the directory as given
    std::string name;  // its last component: the profile's name and title
    std::vector<uint8_t> image;
    authoring::ShowDescription description;
    EmbeddedLayout layout{};
    std::unique_ptr<int32_t[][3]> sizeRows;
    TextureSizeTable sizes{};
    ShowProfile profile{};

    CompiledShowDirectory() = default;
    CompiledShowDirectory(const CompiledShowDirectory&) = delete;
    CompiledShowDirectory& operator=(const CompiledShowDirectory&) = delete;
};

// Compiles the show directory `dir` into `out` (made with make_shared, so that its profile's
// pointers stay valid where it is). False with located errors in `d`.
bool compileShowDirectory(const std::string& dir, CompiledShowDirectory& out, authoring::Diagnostics& d);


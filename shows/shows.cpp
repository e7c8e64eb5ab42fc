#include "shows.h"

#include <cstring>
#include <initializer_list>

// Finds a show by exact name among kestrel and marlin, or returns nullptr when neither matches.
const ShowProfile* findShow(const char* name) {
    for (const ShowProfile* show : {&kestrelShow, &marlinShow})
        if (std::strcmp(show->name, name) == 0) return show;
    return nullptr;
}

#include "texgen/texture.h"

#include <string>

TextureHandle* findTexture(int32_t id, int32_t subId, TextureHandle* head) {
    for (TextureHandle* t = head; t; t = t->next)
        if (t->id == id && t->subId == subId) return t;
    return nullptr;
}

bool buildTextures(StreamCursor& c, int32_t, TextureHandle*& head) {
    head = nullptr;
    uint8_t count = readU8(c);
    if (count != 0)
        return streamFail(c, "the texture section holds " + std::to_string(count) +
                                 " texture programs; this build reads only an empty texture section");
    return !c.failed();
}

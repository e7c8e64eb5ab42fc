#include "scene/world.h"

#include <string>

#include "project/shared_buffers.h"

int32_t loadWorlds(StreamCursor& c, World*& worlds, Model*, TextureHandle*, int32_t) {
    worlds = nullptr;
    sharedBuffers.particleCapacity = 0;
    uint8_t count = readU8(c);
    if (count != 0)
        streamFail(c, "the world section holds " + std::to_string(count) +
                          " worlds; this build reads only an empty world section");
    return 0;
}

World* findWorld(World* worlds, int32_t id, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (worlds[i].id == id) return &worlds[i];
    return nullptr;
}

#include "meshgen/model.h"

#include <string>

int32_t loadSelections(StreamCursor& c, PolygonSelection*& selections) {
    selections = nullptr;
    uint8_t count = readU8(c);
    if (count != 0)
        streamFail(c, "the selection section holds " + std::to_string(count) +
                          " selections; this build reads only an empty selection section");
    return 0;
}

int32_t loadModels(StreamCursor& c, Model*& models, TextureHandle*, PolygonSelection*, int32_t) {
    models = nullptr;
    uint8_t count = readU8(c);
    if (count != 0)
        streamFail(c, "the model section holds " + std::to_string(count) +
                          " models; this build reads only an empty model section");
    return 0;
}

Model* findModel(Model* models, int32_t id, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (models[i].id == id) return &models[i];
    return nullptr;
}

// OP_TEXT. Rendering glyphs with the system's font rasteriser is not built yet; until it is, the
// operator yields black with alpha 0 everywhere, which is also its result for an empty text.
#include <cstring>

#include "texgen/operators.h"

void opText(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op) {
    (void)op;
    std::memset(scratch, 0, static_cast<size_t>(ws.width) * ws.height * 4);
}

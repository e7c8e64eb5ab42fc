/*
 * Reads the sections in stream order from one cursor, stopping with zero events once a reader
 * fails, and frees the built sections together in releaseProject.
 */
#include "load/project.h"

#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "meshgen/selection.h"
#include "scene/particles.h"
#include "scene/world.h"
#include "texgen/texture.h"

int32_t loadProject(StreamCursor& c, const ProjectLoadSettings& settings, ShowProject& project) {
    // Selected before any reader runs, since the readers consult the process-wide variant while
    // parsing.
    selectVariant(settings.variant);
    TextureBuildSettings textures;
    textures.quality = settings.quality;
    textures.sizeTable = settings.sizeTable;
    textures.createGlTextures = settings.createGlObjects;
    textures.progress = settings.progress;
    if (!buildTextures(c, textures, project.textures)) return 0;
    project.selectionCount = loadSelections(c, project.selections);
    // Each reader's failure is checked through the cursor; it returns zero events and keeps what
    // was read so far.
    if (c.failed()) return 0;
    project.modelCount =
        loadModels(c, project.models, project.textures, project.selections, project.selectionCount,
                   MeshBuildSettings{settings.createGlObjects, settings.progress});
    if (c.failed()) return 0;
    // The worlds reader runs each world's first particle tick as it goes: the loading screen draws
    // between worlds, and the random sequence depends on that order.
    int32_t largestEmitter = 0;
    project.worldCount =
        loadWorlds(c, project.worlds, project.models, project.textures, project.modelCount, largestEmitter,
                   settings.progress);
    if (c.failed()) return 0;
    // Needs the largest emitter, which is known only after every world is read, and runs before
    // the events are loaded.
    if (settings.particleQuads) buildParticleQuads(*settings.particleQuads, largestEmitter);
    return loadEventSection(c, project.worlds, project.worldCount, project);
}

void releaseProject(ShowProject& project) {
    releaseTextures(project.textures);
    releaseSelections(project.selections, project.selectionCount);
    releaseModels(project.models, project.modelCount);
    releaseWorlds(project.worlds, project.worldCount);
    // Resets every pointer and count to its default after the frees.
    project = ShowProject{};
}

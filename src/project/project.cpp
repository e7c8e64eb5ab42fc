/*
 * Runs one project stream's section readers in their fixed order and frees what they built. Each
 * count a reader returns is handed to the later readers, and the largest emitter the worlds report
 * sizes the particle quads before the events load.
 */
#include "project/project.h"

#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "meshgen/selection.h"
#include "scene/particles.h"
#include "scene/world.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"

ShowProject::ShowProject() = default;
ShowProject::~ShowProject() = default;
ShowProject::ShowProject(ShowProject&&) noexcept = default;
ShowProject& ShowProject::operator=(ShowProject&&) noexcept = default;

int32_t loadProject(StreamCursor& c, int32_t quality, ShowProject& project) {
    if (!buildTextures(c, quality, project.textures)) return 0;
    project.selectionCount = loadSelections(c, project.selections);
    // The cursor is checked after each reader, so a failure returns 0 events and leaves earlier
    // sections in project.
    if (c.failed()) return 0;
    project.modelCount =
        loadModels(c, project.models, project.textures, project.selections, project.selectionCount);
    if (c.failed()) return 0;
    int32_t largestEmitter = 0;
    project.worldCount =
        loadWorlds(c, project.worlds, project.models, project.textures, project.modelCount, largestEmitter);
    if (c.failed()) return 0;
    buildParticleQuads(largestEmitter);
    return loadEventSection(c, project.worlds, project.worldCount, project);
}

void releaseProject(ShowProject& project) {
    releaseTextures(project.textures);
    releaseSelections(project.selections, project.selectionCount);
    releaseModels(project.models, project.modelCount);
    releaseWorlds(project.worlds, project.worldCount);
    // Resetting to a default project clears the pointers, the counts and the event storage after
    // the release calls.
    project = ShowProject{};
}

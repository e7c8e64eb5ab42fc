// showtool info: what a show's embedded blobs or a ProjectStream file hold.
//
//   showtool info (--show NAME | FILE) [--variant V] [--quality Q]
//
// The projects are loaded exactly as the player loads them (offscreen; no X server needed), then
// described: the OpenGL they were loaded on, blob lengths, section counts and the event list. The
// OpenGL lines name what every offscreen command draws with; the golden frames' test compares them
// with the ones the goldens were made on.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "format/events.h"
#include "platform/gl_context.h"
#include "project/embedded.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "info";

void describeProject(const char* title, uint32_t length, const ShowProject& p) {
    int textures = 0;
    for (const TextureHandle* t = p.textures; t; t = t->next) ++textures;
    std::printf("%s: %u bytes\n", title, length);
    std::printf("  textures %d, selections %d, models %d, worlds %d, events %d\n", textures, p.selectionCount,
                p.modelCount, p.worldCount, p.eventCount);
    for (int32_t i = 0; i < p.eventCount; ++i) {
        const TimelineEvent& e = p.events[i];
        std::printf("  event %3d: %5d-%5d  layer %2d  %s\n", i, e.start, e.end, e.layer, eventTypeNames[e.type]);
    }
}

}  // namespace

int runInfoCommand(int argc, char** argv) {
    ShowSource source;
    const CommandLine line{kCommand,
                           "usage: showtool info (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]"};
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;

    std::string error;
    OffscreenDisplayCloser displayCloser;
    if (!createOffscreenContext(64, 64, error)) return toolError(kCommand, "no offscreen OpenGL context: " + error);
    ToolProjects projects;
    const ShowProject& loading = projects.loading;
    const ShowProject& main = projects.main;
    if (!loadSource(kCommand, source, projects, false)) return 1;

    const auto glText = [](GLenum name) {
        const GLubyte* text = glGetString(name);
        return text ? reinterpret_cast<const char*>(text) : "(unknown)";
    };
    std::printf("opengl: %s\nrenderer: %s\n", glText(GL_VERSION), glText(GL_RENDERER));

    if (!source.show) {
        std::printf("variant: %s\n", variantName(source.variant));
        describeProject(source.path.c_str(), static_cast<uint32_t>(source.bytes.size()), main);
        return 0;
    }
    const EmbeddedData data = locateEmbeddedData(*source.show->embedded);
    std::printf("show: %s (\"%s\", variant %s, ends at %d)\n", source.show->name, source.show->title,
                variantName(source.variant), source.show->showEndTime);
    std::printf("song module: %u bytes\n", data.songLength);
    describeProject("main stream", data.mainLength, main);
    describeProject("loading-screen stream", data.loadingLength, loading);
    return 0;
}

// showtool info: what a show's embedded blobs or a ProjectStream file hold.
//
//   showtool info (--show NAME | FILE) [--variant V] [--quality Q]
//
// The projects are loaded exactly as the player loads them (offscreen; no X server needed), then
// described: blob lengths, section counts and the event list.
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

int usage() {
    std::fprintf(stderr, "usage: showtool info (--show kestrel|marlin | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n");
    return 2;
}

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
    for (int i = 1; i < argc; ++i) {
        int consumed = parseSourceOption(kCommand, argc, argv, i, source);
        if (consumed < 0) return 2;
        if (consumed == 0) {
            toolError(kCommand, std::string("unknown option ") + argv[i]);
            return usage();
        }
    }
    if (int status = finishSource(kCommand, source)) return status;

    std::string error;
    OffscreenDisplayCloser displayCloser;
    if (!createOffscreenContext(64, 64, error)) {
        toolError(kCommand, "no offscreen OpenGL context: " + error);
        return 1;
    }
    ToolProjects projects;
    const ShowProject& loading = projects.loading;
    const ShowProject& main = projects.main;
    if (!loadSource(kCommand, source, projects.loading, projects.main)) return 1;

    if (!source.show) {
        std::printf("variant: %s\n", variantName(source.variant));
        describeProject(source.streamPath.c_str(), static_cast<uint32_t>(source.streamBytes.size()), main);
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

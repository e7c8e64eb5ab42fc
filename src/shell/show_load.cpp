/*
 * Brings a show up and takes it down. showLoadDesc gathers a profile's embedded streams, variant,
 * credits and main settings into a desc, and loadShow turns that desc into a LoadedShow. loadShow
 * prepares graphics before reading the optional loading-screen stream, calls the desc's hook, then
 * reads the main stream, and only then sizes render targets, warms up and opens the session. On
 * any failed stream it calls unloadShow, which the loaded flag lets tidy a half-built show.
 */
#include "shell/show_load.h"

#include "format/variant.h"
#include "project/embedded.h"
#include "project/stream.h"
#include "shell/shell.h"
#include "shell/show_profile.h"
#include "shell/warm_up.h"
#include "timeline/graphics_state.h"

namespace {

// Settings arrive by value, so setting the variant and quads here leaves the desc untouched. Both
// projects fill the same particle quads. A load succeeds only when the reader did not fail and
// used every byte.
bool loadOne(const char* what, const uint8_t* data, size_t size, ProjectLoadSettings settings, Variant variant,
             ShowProject& project, ParticleQuads& quads, ShowLoadFailure& failure) {
    settings.variant = variant;
    settings.particleQuads = &quads;
    StreamCursor c(data, size);
    loadProject(c, settings, project);
    if (!c.failed() && c.remaining() == 0) return true;
    failure.stream = what;
    if (c.failed()) {
        failure.offset = c.errorOffset;
        failure.error = c.error;
    } else {
        // The player never looks past the events; a stream with more is not one it was made for.
        failure.trailing = true;
        failure.offset = c.offset();
        failure.trailingBytes = c.remaining();
    }
    return false;
}

}  // namespace

ShowLoadDesc showLoadDesc(const ShowProfile& show, int32_t quality) {
    const EmbeddedData data = locateEmbeddedData(*show.embedded);
    ShowLoadDesc desc;
    desc.variant = show.variant;
    desc.loadingSettings.variant = show.variant;
    desc.loadingStream = data.loadingStream;
    desc.loadingLength = data.loadingLength;
    desc.mainStream = data.mainStream;
    desc.mainLength = data.mainLength;
    desc.mainSettings = mainProjectSettings(show, quality);
    desc.creditsText = show.creditsText;
    return desc;
}

std::string ShowLoadFailure::text() const {
    if (trailing)
        return "malformed at byte " + std::to_string(offset) + ": " + std::to_string(trailingBytes) +
               " trailing byte(s) after the end of the stream";
    return "malformed at byte " + std::to_string(offset) + ": " + error;
}

bool loadShow(LoadedShow& show, const ShowLoadDesc& desc, ShowLoadFailure& failure) {
    // Releases whatever the object still holds, so loading again into it starts from empty.
    unloadShow(show);
    selectVariant(desc.variant);
    prepareGraphicsAndBuffers(show.render);
    show.render.text.creditsText = desc.creditsText;
    // Set before either stream is read so that unloadShow, called on failure, releases the
    // graphics already prepared.
    show.loaded = true;
    if (desc.loadingStream &&
        !loadOne("loading-screen", desc.loadingStream, desc.loadingLength, desc.loadingSettings, desc.variant,
                 show.loading, show.render.particleQuads, failure)) {
        unloadShow(show);
        return false;
    }
    if (desc.afterLoadingScreen) desc.afterLoadingScreen(show, desc.context);
    if (!loadOne("main", desc.mainStream, desc.mainLength, desc.mainSettings, desc.variant, show.main,
                 show.render.particleQuads, failure)) {
        unloadShow(show);
        return false;
    }
    setScissorBand();
    // Comes after the main load because the targets reserved follow from what its events write.
    reserveRenderTargets(show.render.graphics, targetsWritten(show.main));
    if (desc.warmUp) warmUpShow(show.main, show.render);
    openSession(show.session, show.main, show.render);
    return true;
}

void unloadShow(LoadedShow& show) {
    if (!show.loaded) return;
    // The session is cleared before the projects it plays are released.
    show.session = ShowSession{};
    releaseProject(show.main);
    releaseProject(show.loading);
    releaseGraphicsAndBuffers(show.render);
    show.loaded = false;
}

// Layouts of the screen-effect events' parameter records (event types 1, 3, 4, 5, 6 and 9). The
// event section copies these records unchanged from the stream, so the same offsets serve the
// stream and the record in memory. All records are packed and little-endian; a colour is four
// bytes red, green, blue, alpha; blend factors are the GL enumerants themselves (int32).
#pragma once

#include <cstdint>

// FadeQuad (type 1, 21 bytes): colour A at progress 0, colour B at progress 1, source and
// destination blend factors; bytes 16-20 are carried but never read.
inline constexpr int FADE_COLOUR_A = 0;
inline constexpr int FADE_COLOUR_B = 4;
inline constexpr int FADE_BLEND_SRC = 8;
inline constexpr int FADE_BLEND_DST = 12;
inline constexpr int FADE_UNUSED = 16;
inline constexpr int FADE_UNUSED_BYTES = 5;

// ClearBuffers (type 3, 6 bytes): clear colour, then two flags (non-zero clears).
inline constexpr int CLEAR_COLOUR = 0;
inline constexpr int CLEAR_COLOUR_FLAG = 4;
inline constexpr int CLEAR_DEPTH_FLAG = 5;

// GrabFrame (type 4, 1 byte): the render-target index, a signed byte (the shows use 0-3).
inline constexpr int GRAB_TARGET = 0;

// ScaleFeedback (5), Blur (6) and SelfModulate (9), 19 bytes each. The two counts are unsigned
// bytes: passes and step for 5 and 6, multiply passes and add passes for 9.
inline constexpr int FEEDBACK_COLOUR_A = 0;
inline constexpr int FEEDBACK_COLOUR_B = 4;
inline constexpr int FEEDBACK_BLEND_SRC = 8;
inline constexpr int FEEDBACK_BLEND_DST = 12;
inline constexpr int FEEDBACK_TARGET = 16;
inline constexpr int FEEDBACK_FIRST_COUNT = 17;
inline constexpr int FEEDBACK_SECOND_COUNT = 18;

// Number of render targets a target index selects from.
inline constexpr int kRenderTargetCount = 5;

// Stream bytes of the world-referring events: WorldUpdate (2) and RenderWorld (7) hold a world id,
// a and b (one byte each); RenderWorld follows them with four 2-byte packed reals: camera time at
// progress 0 and 1, clip time at progress 0 and 1. ResetParticles (8) holds the world id only.
inline constexpr int WORLD_EVENT_WORLD = 0;
inline constexpr int WORLD_EVENT_A = 1;  // RenderWorld: camera index; WorldUpdate: not read
inline constexpr int WORLD_EVENT_B = 2;  // clip index
inline constexpr int RENDER_WORLD_TIMES = 3;
inline constexpr int RENDER_WORLD_TIME_BYTES = 2;

// The blend factors a record may hold, as GL defines them.
inline constexpr int32_t kGlBlendFactors[] = {
    0,      // GL_ZERO
    1,      // GL_ONE
    0x300,  // GL_SRC_COLOR
    0x301,  // GL_ONE_MINUS_SRC_COLOR
    0x302,  // GL_SRC_ALPHA
    0x303,  // GL_ONE_MINUS_SRC_ALPHA
    0x304,  // GL_DST_ALPHA
    0x305,  // GL_ONE_MINUS_DST_ALPHA
    0x306,  // GL_DST_COLOR
    0x307,  // GL_ONE_MINUS_DST_COLOR
    0x308,  // GL_SRC_ALPHA_SATURATE
};

// Event types of the timeline and the sizes of their parameter records, shared by the event
// section reader and by every writer of event sections.
#pragma once

#include <cstdint>

#include "format/variant.h"

enum class EventType : uint8_t {
    NoOp = 0,             // occupies a span, draws nothing
    FadeQuad = 1,         // screen effect: fading coloured quad
    WorldUpdate = 2,      // advances a world's particle simulation
    ClearBuffers = 3,     // screen effect: clears colour and/or depth
    GrabFrame = 4,        // screen effect: copies the frame into a render target
    ScaleFeedback = 5,    // screen effect: magnifying feedback
    Blur = 6,             // screen effect
    RenderWorld = 7,      // draws a world through one of its cameras
    ResetParticles = 8,   // empties a world's emitters
    SelfModulate = 9,     // screen effect (kestrel only)
    CreditsScroller = 10, // scrolling text (kestrel only)
};

constexpr int kEventTypeCountKestrel = 11;
constexpr int kEventTypeCountMarlin = 9;

// Number of event types of a variant; a type read from a stream must be below it.
inline int eventTypeCount(Variant v) {
    return v == Variant::Marlin ? kEventTypeCountMarlin : kEventTypeCountKestrel;
}

// Size of each type's parameter record as the format defines it. Types 2, 7 and 8 hold a world
// reference, which the reader stores as a pointer, so their records in memory are the size of
// WorldEventParams instead (see event_contract.h).
constexpr int32_t eventParamSize[kEventTypeCountKestrel] = {0, 21, 12, 6, 1, 19, 19, 28, 4, 19, 0};

// Bytes of parameters that the event section holds for each type.
constexpr int32_t eventStreamBytes[kEventTypeCountKestrel] = {0, 21, 3, 6, 1, 19, 19, 11, 1, 19, 0};

// Names as authors write them.
constexpr const char* eventTypeNames[kEventTypeCountKestrel] = {
    "NoOp", "FadeQuad", "WorldUpdate", "ClearBuffers", "GrabFrame", "ScaleFeedback",
    "Blur", "RenderWorld", "ResetParticles", "SelfModulate", "CreditsScroller"};

// Bytes of one event entry before its parameters: start, end, layer, type, two rectangles.
constexpr int kEventEntryHeaderBytes = 2 + 2 + 1 + 1 + 8 * 2;

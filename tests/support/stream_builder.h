// Builds ProjectStream bytes in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "byte_builder.h"

struct StreamBuilder : ByteBuilder<StreamBuilder> {
    // Empty texture, selection, model and world sections.
    StreamBuilder& emptySections() { return raw({0, 0, 0, 0}); }
    // One event entry without its parameters. Rectangles are {left, top, right, bottom}; the stream
    // holds the progress-1 rectangle first, and x values before y values.
    StreamBuilder& event(int start, int end, int layer, int type, std::initializer_list<int> to,
                         std::initializer_list<int> from) {
        u16(start).u16(end).u8(layer).u8(type);
        for (auto rect : {to, from}) {
            const int* r = rect.begin();
            u16(r[0]).u16(r[2]).u16(r[1]).u16(r[3]);
        }
        return *this;
    }
};

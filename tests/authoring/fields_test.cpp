// The field-table loops on a small record of their own: what one table row means for reading,
// writing, streaming and checking.
#include <gtest/gtest.h>

#include <array>

#include "authoring/fields.h"

namespace {

using namespace authoring;

// The smallest record that gives every field helper in kLampFields a member to point at. flags is
// shared by three rows (on at bit 0, steps at bits 4-6, and at's presence bits, y at bit 9), so
// each row must keep to its own bits.
struct Lamp {
    uint32_t flags = 0;
    uint8_t level = 0;
    float glow = 0;
    std::array<float, 3> at{};
    std::array<uint8_t, 4> tint{};
};

// This is the carrier condition for glow. It is true only when bit 0 of flags is set, and the
// Variant is ignored. The second test shows glow written without on being refused with the
// carrier's message, the {} taking the field name.
bool isOn(const Lamp& l, Variant) { return l.flags & 1; }
const Carrier<Lamp> kLit = {isOn, "{} needs on: true"};

// Row order is the order of the field list in the unknown-field message, of the written text and
// of the streamed bytes, as the expected strings and bytes below show.
const Field<Lamp> kLampFields[] = {
    flag<&Lamp::flags>("on", 1),
    bits<&Lamp::flags>("steps", 4, 3, 1, 1, 8),  // 1-8, stored minus 1 in bits 4-6
    integer<&Lamp::level>("level", 0, 200).inStream(1).omitAt(10).checked("lamp level", 0, 100),
    real<&Lamp::glow>("glow", 2).on(kLit),
    flaggedReals<&Lamp::at, &Lamp::flags>("at", 3, 3, 1u << 8, false),
    colour<&Lamp::tint>("tint", 4),
};

// Member order matters: ctx is built from d, and r from ctx and p, so they must be declared in
// this order to be initialised before use.
struct Reading {
    Diagnostics d;
    TextContext ctx{d, {}, {}};
    Project p;
    ProjectReader r{ctx, p, Variant::Kestrel, {}, {}, {}, {}, {}};

    // Wraps the text as the value of a lamp key, checks its keys against the table, then reads the
    // rows into a default Lamp. Absent fields get the table's defaults, such as level 10.
    Lamp read(const std::string& text) {
        Lamp lamp;
        EXPECT_TRUE(loadDocumentText(ctx, "lamp: " + text + "\n", "lamp.yaml")) << d.text();
        Item it = ctx.child(ctx.roots.back(), "lamp");
        expectFields(ctx, it, kLampFields, "a lamp");
        readFields(r, it, kLampFields, lamp, "a lamp");
        return lamp;
    }
};

TEST(AuthoringFields, ARowReadsWritesAndStreamsItsField) {
    Reading reading;
    Lamp lamp = reading.read("{on: true, steps: 3, glow: 0.5, at: [~, 1, ~], tint: '#01020304'}");
    ASSERT_FALSE(reading.d.failed()) << reading.d.text();
    EXPECT_EQ(lamp.flags, 1u | (2u << 4) | (1u << 9));  // on, steps 3 - 1, y present
    EXPECT_EQ(lamp.level, 10);                          // absent: the default
    EXPECT_EQ(lamp.glow, 0.5f);
    EXPECT_EQ(lamp.at[1], 1.0f);
    EXPECT_EQ(lamp.tint, (std::array<uint8_t, 4>{1, 2, 3, 4}));

    Project p;
    ProjectWriter w{p, Variant::Kestrel, {}, {}, {}};
    ItemLines lines{w, "- ", "  "};
    writeFields(lines, kLampFields, lamp);
    EXPECT_EQ(w.out, "- on: true\n  steps: 3\n  glow: 0.5\n  at: [~, 1, ~]\n  tint: '#01020304'\n");  // level at its default

    ByteWriter out;
    writeStreamFields(out, kLampFields, lamp, Variant::Kestrel);
    // level; glow (carried: the lamp is on); y of at, 3 bytes; tint. Flags are the section's own.
    const std::vector<uint8_t> expected = {10, 0x00, 0x3F, 0x00, 0x80, 0x3F, 1, 2, 3, 4};
    EXPECT_EQ(out.out, expected);
    Diagnostics d;
    ByteReader in{out.out, 0, "lamps", d};
    Lamp back;
    // The stream carries no flags, so they are copied in before reading. glow is read only when on
    // is set, and at's components only where their presence bits are.
    back.flags = lamp.flags;
    readStreamFields(in, kLampFields, back, Variant::Kestrel);
    EXPECT_EQ(in.pos, expected.size());
    EXPECT_EQ(back.level, lamp.level);
    EXPECT_EQ(back.glow, lamp.glow);
    EXPECT_EQ(back.at, lamp.at);
    EXPECT_EQ(back.tint, lamp.tint);
}

TEST(AuthoringFields, UnknownKeysRefusalsAndRangesAreReportedFromTheTable) {
    Reading reading;
    Lamp lamp = reading.read("{levl: 3, glow: 1, steps: 9, level: 150}");
    EXPECT_EQ(reading.d.text(),
              "lamp.yaml:1: unknown field 'levl' in a lamp (fields: on, steps, level, glow, at, tint)\n"
              "lamp.yaml:1: steps must be a whole number from 1 to 8, not '9'\n"
              "lamp.yaml:1: glow needs on: true\n");
    // 150 is kept because the read range is 0-200. The narrower 0-100 is enforced only by
    // checkFields below.
    EXPECT_EQ(lamp.level, 150);

    Project p;
    Diagnostics d;
    ProjectChecker c{p, d, Variant::Kestrel, {}};
    EXPECT_FALSE(checkFields(c, kLampFields, lamp, "lamp 0", ""));
    EXPECT_EQ(d.text(), "lamp 0: lamp level 150 is not 0-100\n");
    lamp.level = 100;
    EXPECT_TRUE(checkFields(c, kLampFields, lamp, "lamp 0", ""));
}

}  // namespace

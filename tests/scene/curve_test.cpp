// Curves: reading, tangents, the segment search and every mode, rotation groups and their control
// points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "format/variant.h"
#include "format/world_format.h"
#include "scene/curve.h"
#include "scene/world_builder.h"

namespace {

using Keys = std::initializer_list<std::pair<float, float>>;

// A curve read from its stream bytes, freed with the test.
struct ReadCurve {
    Curve curve{};
    ReadCurve(int mode, Keys keys) {
        WorldBuilder b;
        b.curve(mode, keys);
        StreamCursor c(b.bytes.data(), b.bytes.size());
        readCurve(c, curve);
        EXPECT_FALSE(c.failed());
        EXPECT_EQ(c.remaining(), 0u);
    }
    ReadCurve(const ReadCurve&) = delete;
    ~ReadCurve() { releaseCurve(curve); }
};

struct CurveCase {
    const char* name;
    int mode;
    Keys keys;
    float t;
    float expected;
};

TEST(Curve, EvaluatesEachModeAtHandWorkedTimes) {
    const CurveCase cases[] = {
        {"one key before", CURVE_LINEAR, {{1, 7}}, -5, 7},
        {"one key after", CURVE_CUBIC, {{1, 7}}, 50, 7},
        {"step inside", CURVE_STEP, {{0, 5}, {1, 9}}, 0.5f, 5},
        {"step at the second key", CURVE_STEP, {{0, 5}, {1, 9}}, 1.0f, 5},
        {"step after the last key", CURVE_STEP, {{0, 5}, {1, 9}}, 1.5f, 9},
        {"mode 3 plays as step", 3, {{0, 5}, {1, 9}}, 0.5f, 5},
        {"unknown mode plays as step", 200, {{0, 5}, {1, 9}}, 0.5f, 5},
        {"linear", CURVE_LINEAR, {{0, 0}, {2, 10}}, 0.5f, 2.5f},
        {"linear at an interior key", CURVE_LINEAR, {{0, 0}, {1, 4}, {2, 0}}, 1.0f, 4},
        {"before the first key", CURVE_LINEAR, {{1, 3}, {2, 10}}, 0.0f, 3},
        {"cubic with equal keys", CURVE_CUBIC, {{0, 3}, {1, 3}}, 0.3f, 3},
        // p0 = p1 = 0 (first segment), p2 = 1, p3 = 4: P = 3, Q = -3, R = 1 -> -0.75 + 0.5 + 0.375.
        {"cubic first segment", CURVE_CUBIC, {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 0.5f, 0.125f},
        // p = 0, 1, 4, 9: P = 6, Q = -7, R = 4 -> -1.75 + 2 + 0.75 + 1.
        {"cubic interior segment", CURVE_CUBIC, {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 1.5f, 2.0f},
        {"hermite equals linear", CURVE_HERMITE, {{0, 0}, {1, 1}}, 0.25f, 0.25f},
        {"hermite equals linear", CURVE_HERMITE, {{0, 0}, {1, 1}}, 0.75f, 0.75f},
        // Three keys 0, 2, 3: tangents 2.25, 1.5, 0.75; segment 0 at f = 0.5:
        // 0.125 x 2.25 + 0.5 x 2 - 0.125 x 1.5.
        {"hermite with prepared tangents", CURVE_HERMITE, {{0, 0}, {1, 2}, {2, 3}}, 0.5f, 1.09375f},
    };
    for (const CurveCase& k : cases) {
        ReadCurve c(k.mode, k.keys);
        EXPECT_FLOAT_EQ(evaluateCurve(c.curve, k.t), k.expected) << k.name;
    }
}

TEST(Curve, MarlinPlaysCubicAsStep) {
    ScopedVariant marlin(Variant::Marlin);
    ReadCurve c(CURVE_CUBIC, {{0, 0}, {1, 1}, {2, 4}, {3, 9}});
    EXPECT_EQ(evaluateCurve(c.curve, 1.5f), 1.0f);
    ReadCurve h(CURVE_HERMITE, {{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(evaluateCurve(h.curve, 0.5f), 0.5f);
}

TEST(Curve, WithoutKeysYieldsZeroAndKeepsItsZeroEntry) {
    ReadCurve c(CURVE_LINEAR, {});
    EXPECT_EQ(c.curve.keyCount, 0);
    EXPECT_EQ(evaluateCurve(c.curve, 3.0f), 0.0f);
    Curve never{};  // never read: no key array at all
    EXPECT_EQ(evaluateCurve(never, 3.0f), 0.0f);
}

TEST(Curve, TangentsForTwoThreeAndFourKeys) {
    struct Case {
        Keys keys;
        std::vector<float> tangents;
    };
    const Case cases[] = {
        {{{0, 0}}, {0}},
        {{{0, 1}, {5, 4}}, {3, 3}},
        {{{0, 0}, {1, 2}, {2, 3}}, {2.25f, 1.5f, 0.75f}},
        {{{0, 0}, {1, 2}, {2, 3}, {3, 7}}, {2.25f, 1.5f, 2.5f, 4.75f}},
    };
    for (const Case& k : cases) {
        ReadCurve c(CURVE_HERMITE, k.keys);
        for (size_t i = 0; i < k.tangents.size(); ++i) {
            EXPECT_FLOAT_EQ(c.curve.keys[i].inTangent, k.tangents[i]) << k.keys.size() << " keys, key " << i;
            EXPECT_FLOAT_EQ(c.curve.keys[i].outTangent, k.tangents[i]) << k.keys.size() << " keys, key " << i;
        }
    }
}

TEST(Curve, StepCurveReadsByteValuesWithoutTangents) {
    WorldBuilder b;
    b.stepCurve(CURVE_LINEAR, {{0, 10}, {1, 250}});
    StreamCursor c(b.bytes.data(), b.bytes.size());
    StepCurve s{};
    readStepCurve(c, s);
    EXPECT_EQ(c.remaining(), 0u);
    EXPECT_EQ(s.keys[1].value, 250.0f);
    EXPECT_EQ(s.keys[0].outTangent, 0.0f);
    EXPECT_FLOAT_EQ(evaluateCurve(s, 0.5f), 130.0f);
    releaseCurve(s);
}

// A rotation group read from (time, w, x, y, z) keys, controls prepared as the loader does.
struct RotationGroup {
    Curve w{}, x{}, y{}, z{};
    explicit RotationGroup(std::initializer_list<std::array<float, 5>> keys) {
        WorldBuilder b;
        for (int comp = 1; comp <= 4; ++comp) {
            b.u8(static_cast<int>(keys.size())).u8(CURVE_LINEAR);
            for (const auto& k : keys) b.pr2(k[0]).pr2(k[static_cast<size_t>(comp)]);
        }
        StreamCursor c(b.bytes.data(), b.bytes.size());
        for (Curve* cv : {&w, &x, &y, &z}) readCurve(c, *cv);
        prepareRotationControls(w, x, y, z);
    }
    RotationGroup(const RotationGroup&) = delete;
    ~RotationGroup() {
        for (Curve* cv : {&w, &x, &y, &z}) releaseCurve(*cv);
    }
    Quat at(float t) const { return evaluateRotation(w, x, y, z, t); }
};

void expectQuat(Quat q, float x, float y, float z, float w, const char* what) {
    EXPECT_NEAR(q.x, x, 2e-3) << what;
    EXPECT_NEAR(q.y, y, 2e-3) << what;
    EXPECT_NEAR(q.z, z, 2e-3) << what;
    EXPECT_NEAR(q.w, w, 2e-3) << what;
}

TEST(Curve, RotationReturnsKeysAtKeyTimesAndBlendsBetween) {
    const float h = std::sqrt(0.5f);
    // Identity, a quarter turn and a half turn about y.
    RotationGroup g({{0, 1, 0, 0, 0}, {1, h, 0, h, 0}, {2, 0, 0, 1, 0}});
    expectQuat(g.at(-1.0f), 0, 0, 0, 1, "before the first key");
    expectQuat(g.at(1.0f), 0, h, 0, h, "at the interior key");
    expectQuat(g.at(9.0f), 0, 1, 0, 0, "after the last key");
    // Two keys place their controls symmetrically on the arc: halfway is an eighth turn.
    RotationGroup two({{0, 1, 0, 0, 0}, {1, h, 0, h, 0}});
    expectQuat(two.at(0.5f), 0, std::sin(0.3927f), 0, std::cos(0.3927f), "halfway between two keys");
}

TEST(Curve, RotationBetweenKeysIsTheBezierOfSlerpsThroughPreparedControls) {
    // Keys (x, y, z, w) at times 0, 1, 3, 4: the identity, 120 degrees about (1, 1, 1), half turns
    // about y and about z. Neighbouring keys are 60 or 90 degrees apart as quaternions (dot 0.5 or
    // 0), so the control points come from sine-weighted slerps; the pieces of the evaluation are
    // closer than one radian and blend linearly. Values worked out in double precision from those
    // rules (1/3 as 0.33333334).
    RotationGroup g({{0, 1, 0, 0, 0}, {1, 0.5f, 0.5f, 0.5f, 0.5f}, {3, 0, 0, 1, 0}, {4, 0, 0, 0, 1}});
    struct Control {
        const char* what;
        bool outgoing;
        int key;
        float expected[4];  // x, y, z, w
    };
    const Curve* components[4] = {&g.x, &g.y, &g.z, &g.w};
    const Control controls[] = {
        // Key 1: A = slerp(q1, q0, -1/3), B = slerp(q1, q2, 1/3), M = slerp(A, B, 0.5); the
        // outgoing control is slerp(q1, M, 1) = M, the incoming one slerp(q1, M, -1).
        {"key 1 out", true, 1, {0.479283f, 0.680715f, 0.479283f, 0.277852f}},
        {"key 1 in", false, 1, {0.482283f, 0.295719f, 0.482283f, 0.668847f}},
        {"key 2 in", false, 2, {0.101653f, 0.977281f, -0.155742f, 0.101653f}},
        {"key 3 (last): slerp(q3, q2, 1/3)", true, 3, {0, 0.5f, 0.866025f, 0}},
    };
    for (const Control& c : controls)
        for (int i = 0; i < 4; ++i) {
            const CurveKey& k = components[i]->keys[c.key];
            EXPECT_NEAR(c.outgoing ? k.outTangent : k.inTangent, c.expected[i], 5e-5f) << c.what << ", component " << i;
        }

    struct Point {
        float t;
        float expected[4];  // x, y, z, w
    };
    const Point points[] = {
        // Between the 2nd and 3rd keys, f = (2.5 - 1) / 2 = 0.75 of the cubic Bezier q1, out(1),
        // in(2), q2. A plain slerp from q1 to q2 would give (0.149, 0.966, 0.149, 0.149), and
        // sine weights below one radian (0.1335, 0.9858, 0.0119, 0.1012).
        {2.5f, {0.128108f, 0.986925f, 0.011133f, 0.097175f}},
        // Halfway through the first segment, whose first control is slerp(q0, q1, 1/3).
        {0.5f, {0.336317f, 0.262009f, 0.336317f, 0.839722f}},
        {3.5f, {-0.047112f, 0.792380f, 0.606378f, -0.047112f}},
    };
    for (const Point& p : points) {
        const Quat q = g.at(p.t);
        const float got[4] = {q.x, q.y, q.z, q.w};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], p.expected[i], 5e-4f) << "t = " << p.t << ", component " << i;
    }
}

TEST(Curve, RotationWithUnequalKeyCountsUsesTheShortestCurve) {
    WorldBuilder b;
    b.curve(CURVE_LINEAR, {{0, 1}, {1, 0}, {2, 1}});  // w
    b.curve(CURVE_LINEAR, {{0, 0}});                  // x
    b.curve(CURVE_LINEAR, {{0, 0}, {1, 1}});          // y
    b.curve(CURVE_LINEAR, {});                        // z
    StreamCursor c(b.bytes.data(), b.bytes.size());
    Curve w{}, x{}, y{}, z{};
    for (Curve* cv : {&w, &x, &y, &z}) readCurve(c, *cv);
    prepareRotationControls(w, x, y, z);
    expectQuat(evaluateRotation(w, x, y, z, 1.5f), 0, 0, 0, 1, "no common key: identity");
    for (Curve* cv : {&w, &x, &y, &z}) releaseCurve(*cv);
}

}  // namespace

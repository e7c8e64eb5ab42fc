// Animation curves: one-dimensional keyframe tracks and the quaternion rotation built from four of
// them.
//
// A Curve knows only the numbers of its keys; the events that play clips map their progress onto
// the key times. Keys are expected in ascending time. A Curve without keys evaluates to 0, and
// callers leave the animated field alone in that case (for a rotation group only the w curve's
// key count is tested).
//
// Segments: a time before or at the first key gives the first key; a time after the last key gives
// the last key; otherwise the segment s is the one with t(s) < t <= t(s + 1) and f runs from 0 to 1
// across it. A time exactly on key j (j >= 1) is therefore the end of segment j - 1: interpolating
// modes give key j's value, CURVE_STEP gives key j - 1's.
#pragma once

#include <cstdint>

#include "math/math.h"
#include "project/stream.h"

struct CurveKey {
    float value;
    float time;
    // Scalar curves: both hold the key's tangent (a derivative for a segment parameter 0..1).
    // Rotation groups: the key's incoming and outgoing Bezier control quaternion, one component
    // per curve of the group.
    float inTangent;
    float outTangent;
};

// Also the record of a StepCurve, whose values are bytes and whose tangents stay 0. `keys` holds
// keyCount + 1 entries; the last one is all zero and never a real key (null when nothing was read).
struct Curve {
    int32_t keyCount;
    int32_t mode;  // CurveMode; any other value plays as CURVE_STEP
    CurveKey* keys;
};
using StepCurve = Curve;

// u8 key count, u8 mode, then per key time and value as 2-byte packed reals; the tangents are
// prepared. The key array is allocated: free it with releaseCurve.
void readCurve(StreamCursor& c, Curve& out);
// The same with each value a u8; no tangents.
void readStepCurve(StreamCursor& c, StepCurve& out);
void releaseCurve(Curve& curve);

// Tangents from the values alone: two keys share v(1) - v(0); with three or more keys an interior
// key takes the mean of its two neighbouring differences and an end key 1.5 x its difference minus
// half of its neighbour's tangent.
void prepareTangents(Curve& curve);

// Control quaternions of the rotation group (w, x, y, z), written into the keys' tangents. The
// group is taken to have as many keys as its shortest curve.
void prepareRotationControls(Curve& w, Curve& x, Curve& y, Curve& z);

// The segment of time t on the key times of `curve`'s first `keyCount` keys (keyCount >= 1): the
// key to use (when `between` is false) or the segment's first key and the fraction across it.
struct CurveSegment {
    int32_t key;
    float fraction;
    bool between;
};
CurveSegment findCurveSegment(const Curve& curve, int32_t keyCount, float t);

float evaluateCurve(const Curve& curve, float t);

// The rotation of group (w, x, y, z) at t, a cubic Bezier through the key quaternions evaluated by
// repeated spherical interpolation; the segment search runs on w's key times. Mode bytes are
// ignored. A group whose shortest curve has no keys gives the identity.
Quat evaluateRotation(const Curve& w, const Curve& x, const Curve& y, const Curve& z, float t);

// A curve value truncated toward zero to an integer; values beyond the int32 range are pinned and
// NaN gives 0 (a plain conversion would be undefined for them).
inline int32_t curveValueToInt(float v) {
    if (v != v) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

/*
 * Curves are read into a heap key array one entry longer than the key count. Scalar curves then
 * get tangents from their values, while step curves keep zero tangents. Rotation groups reuse the
 * tangent fields of four curves to hold control quaternions: prepareRotationControls fills them
 * and evaluateRotation reads them, so it must run after all four curves are read. evaluateCurve
 * and evaluateRotation share findCurveSegment to choose a held key or a segment and fraction, then
 * interpolate by the curve's mode or by nested slerps.
 */
#include "scene/curve.h"

#include <algorithm>

#include "format/variant.h"
#include "format/world_format.h"

namespace {

constexpr float kOneThird = 0.33333334f;  // single precision, as the controls were always built

void readKeys(StreamCursor& c, Curve& out, bool stepValues) {
    out.keyCount = readU8(c);
    out.mode = readU8(c);
    // The trailing () value-initialises the array, zeroing every field, including the spare last
    // entry and the tangents that readStepCurve never sets.
    out.keys = new CurveKey[static_cast<size_t>(out.keyCount) + 1]();
    for (int32_t k = 0; k < out.keyCount; ++k) {
        out.keys[k].time = readPackedReal(c, kWorldRealBytes);
        // Step values are whole bytes 0..255, stored as float.
        out.keys[k].value = stepValues ? static_cast<float>(readU8(c)) : readPackedReal(c, kWorldRealBytes);
    }
}

Quat keyQuat(const Curve& w, const Curve& x, const Curve& y, const Curve& z, int32_t k) {
    // The braces take the components in x, y, z, w order, while the parameters come w first.
    return Quat{x.keys[k].value, y.keys[k].value, z.keys[k].value, w.keys[k].value};
}

Quat inControl(const Curve& w, const Curve& x, const Curve& y, const Curve& z, int32_t k) {
    return Quat{x.keys[k].inTangent, y.keys[k].inTangent, z.keys[k].inTangent, w.keys[k].inTangent};
}

Quat outControl(const Curve& w, const Curve& x, const Curve& y, const Curve& z, int32_t k) {
    return Quat{x.keys[k].outTangent, y.keys[k].outTangent, z.keys[k].outTangent, w.keys[k].outTangent};
}

void storeControls(Curve& w, Curve& x, Curve& y, Curve& z, int32_t k, Quat in, Quat out) {
    x.keys[k].inTangent = in.x;
    y.keys[k].inTangent = in.y;
    z.keys[k].inTangent = in.z;
    w.keys[k].inTangent = in.w;
    x.keys[k].outTangent = out.x;
    y.keys[k].outTangent = out.y;
    z.keys[k].outTangent = out.z;
    w.keys[k].outTangent = out.w;
}

int32_t groupKeyCount(const Curve& w, const Curve& x, const Curve& y, const Curve& z) {
    // Curves of unequal length are cut to the shortest, so every index below is valid in all four.
    return std::min(std::min(w.keyCount, x.keyCount), std::min(y.keyCount, z.keyCount));
}

}  // namespace

void readCurve(StreamCursor& c, Curve& out) {
    readKeys(c, out, false);
    prepareTangents(out);
}

void readStepCurve(StreamCursor& c, StepCurve& out) { readKeys(c, out, true); }

void releaseCurve(Curve& curve) {
    delete[] curve.keys;
    // Resetting to a zeroed Curve makes a second release delete null and makes evaluateCurve see
    // keyCount 0.
    curve = Curve{};
}

void prepareTangents(Curve& curve) {
    const int32_t n = curve.keyCount;
    CurveKey* k = curve.keys;
    // With zero or one key there is nothing to interpolate, and the tangents stay as read.
    if (n < 2) return;
    if (n == 2) {
        const float t = k[1].value - k[0].value;
        k[0].inTangent = k[0].outTangent = t;
        k[1].inTangent = k[1].outTangent = t;
        return;
    }
    for (int32_t i = 1; i < n - 1; ++i) {
        const float d = k[i].value - k[i - 1].value;
        const float e = k[i + 1].value - k[i].value;
        // d + (e - d) / 2 is the mean of the two differences; values 0, 2, 6 give key 1 the
        // tangent (2 + 4) / 2 = 3.
        k[i].inTangent = k[i].outTangent = d + (e - d) * 0.5f;
    }
    // The ends are computed after the loop because they read their neighbour's tangent. With
    // values 0, 2, 6: first = 2 × 1.5 - 3 × 0.5 = 1.5 and last = 4 × 1.5 - 3 × 0.5 = 4.5.
    const float first = (k[1].value - k[0].value) * 1.5f - k[1].outTangent * 0.5f;
    const float last = (k[n - 1].value - k[n - 2].value) * 1.5f - k[n - 2].outTangent * 0.5f;
    k[0].inTangent = k[0].outTangent = first;
    k[n - 1].inTangent = k[n - 1].outTangent = last;
}

void prepareRotationControls(Curve& w, Curve& x, Curve& y, Curve& z) {
    const int32_t n = groupKeyCount(w, x, y, z);
    if (n < 2) return;
    for (int32_t i = 0; i < n; ++i) {
        const Quat q = keyQuat(w, x, y, z, i);
        // An end key has one neighbour, so a single control a third of the way toward it serves as
        // both its in and out control.
        if (i == 0 || i == n - 1) {
            const Quat toward = keyQuat(w, x, y, z, i == 0 ? 1 : n - 2);
            const Quat control = quatSlerp(q, toward, kOneThird);
            storeControls(w, x, y, z, i, control, control);
            continue;
        }
        // a lies a third of the way away from the previous key and b a third toward the next.
        // Their midpoint m is the out control, and m mirrored through q (t = -1) is the in
        // control, so the two controls are symmetric about the key.
        const Quat a = quatSlerp(q, keyQuat(w, x, y, z, i - 1), -kOneThird);
        const Quat b = quatSlerp(q, keyQuat(w, x, y, z, i + 1), kOneThird);
        const Quat m = quatSlerp(a, b, 0.5f);
        storeControls(w, x, y, z, i, quatSlerp(q, m, -1.0f), quatSlerp(q, m, 1.0f));
    }
}

CurveSegment findCurveSegment(const Curve& curve, int32_t keyCount, float t) {
    const CurveKey* k = curve.keys;
    // Times at or before the first key hold key 0. Because the scan uses >=, a time equal to key
    // j's time ends segment j - 1 with fraction 1.
    if (k[0].time >= t) return CurveSegment{0, 0.0f, false};
    int32_t s = keyCount - 1;
    for (int32_t j = 1; j < keyCount; ++j)
        if (k[j].time >= t) {
            s = j - 1;
            break;
        }
    // If no key reaches t, then t is past the last key, which is held. Example: with times 0, 1, 2
    // and t = 1.5, key 2 stops the scan, so s = 1 and the fraction is (1.5 - 1) / (2 - 1) = 0.5.
    if (s == keyCount - 1) return CurveSegment{s, 0.0f, false};
    return CurveSegment{s, (t - k[s].time) / (k[s + 1].time - k[s].time), true};
}

float evaluateCurve(const Curve& curve, float t) {
    const int32_t n = curve.keyCount;
    if (n <= 0) return 0.0f;
    const CurveKey* k = curve.keys;
    const CurveSegment seg = findCurveSegment(curve, n, t);
    const int32_t s = seg.key;
    if (!seg.between) return k[s].value;
    const float f = seg.fraction;
    switch (curve.mode) {
    case CURVE_LINEAR: return lerp(k[s].value, k[s + 1].value, f);
    // This is the cubic Hermite basis in f: a and b weighted by 2f³ - 3f² + 1 and 3f² - 2f³, the
    // out and in tangents by f³ - 2f² + f and f³ - f². f = 0 gives a and f = 1 gives b.
    case CURVE_HERMITE: {
        const float a = k[s].value, b = k[s + 1].value;
        const float c = k[s].outTangent, d = k[s + 1].inTangent;
        const float g = f * f, h = g * f;
        return (h - 2.0f * g + f) * c + (2.0f * h - 3.0f * g + 1.0f) * a + (3.0f * g - 2.0f * h) * b + (h - g) * d;
    }
    case CURVE_CUBIC: {
        // When isMarlin() holds, the segment's first key is held. Otherwise the outer neighbours
        // are clamped to the first and last keys, and the polynomial gives p1 at f = 0 and Q + R +
        // P + p1 = p2 at f = 1.
        if (isMarlin()) return k[s].value;
        const float p0 = k[std::max(s - 1, 0)].value;
        const float p1 = k[s].value;
        const float p2 = k[s + 1].value;
        const float p3 = k[std::min(s + 2, n - 1)].value;
        const float P = (p3 - p2) - (p0 - p1);
        const float Q = (p0 - p1) - P;
        const float R = p2 - p0;
        return Q * f * f + R * f + P * f * f * f + p1;
    }
    // CURVE_STEP and any unknown mode hold the segment's first key.
    default: return k[s].value;
    }
}

Quat evaluateRotation(const Curve& w, const Curve& x, const Curve& y, const Curve& z, float t) {
    const int32_t n = groupKeyCount(w, x, y, z);
    if (n <= 0) return Quat{0.0f, 0.0f, 0.0f, 1.0f};
    // w's key times drive the segment search for the whole group.
    const CurveSegment seg = findCurveSegment(w, n, t);
    const int32_t s = seg.key;
    if (!seg.between) return keyQuat(w, x, y, z, s);
    const float f = seg.fraction;
    const Quat p0 = keyQuat(w, x, y, z, s);
    const Quat p1 = outControl(w, x, y, z, s);
    const Quat p2 = inControl(w, x, y, z, s + 1);
    const Quat p3 = keyQuat(w, x, y, z, s + 1);
    // This is de Casteljau evaluation of the Bezier p0, p1, p2, p3 with slerp in place of linear
    // blends: three, then two, then one interpolation at f.
    const Quat a = quatSlerp(p0, p1, f);
    const Quat b = quatSlerp(p1, p2, f);
    const Quat c = quatSlerp(p2, p3, f);
    return quatSlerp(quatSlerp(a, b, f), quatSlerp(b, c, f), f);
}

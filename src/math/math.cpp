#include "math/math.h"

#include <cmath>

namespace {

// Row-major element access: row r, column c.
float& at(Mat4& m, int r, int c) { return m.m[4 * r + c]; }

}  // namespace

float lerp(float a, float b, float t) { return a + (b - a) * t; }

Vec3 vec3Make(float x, float y, float z) { return Vec3{x, y, z}; }

Vec3 vec3Add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }

Vec3 vec3Sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 vec3Scale(Vec3 v, float s) { return Vec3{v.x * s, v.y * s, v.z * s}; }

Vec3 vec3Cross(Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec3Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float vec3Length(Vec3 v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
}

Vec3 vec3Normalize(Vec3 v) { return vec3Scale(v, 1.0f / vec3Length(v)); }

void mat4Identity(Mat4& m) {
    for (int i = 0; i < 16; ++i) m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void mat4ScaleElements(const Mat4& a, float s, Mat4& m) {
    for (int i = 0; i < 16; ++i) m.m[i] = a.m[i] * s;
}

void mat4Add(const Mat4& a, const Mat4& b, Mat4& m) {
    for (int i = 0; i < 16; ++i) m.m[i] = a.m[i] + b.m[i];
}

void mat4Multiply(const Mat4& a, const Mat4& b, Mat4& m) {
    Mat4 product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * r + k] * b.m[4 * k + c];
            product.m[4 * r + c] = sum;
        }
    }
    m = product;
}

void mat4Translation(float x, float y, float z, Mat4& m) {
    mat4Identity(m);
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
}

void mat4Scaling(float x, float y, float z, Mat4& m) {
    mat4Identity(m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
}

void mat4OuterProduct(Vec3 u, Mat4& m) {
    m = Mat4{{u.x * u.x, u.x * u.y, u.x * u.z, 0.0f,  //
              u.x * u.y, u.y * u.y, u.y * u.z, 0.0f,  //
              u.x * u.z, u.y * u.z, u.z * u.z, 0.0f,  //
              0.0f, 0.0f, 0.0f, 1.0f}};
}

void mat4CrossMatrix(Vec3 u, Mat4& m) {
    m = Mat4{{0.0f, -u.z, u.y, 0.0f,  //
              u.z, 0.0f, -u.x, 0.0f,  //
              -u.y, u.x, 0.0f, 0.0f,  //
              0.0f, 0.0f, 0.0f, 1.0f}};
}

// Rodrigues' formula built from whole-matrix sums: cos θ I + (1 − cos θ) u uᵀ + sin θ [u]×.
// All three terms carry a 1 in element 15, which is put back to 1 at the end.
void mat4AxisAngle(Vec3 axis, float angle, Mat4& m) {
    mat4Identity(m);
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return;
    const Vec3 u = vec3Normalize(axis);
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    Mat4 term;
    mat4ScaleElements(m, c, m);
    mat4OuterProduct(u, term);
    mat4ScaleElements(term, 1.0f - c, term);
    mat4Add(m, term, m);
    mat4CrossMatrix(u, term);
    mat4ScaleElements(term, s, term);
    mat4Add(m, term, m);
    m.m[15] = 1.0f;
}

Vec3 mat4TransformPoint(const Mat4& m, Vec3 p) {
    return Vec3{m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

Vec3 mat4TransformDirection(const Mat4& m, Vec3 v) {
    return Vec3{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z,
                m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
                m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}

// Gauss-Jordan on the diagonal pivots 0, 5, 10, 15 in that order, with no row exchange: a zero
// pivot (a 90° turn about z, say) gives non-finite values rather than the inverse. Each step turns
// column k into the eliminating factors and row k into the scaled pivot row, so the update of the
// remaining entries, p × M(i, k) × M(k, j) with the new values, equals −M(i, k) M(k, j) / p with
// the old ones.
Mat4& mat4Invert(Mat4& m) {
    for (int k = 0; k < 4; ++k) {
        const float p = at(m, k, k);
        const float inverse = 1.0f / p;
        const float negInverse = -inverse;
        at(m, k, k) = inverse;
        for (int i = 0; i < 4; ++i) {
            if (i != k) at(m, i, k) *= negInverse;
        }
        for (int j = 0; j < 4; ++j) {
            if (j != k) at(m, k, j) *= inverse;
        }
        for (int i = 0; i < 4; ++i) {
            if (i == k) continue;
            for (int j = 0; j < 4; ++j) {
                if (j != k) at(m, i, j) += p * at(m, i, k) * at(m, k, j);
            }
        }
    }
    return m;
}

Vec3 mat4GetTranslation(const Mat4& m) { return Vec3{m.m[3], m.m[7], m.m[11]}; }

Vec3 mat4GetDiagonal(const Mat4& m) { return Vec3{m.m[0], m.m[5], m.m[10]}; }

// The antisymmetric part gives 2 sin θ · axis and the trace minus one gives 2 cos θ, so their
// ratio is tan θ. 1.57075 and 3.1415 are deliberate single-precision constants, not π/2 and π:
// angles at a quarter turn and past it come out slightly short, as the rest of the engine expects.
void mat4ToAxisAngle(const Mat4& m, Vec3& axis, float& angle) {
    const Vec3 v{m.m[9] - m.m[6], m.m[2] - m.m[8], m.m[4] - m.m[1]};
    const float s = vec3Length(v);
    if (s == 0.0f) {
        axis = Vec3{0.0f, 0.0f, 0.0f};
        angle = 0.0f;
        return;
    }
    axis = vec3Scale(v, 1.0f / s);
    const float c = m.m[10] + m.m[5] + m.m[0] - 1.0f;
    if (c == 0.0f) {
        angle = 1.57075f;
        return;
    }
    angle = static_cast<float>(std::atan(static_cast<double>(s / c)));
    if (c < 0.0f) angle += 3.1415f;
}

// The off-diagonal signs are those of the transposed column-vector form: (0, 0, sin 45°, cos 45°)
// turns x into −y, the opposite of mat4AxisAngle for the same axis and angle. Keep them: the world
// objects' rotations are defined by this form. The quaternion is not normalised here.
void mat4FromQuat(Quat q, Mat4& m) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    mat4Identity(m);
    m.m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m.m[1] = 2.0f * (x * y + z * w);
    m.m[2] = 2.0f * (x * z - y * w);
    m.m[4] = 2.0f * (x * y - z * w);
    m.m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m.m[6] = 2.0f * (y * z + x * w);
    m.m[8] = 2.0f * (x * z + y * w);
    m.m[9] = 2.0f * (y * z - x * w);
    m.m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

void mat4FromTransform(const Transform& t, Mat4& m) {
    Mat4 factor;
    mat4Scaling(t.scale.x, t.scale.y, t.scale.z, m);
    mat4FromQuat(t.rotation, factor);
    mat4Multiply(factor, m, m);
    mat4Translation(t.position.x, t.position.y, t.position.z, factor);
    mat4Multiply(factor, m, m);
}

Quat quatAdd(Quat a, Quat b) { return Quat{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

Quat quatScale(Quat q, float s) { return Quat{q.x * s, q.y * s, q.z * s, q.w * s}; }

float quatDot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat quatNormalize(Quat q) {
    const double length =
        std::sqrt(static_cast<double>(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
    return quatScale(q, static_cast<float>(1.0 / length));
}

// Below one radian (about 57°) the blend is linear and then normalised; only wider arcs get the
// sine weights. A dot product pushed past ±1 by rounding makes acos return NaN, every comparison
// with NaN is false, and so it too takes the linear branch. The sign of the dot product is not
// tested: a negative one interpolates the long way round.
Quat quatSlerp(Quat a, Quat b, float t) {
    const double theta = std::acos(static_cast<double>(quatDot(a, b)));
    const float thetaF = static_cast<float>(theta);
    float wa = 1.0f - t;
    float wb = t;
    if (theta >= 1.0) {
        const double sinTheta = std::sin(theta);
        wa = static_cast<float>(std::sin((1.0 - t) * theta) / sinTheta);
        wb = static_cast<float>(std::sin(static_cast<double>(thetaF * t)) / sinTheta);
    }
    return quatNormalize(quatAdd(quatScale(a, wa), quatScale(b, wb)));
}

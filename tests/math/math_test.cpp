#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "math/math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void expectVecNear(Vec3 got, Vec3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

void expectMatNear(const Mat4& got, const Mat4& want, float tolerance, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << ", element " << i;
}

Mat4 identity() {
    Mat4 m;
    mat4Identity(m);
    return m;
}

// Right-handed rotation of v about the unit axis u, worked out in double:
// v cos θ + u (u · v)(1 − cos θ) + (u × v) sin θ.
Vec3 rodrigues(const double u[3], double angle, const double v[3]) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = v[i] * c + u[i] * dot * (1 - c) + cross[i] * s;
    return Vec3{float(r[0]), float(r[1]), float(r[2])};
}

// The rotation about (ax, ay, az) as a row-major matrix: column j is the image of basis vector j.
Mat4 rodriguesMatrix(double ax, double ay, double az, double angle) {
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    const double u[3] = {ax / length, ay / length, az / length};
    Mat4 m = identity();
    for (int j = 0; j < 3; ++j) {
        const double e[3] = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
        const Vec3 column = rodrigues(u, angle, e);
        m[j] = column.x;
        m[4 + j] = column.y;
        m[8 + j] = column.z;
    }
    return m;
}

}  // namespace

TEST(Math, ElementaryOperations) {
    const Vec3 a{1, 2, 3}, b{4, -5, 6};
    struct Row {
        const char* name;
        Vec3 got, want;
    };
    const Row rows[] = {
        {"vec3Make", vec3Make(1, 2, 3), {1, 2, 3}},
        {"vec3Add", vec3Add(a, b), {5, -3, 9}},
        {"vec3Sub", vec3Sub(a, b), {-3, 7, -3}},
        {"vec3Scale", vec3Scale(a, -2), {-2, -4, -6}},
        // (2·6 − 3·(−5), 3·4 − 1·6, 1·(−5) − 2·4)
        {"vec3Cross", vec3Cross(a, b), {27, 6, -13}},
        {"vec3Cross x by y", vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
        {"vec3Normalize", vec3Normalize({0, 3, -4}), {0, 0.6f, -0.8f}},
        {"mat4CrossMatrix is u x v",
         [&] {
             Mat4 m;
             mat4CrossMatrix(a, m);
             return mat4TransformDirection(m, b);
         }(),
         {27, 6, -13}},
        {"mat4OuterProduct is u (u . v)",
         [&] {
             Mat4 m;
             mat4OuterProduct(a, m);
             return mat4TransformDirection(m, b);  // u · v = 12
         }(),
         {12, 24, 36}},
        {"mat4Translation, mat4GetTranslation",
         [] {
             Mat4 m;
             mat4Translation(7, -8, 9, m);
             return mat4GetTranslation(m);
         }(),
         {7, -8, 9}},
        {"mat4Scaling, mat4GetDiagonal",
         [] {
             Mat4 m;
             mat4Scaling(2, 3, 4, m);
             return mat4GetDiagonal(m);
         }(),
         {2, 3, 4}},
        {"mat4ScaleElements, mat4Add",
         [] {
             Mat4 t, m;
             mat4Translation(1, 2, 3, t);
             mat4ScaleElements(t, 3, m);
             mat4Add(m, t, m);
             return mat4GetTranslation(m);
         }(),
         {4, 8, 12}},
    };
    for (const Row& row : rows) expectVecNear(row.got, row.want, 1e-6f, row.name);

    EXPECT_FLOAT_EQ(vec3Dot(a, b), 12);
    EXPECT_FLOAT_EQ(vec3Length({2, -3, 6}), 7);

    const Quat p{1, 2, 3, 4}, q{-1, 0.5f, 2, -3};
    const Quat sum = quatAdd(p, q), scaled = quatScale(p, 0.5f), unit = quatNormalize({0, 3, 0, 4});
    EXPECT_EQ((std::array{sum.x, sum.y, sum.z, sum.w}), (std::array{0.0f, 2.5f, 5.0f, 1.0f}));
    EXPECT_EQ((std::array{scaled.x, scaled.y, scaled.z, scaled.w}),
              (std::array{0.5f, 1.0f, 1.5f, 2.0f}));
    EXPECT_FLOAT_EQ(quatDot(p, q), -1 + 1 + 6 - 12);
    EXPECT_NEAR(unit.y, 0.6f, 1e-7f);
    EXPECT_NEAR(unit.w, 0.8f, 1e-7f);
}

TEST(Math, LerpIsExactAtTheEndsAndExtrapolates) {
    struct Row {
        float a, b, t, want;
    };
    const Row rows[] = {
        {2, 6, 0, 2}, {2, 6, 1, 6}, {2, 6, 0.25f, 3}, {2, 6, -0.5f, 0}, {2, 6, 1.5f, 8}, {6, 2, 2, -2},
    };
    for (const Row& r : rows) EXPECT_FLOAT_EQ(lerp(r.a, r.b, r.t), r.want) << r.a << " " << r.b << " " << r.t;
}

TEST(Math, AxisAngleIsARightHandedRotation) {
    // A zero axis gives the identity whatever the angle.
    Mat4 m;
    mat4AxisAngle({0, 0, 0}, 1.3f, m);
    expectMatNear(m, identity(), 0, "zero axis");

    struct Row {
        Vec3 axis;
        float angle;
    };
    const Row rows[] = {
        {{0, 0, 2}, float(kPi / 2)},  // the axis need not be unit length
        {{1, 0, 0}, 0.4f},
        {{0.3f, -1.2f, 0.7f}, 2.2f},
        {{-2, 0.5f, 1}, -0.9f},
    };
    for (const Row& r : rows) {
        mat4AxisAngle(r.axis, r.angle, m);
        // All 16 elements, so element 15 must be 1 and the last row and column empty.
        expectMatNear(m, rodriguesMatrix(r.axis.x, r.axis.y, r.axis.z, r.angle), 2e-6f,
                      "axis " + std::to_string(r.axis.x) + " " + std::to_string(r.axis.y) + " " +
                          std::to_string(r.axis.z));
    }

    mat4AxisAngle({0, 0, 2}, float(kPi / 2), m);
    expectVecNear(mat4TransformDirection(m, {1, 0, 0}), {0, 1, 0}, 1e-7f, "x about z by a quarter");
}

TEST(Math, InvertEliminatesOnTheDiagonal) {
    Mat4 m, want;
    mat4Translation(1, 2, 3, m);
    mat4Translation(-1, -2, -3, want);
    expectMatNear(mat4Invert(m), want, 0, "translation");

    // A general affine matrix whose diagonal pivots stay non-zero during the elimination.
    const Mat4 general{{2, 1, 0, 3,  //
                        0.5f, 3, 1, -1,  //
                        1, -1, 4, 2,  //
                        0, 0, 0, 1}};
    Mat4 inverse = general, product;
    mat4Invert(inverse);
    mat4Multiply(general, inverse, product);
    expectMatNear(product, identity(), 2e-6f, "M x inv");
    mat4Multiply(inverse, general, product);
    expectMatNear(product, identity(), 2e-6f, "inv x M");

    // No pivot search: a quarter turn about z has a zero first pivot, so the result is not finite
    // although the matrix is invertible.
    Mat4 turn{{0, -1, 0, 0,  //
               1, 0, 0, 0,  //
               0, 0, 1, 0,  //
               0, 0, 0, 1}};
    mat4Invert(turn);
    bool allFinite = true;
    for (float v : turn.m) allFinite = allFinite && std::isfinite(v);
    EXPECT_FALSE(allFinite);
}

TEST(Math, ToAxisAngleUsesTheSinglePrecisionTurnConstants) {
    // Rotations written out with column-vector signs, e.g. about z: rows (c, −s, 0), (s, c, 0).
    const auto aboutX = [](double a) {
        const float c = float(std::cos(a)), s = float(std::sin(a));
        return Mat4{{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}};
    };
    const auto aboutY = [](double a) {
        const float c = float(std::cos(a)), s = float(std::sin(a));
        return Mat4{{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}};
    };
    const Mat4 quarterAboutZ{{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

    struct Row {
        const char* name;
        Mat4 m;
        Vec3 axis;
        float angle;
        float tolerance;
    };
    const Row rows[] = {
        {"identity", identity(), {0, 0, 0}, 0, 0},
        // The trace term is exactly 0: the angle is the constant, not π/2.
        {"quarter turn about z", quarterAboutZ, {0, 0, 1}, 1.57075f, 0},
        {"0.7 about y", aboutY(0.7), {0, 1, 0}, 0.7f, 1e-6f},
        // Past a quarter turn atan gives 2.5 − π and 3.1415 is added, so 2.5 − (π − 3.1415).
        {"2.5 about x", aboutX(2.5), {1, 0, 0}, float(2.5 - (kPi - 3.1415)), 1e-6f},
    };
    for (const Row& r : rows) {
        Vec3 axis{9, 9, 9};
        float angle = 9;
        mat4ToAxisAngle(r.m, axis, angle);
        expectVecNear(axis, r.axis, 1e-6f, r.name);
        if (r.tolerance == 0) {
            EXPECT_EQ(angle, r.angle) << r.name;
        } else {
            EXPECT_NEAR(angle, r.angle, r.tolerance) << r.name;
        }
    }
}

TEST(Math, SlerpIsLinearBelowOneRadian) {
    // a is the identity; b turns by 2θ about x, so their dot product is cos θ.
    const Quat a{0, 0, 0, 1};
    struct Row {
        double theta;
        float t;
        bool sineWeights;
    };
    const Row rows[] = {
        {0.5, 0.25f, false},
        {0.9, 0.6f, false},
        {1.2, 0.3f, true},
        {2.0, 0.5f, true},  // negative dot product: the long way round, no sign flip
    };
    for (const Row& r : rows) {
        const Quat b{float(std::sin(r.theta)), 0, 0, float(std::cos(r.theta))};
        double x, w;
        if (r.sineWeights) {
            x = std::sin(r.t * r.theta);
            w = std::cos(r.t * r.theta);
        } else {
            x = r.t * std::sin(r.theta);
            w = (1 - r.t) + r.t * std::cos(r.theta);
            const double length = std::sqrt(x * x + w * w);
            x /= length;
            w /= length;
        }
        const Quat q = quatSlerp(a, b, r.t);
        EXPECT_NEAR(q.x, x, 1e-6) << "theta " << r.theta;
        EXPECT_NEAR(q.y, 0, 1e-6) << "theta " << r.theta;
        EXPECT_NEAR(q.z, 0, 1e-6) << "theta " << r.theta;
        EXPECT_NEAR(q.w, w, 1e-6) << "theta " << r.theta;
    }

    // A unit quaternion whose float dot product with itself rounds above 1: acos gives NaN and the
    // linear branch returns the quaternion itself.
    const Quat c{0.0214983448f, 0, 0, 0.999768913f};
    ASSERT_GT(quatDot(c, c), 1.0f);
    const Quat q = quatSlerp(c, c, 0.7f);
    EXPECT_NEAR(q.x, c.x, 1e-7f);
    EXPECT_NEAR(q.w, c.w, 1e-7f);
}

TEST(Math, FromQuatHasTheTransposedSigns) {
    const float h = float(std::sqrt(0.5));
    Mat4 m;
    mat4FromQuat({0, 0, h, h}, m);
    expectVecNear(mat4TransformDirection(m, {1, 0, 0}), {0, -1, 0}, 1e-7f, "x by (0, 0, sin 45, cos 45)");

    mat4FromQuat({0, 0, 0, 1}, m);
    expectMatNear(m, identity(), 0, "identity quaternion");

    // In general the unit quaternion for (axis u, angle θ) gives the rotation by −θ about u.
    const double u[3] = {0.48, -0.6, 0.64};
    const double angle = 1.1, s = std::sin(angle / 2);
    mat4FromQuat({float(u[0] * s), float(u[1] * s), float(u[2] * s), float(std::cos(angle / 2))}, m);
    expectMatNear(m, rodriguesMatrix(u[0], u[1], u[2], -angle), 2e-6f, "general quaternion");

    // Not normalised: (2, 0, 0, 0) gives diagonal (1, 1 − 8, 1 − 8).
    mat4FromQuat({2, 0, 0, 0}, m);
    expectVecNear(mat4GetDiagonal(m), {1, -7, -7}, 0, "non-unit quaternion");
}

TEST(Math, MultiplyIsRowByColumnAndAllowsAliasing) {
    Mat4 t, s, ts;
    mat4Translation(1, 2, 3, t);
    mat4Scaling(2, 3, 4, s);
    mat4Multiply(t, s, ts);
    // T × S scales first: (1, 1, 1) → (2, 3, 4) → (3, 5, 7).
    expectVecNear(mat4TransformPoint(ts, {1, 1, 1}), {3, 5, 7}, 0, "translation x scaling");

    const Mat4 a{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const Mat4 b{{2, 0, -1, 1, 0.5f, 3, 1, 0, -2, 1, 0, 4, 1, 1, 1, 1}};
    Mat4 separate, square;
    mat4Multiply(a, b, separate);
    mat4Multiply(a, a, square);

    Mat4 out = a;
    mat4Multiply(out, b, out);
    expectMatNear(out, separate, 0, "output is the left operand");
    out = b;
    mat4Multiply(a, out, out);
    expectMatNear(out, separate, 0, "output is the right operand");
    out = a;
    mat4Multiply(out, out, out);
    expectMatNear(out, square, 0, "output is both operands");
    // Row 0 of A × B by hand: (2 + 1 − 6 + 4, 0 + 6 + 3 + 4, −1 + 2 + 0 + 4, 1 + 0 + 12 + 4).
    expectVecNear({separate[0], separate[1], separate[2]}, {1, 13, 5}, 0, "row 0");
    EXPECT_EQ(separate[3], 17);
}

TEST(Math, TransformIsTranslationRotationScaling) {
    const float h = float(std::sqrt(0.5));
    // The rotation maps (x, y, z) to (y, −x, z).
    const Transform pose{{1, 2, 3}, {2, 3, 4}, {0, 0, h, h}};
    Mat4 m;
    mat4FromTransform(pose, m);
    // (1, 1, 1) scaled (2, 3, 4), rotated (3, −2, 4), translated (4, 0, 7).
    expectVecNear(mat4TransformPoint(m, {1, 1, 1}), {4, 0, 7}, 1e-6f, "point");
    expectVecNear(mat4TransformDirection(m, {1, 1, 1}), {3, -2, 4}, 1e-6f, "direction");

    // The last row takes no part: there is no perspective division.
    m[12] = 5;
    m[13] = -3;
    m[15] = 10;
    expectVecNear(mat4TransformPoint(m, {1, 1, 1}), {4, 0, 7}, 1e-6f, "point, last row ignored");
}

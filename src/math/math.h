// Vectors, row-major 4 x 4 matrices, quaternions and linear interpolation.
//
// Mat4 is row-major: element (row r, column c) is at index 4r + c. Vectors are columns multiplied
// on the right (p' = M p), so a translation lives in elements 3, 7 and 11 and the last row of an
// affine matrix is (0, 0, 0, 1). GL wants the transpose; the scene renderer transposes on hand-over.
// Quat is (x, y, z, w) with the scalar part last. Angles are in radians. sqrt, sin, cos, acos and
// atan are evaluated in double precision; results are stored as floats.
//
// No function checks its input: a zero-length vector or a zero pivot gives non-finite values.
#pragma once

struct Vec3 {
    float x, y, z;
};

struct Quat {
    float x, y, z, w;
};

struct Mat4 {
    float m[16];
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

// A world object's pose: M = translation(position) x rotation x scaling(scale).
struct Transform {
    Vec3 position;
    Vec3 scale;
    Quat rotation;
};

float lerp(float a, float b, float t);  // a + (b - a) t, t not clamped

Vec3 vec3Make(float x, float y, float z);
Vec3 vec3Add(Vec3 a, Vec3 b);
Vec3 vec3Sub(Vec3 a, Vec3 b);
Vec3 vec3Scale(Vec3 v, float s);
Vec3 vec3Cross(Vec3 a, Vec3 b);
float vec3Dot(Vec3 a, Vec3 b);
float vec3Length(Vec3 v);
Vec3 vec3Normalize(Vec3 v);  // no guard for a zero vector

void mat4Identity(Mat4& m);
void mat4ScaleElements(const Mat4& a, float s, Mat4& m);
void mat4Add(const Mat4& a, const Mat4& b, Mat4& m);
void mat4Multiply(const Mat4& a, const Mat4& b, Mat4& m);  // m may alias a or b
void mat4Translation(float x, float y, float z, Mat4& m);
void mat4Scaling(float x, float y, float z, Mat4& m);
void mat4OuterProduct(Vec3 u, Mat4& m);
void mat4CrossMatrix(Vec3 u, Mat4& m);  // m v = u x v
// Right-handed rotation about axis (any non-zero length); a zero axis gives the identity.
void mat4AxisAngle(Vec3 axis, float angle, Mat4& m);
Vec3 mat4TransformPoint(const Mat4& m, Vec3 p);      // last row ignored, no division
Vec3 mat4TransformDirection(const Mat4& m, Vec3 v);  // without the translation
// In place, pivots taken on the diagonal only: a zero pivot gives non-finite values even when
// the matrix is invertible (a quarter turn about z, say).
Mat4& mat4Invert(Mat4& m);
Vec3 mat4GetTranslation(const Mat4& m);
Vec3 mat4GetDiagonal(const Mat4& m);
// Axis and angle of a rotation matrix; the identity gives axis (0, 0, 0) and angle 0. A quarter
// turn comes out as 1.57075 and angles past it are offset by 3.1415, not by π.
void mat4ToAxisAngle(const Mat4& m, Vec3& axis, float& angle);
// Signs transposed against mat4AxisAngle: the unit quaternion of (u, θ) gives the rotation by −θ
// about u. q is used as given, not normalised.
void mat4FromQuat(Quat q, Mat4& m);
void mat4FromTransform(const Transform& t, Mat4& m);  // translation x rotation x scaling

Quat quatAdd(Quat a, Quat b);
Quat quatScale(Quat q, float s);
float quatDot(Quat a, Quat b);
Quat quatNormalize(Quat q);  // no zero guard
// Sine-weighted only when the arc is at least one radian; below that (and when the dot product
// has rounded past ±1) a normalised linear blend. No shorter-path sign flip.
Quat quatSlerp(Quat a, Quat b, float t);

#include "platform/Math.h"

#include <charconv>
#include <cstdio>

namespace engine {

Quaternion Euler(float x, float y, float z) {
    const float d = glm::pi<float>() / 180.0f;
    Quaternion qx = glm::angleAxis(x * d, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(y * d, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(z * d, Vector3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

Vector3 EulerAngles(const Quaternion& qIn) {
    // R = Ry * Rx * Rz. From the matrix: m21 = -sin(x); m20 = cos(x) sin(y); m22 = cos(x) cos(y);
    // m01 = cos(x) sin(z); m11 = cos(x) cos(z) (row, column).
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
    auto at = [&](int row, int col) { return m[col][row]; };
    const float r2d = 180.0f / glm::pi<float>();
    float sx = -at(1, 2);
    sx = Clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: put the whole turn into y.
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0;
    }
    return {Wrap360(x * r2d), Wrap360(y * r2d), Wrap360(z * r2d)};
}

Quaternion NormalizedLerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Clamp01(t);
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    Quaternion r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t, a.z + (bb.z - a.z) * t);
    return glm::normalize(r);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    if (glm::length(forward) < 1e-6f) return IdentityRotation();
    Vector3 f = glm::normalize(forward);
    Vector3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = Vector3(1, 0, 0);
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: where x, y, z axes go
    return glm::normalize(glm::quat_cast(m));
}

Vector3 MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta) {
    Vector3 d = target - cur;
    float len = glm::length(d);
    if (len <= maxDelta || len == 0.0f) return target;
    return cur + d / len * maxDelta;
}

std::string ToString(const Vector3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return buf;
}

namespace {
template <class T>
std::string ShortestText(T v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string NumberText(double v) { return ShortestText(v); }
std::string NumberText(float v) { return ShortestText(v); }

}  // namespace engine

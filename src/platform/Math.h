#pragma once
// Vectors, rotations and colours as the game code sees them. World axes: x right, y up, z forward
// (left-handed); Euler angles are degrees applied z, then x, then y; a positive turn about y takes +z
// towards +x. glm's rotation matrices already behave that way when read in this frame, so we only add
// the Euler convention and a few helpers the game relies on.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

namespace Vec3 {
inline constexpr Vector3 zero{0, 0, 0};
inline constexpr Vector3 one{1, 1, 1};
inline constexpr Vector3 up{0, 1, 0};
inline constexpr Vector3 forward{0, 0, 1};
inline constexpr Vector3 right{1, 0, 0};
}  // namespace Vec3

inline Quaternion IdentityRotation() { return Quaternion(1, 0, 0, 0); }

// Rotation from Euler angles in degrees (z first, then x, then y).
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
// Euler angles in degrees, each in [0, 360), that Euler() turns back into the same rotation.
Vector3 EulerAngles(const Quaternion& q);

// Component-wise blend of two rotations, normalised, taking the shorter way round.
Quaternion NormalizedLerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
// Rotation that looks along `forward` with `up` as the up hint.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vec3::up);

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
Vector3 MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta);
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }

// "(x, y, z)" with the engine's usual one decimal place, for log lines.
std::string ToString(const Vector3& v);
// The shortest text that reads back as the same number ("0.1", "3", "1e+20"): no locale, no padding.
std::string NumberText(double v);
std::string NumberText(float v);

}  // namespace engine

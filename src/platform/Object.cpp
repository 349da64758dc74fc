#include "platform/Object.h"

namespace engine {
namespace {
int g_nextInstanceId = 1;
}

Object::Object() : life_(std::make_shared<int>(0)), instanceId_(g_nextInstanceId++) {}
Object::~Object() = default;

}  // namespace engine

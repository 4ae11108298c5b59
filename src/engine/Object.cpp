/*
 * Gives each object an id from an atomic counter starting at 1 and a token that expires with it.
 */
#include "engine/Object.h"

#include <atomic>

namespace engine {
namespace {

std::uint64_t NextInstanceId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Object::Object() : _instanceId(NextInstanceId()), _life(std::make_shared<char>(0)) {}

Object::~Object() = default;

}  // namespace engine

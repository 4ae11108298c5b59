// Object: the common base of scene objects and components.
//
// Owns an instance id and a liveness token. Ref<T> (Ref.h) watches the token,
// so a handle held anywhere in the game answers null once the object has been
// freed. Owned by GameObject (its components and children) and Scene (its
// roots); never copied or moved, since handles point at the object itself.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    Object(Object&&) = delete;
    Object& operator=(Object&&) = delete;

    // Unique for the process, never reused.
    [[nodiscard]] std::uint64_t InstanceId() const { return _instanceId; }

    // The token that Ref<T> watches; it expires when this object is freed.
    [[nodiscard]] std::weak_ptr<const void> LifeToken() const { return _life; }

private:
    std::uint64_t _instanceId;
    std::shared_ptr<const void> _life;
};

}  // namespace engine

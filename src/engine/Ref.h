// Ref<T>: a non-owning handle to a scene object or component.
//
// Scene objects are owned by their parent (or their scene) and components by
// their scene object; everyone else holds a Ref. Get() answers the object
// while it exists and null once it has been freed (at the end of the frame in
// which it was destroyed). Main thread only, like the objects themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : _object(object) {  // NOLINT: implicit on purpose, like a pointer
        if (object != nullptr) {
            const Object* base = object;
            _life = base->LifeToken();
            _id = base->InstanceId();
        }
    }
    Ref(T& object) : Ref(&object) {}  // NOLINT

    // A handle of a base type, from a handle of a derived type.
    template <class U>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}  // NOLINT

    // The object, or null when it is gone (or the handle is empty).
    [[nodiscard]] T* Get() const { return _life.expired() ? nullptr : _object; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    void Reset() {
        _object = nullptr;
        _life.reset();
        _id = 0;
    }

    // Instance id of the object named at construction (0 for an empty handle).
    [[nodiscard]] std::uint64_t Id() const { return _id; }

    // Two handles are equal when they name the same object (even a gone one).
    friend bool operator==(const Ref& a, const Ref& b) { return a._id == b._id; }

private:
    T* _object = nullptr;
    std::uint64_t _id = 0;
    std::weak_ptr<const void> _life;
};

}  // namespace engine

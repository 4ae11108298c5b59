// The engine's shared random generator.
//
// The rules the game relies on: an integer range excludes its upper bound, a
// float range includes both ends, Value() is a fraction in [0, 1]. One
// generator serves the whole process (any thread, under a lock); tests seed
// it to make a run repeatable.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the
    // range is empty (max <= min).
    static int Range(int minInclusive, int maxExclusive);
    // Uniform float in [min, max], both ends included; min when max <= min.
    static float Range(float min, float max);
    // Uniform fraction in [0, 1], both ends included.
    static float Value();
    // Reseeds the shared generator (tests only; the game never seeds it).
    static void Seed(std::uint64_t seed);
};

}  // namespace engine

#include "engine/Random.h"

#include <cmath>
#include <mutex>
#include <random>

namespace engine {
namespace {

struct Generator {
    std::mutex mutex;
    std::mt19937_64 engine{std::random_device{}()};
};

Generator& Shared() {
    static Generator generator;
    return generator;
}

}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    std::uniform_int_distribution<long long> dist(minInclusive, static_cast<long long>(maxExclusive) - 1);
    return static_cast<int>(dist(g.engine));
}

float Random::Range(float min, float max) {
    if (!(max > min)) return min;
    // uniform_real_distribution is half-open; stretch it by one ulp so the
    // upper end can be drawn too, and clamp the rounding at the top.
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    std::uniform_real_distribution<double> dist(min, std::nextafter(static_cast<double>(max), HUGE_VAL));
    double v = dist(g.engine);
    return v > max ? max : static_cast<float>(v);
}

float Random::Value() { return Range(0.0f, 1.0f); }

void Random::Seed(std::uint64_t seed) {
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    g.engine.seed(seed);
}

}  // namespace engine

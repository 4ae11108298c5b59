// SystemWallClock: the operating system's UTC clock.
#pragma once

#include "engine/WallClock.h"

namespace engine {

class SystemWallClock final : public WallClock {
public:
    [[nodiscard]] std::int64_t NowMilliseconds() const override;
};

}  // namespace engine

// Server-value placeholders inside written values, resolved by the writer's
// database at the moment of the write:
//   {".sv": "timestamp"}             -> the server clock in milliseconds
//   {".sv": {"increment": n}}        -> existing number + n, or n when the
//                                       existing value is not a number
// resolveServerValues rewrites a JSON value in place. `existing` is the stored
// node at the value's own location (null when there is none); placeholders
// deeper inside are resolved against the matching stored children.
//
// Callers: the store before it normalises a write; the client to estimate a
// value locally. Fails, leaving `value` partly rewritten, on an unknown
// placeholder; the caller discards the value then.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cloud/common/Node.h"

namespace cloud {

bool resolveServerValues(nlohmann::json& value, const Node& existing, std::int64_t nowMs, std::string* error);

}  // namespace cloud

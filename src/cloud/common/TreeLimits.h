// Limits on keys and depth of the database tree, shared by server and client.
//
// The defaults are the ones the JavaScript SDK enforces on its side; the
// server reads its own values from its settings.
#pragma once

#include <cstddef>

namespace cloud {

struct TreeLimits {
    std::size_t maxDepth = 32;      // segments from the root to the deepest key
    std::size_t maxKeyBytes = 768;  // UTF-8 bytes of one key
};

}  // namespace cloud

// The node hash that transactions compare: the client sends the hash of the
// value it based its change on, and the write succeeds only when the stored
// node hashes the same.
//
//   hash(null)  = ""
//   leaf:   S = type ":" repr     type "number" | "string" | "boolean";
//                                 repr = sdkDoubleHex(n), the raw string,
//                                 "true" / "false"
//   object: S = concatenation over children in key order of
//               ":" key ":" hash(child)
//   hash    = base64(SHA-1(S)), standard alphabet with "=" padding
//
// Priorities, which would prefix S, are not kept by this database.
// Callers: the store (transactions), the client cache (listen hashes).
#pragma once

#include <string>

#include "cloud/common/Node.h"

namespace cloud {

std::string nodeHash(const Node& node);

// The text that is hashed for `node` (exposed for tests and diagnostics).
std::string nodeHashInput(const Node& node);

}  // namespace cloud

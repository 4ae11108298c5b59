// Random identifiers for the service: session ids, lease holders, secrets.
// Called by ClientSession, RedisLease and SecretFile.
#pragma once

#include <cstddef>
#include <string>

namespace cloud {

// `bytes` random bytes from the system's generator as lower-case hex;
// empty when the generator fails.
std::string randomHex(std::size_t bytes);

}  // namespace cloud

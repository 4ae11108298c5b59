// Random identifiers (see RandomHex.h).
#include "cloud/server/RandomHex.h"

#include <openssl/rand.h>

namespace cloud {

// Fills a buffer from OpenSSL's RAND_bytes and writes each byte as two hex digits, high half
// first, so 0x3f becomes 3f and 16 bytes give 32 characters.
std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (const char c : raw) {
        out += hex[static_cast<unsigned char>(c) >> 4];
        out += hex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

}  // namespace cloud

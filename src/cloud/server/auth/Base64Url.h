// The unpadded URL-safe base64 of JSON Web Tokens (RFC 4648 section 5).
//
// decode() is strict: only the 64 URL-safe characters, no padding, no
// whitespace, and no leftover bits, so one token has exactly one spelling.
// Callers: IdTokenCodec. No allocation limits here: callers bound the input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cloud::auth {

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace cloud::auth

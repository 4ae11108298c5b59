// SHA-1 node hashes (see NodeHash.h).
#include "cloud/common/NodeHash.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "cloud/common/NumberFormat.h"

namespace cloud {
namespace {

// Hashes a node by turning it into text and encoding the SHA-1 of that text in base64. nodeHash()
// and nodeHashInput() call each other, so an object's hash covers everything below it.
std::string base64Sha1(const std::string& text) {
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
    // 20 digest bytes make 7 groups of 4 characters; the extra byte takes the terminating zero
    // that EVP_EncodeBlock writes but leaves out of its returned length of 28.
    std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> out{};
    const int written = EVP_EncodeBlock(out.data(), digest.data(), static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));
}

}  // namespace

std::string nodeHashInput(const Node& node) {
    if (node.isBoolean()) return node.asBoolean() ? "boolean:true" : "boolean:false";
    if (node.isNumber()) return "number:" + sdkDoubleHex(node.asNumber());
    if (node.isString()) return "string:" + node.asString();
    std::string text;
    for (const auto& [key, child] : node.children()) {
        const std::string childHash = nodeHash(child);
        if (childHash.empty()) continue;
        text += ':';
        text += key;
        text += ':';
        text += childHash;
    }
    return text;
}

std::string nodeHash(const Node& node) {
    if (node.isNull()) return {};
    return base64Sha1(nodeHashInput(node));
}

}  // namespace cloud

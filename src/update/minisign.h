#pragma once
// Verification of minisign signatures (Ed25519, plain or over a BLAKE2b-512 prehash).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace noctavo::update {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Accepts the Base64 text of a minisign public-key file (comment line and key line), the
// file's text itself, or its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// Checks `data` against the Base64 text of a minisign signature file: the key id must be
// `key`'s, the signature over the data (algorithm "ED", prehashed, or legacy "Ed") must hold,
// and so must the global signature over the trusted comment.
Status verify_signature(std::string_view data, std::string_view signature_base64, const PublicKey& key);

}  // namespace noctavo::update

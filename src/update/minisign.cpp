#include "update/minisign.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace noctavo::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kSignatureBlobSize = 2 + 8 + crypto_sign_BYTES;
constexpr size_t kKeyBlobSize = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

bool ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<PublicKey> key_from_line(std::string_view line) {
    auto blob = decode_base64(line);
    if (!blob || blob->size() != kKeyBlobSize || (*blob)[0] != 'E' || (*blob)[1] != 'd') return std::nullopt;
    PublicKey key;
    std::copy(blob->begin() + 2, blob->begin() + 10, key.key_id.begin());
    std::copy(blob->begin() + 10, blob->end(), key.key.begin());
    return key;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    const Error invalid = fail("the update public key is not a valid minisign public key");
    std::string file_text(text);
    if (file_text.find(kUntrustedPrefix) == std::string::npos) {
        // Either the key line itself or the Base64 form of the whole file.
        if (auto key = key_from_line(text)) return *key;
        auto decoded = decode_base64(text);
        if (!decoded) return invalid;
        file_text = std::string(as_text(*decoded));
    }
    const auto lines = lines_of(file_text);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].starts_with(kUntrustedPrefix)) {
            if (auto key = key_from_line(lines[i + 1])) return *key;
            break;
        }
    }
    return invalid;
}

Status verify_signature(std::string_view data, std::string_view signature_base64, const PublicKey& key) {
    if (!ensure_sodium()) return fail("the signature library could not be initialised");
    const Error unreadable = fail("the update signature is not a valid minisign signature");
    auto file = decode_base64(signature_base64);
    if (!file) return unreadable;
    const auto lines = lines_of(as_text(*file));
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return unreadable;
    auto blob = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    if (!blob || blob->size() != kSignatureBlobSize || !global || global->size() != crypto_sign_BYTES)
        return unreadable;

    const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
    const bool legacy = (*blob)[0] == 'E' && (*blob)[1] == 'd';
    if (!prehashed && !legacy) return fail("the update signature uses an unsupported algorithm");
    if (!std::equal(key.key_id.begin(), key.key_id.end(), blob->begin() + 2))
        return fail("the update was signed with a key other than the configured one");

    const std::uint8_t* signature = blob->data() + 10;
    int verified;
    if (prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                           data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature, reinterpret_cast<const std::uint8_t*>(data.data()),
                                               data.size(), key.key.data());
    }
    if (verified != 0) return fail("the update package does not match its signature");

    // The trusted comment is bound to the signature by a second signature over both.
    const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
    std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
        return fail("the update signature's trusted comment does not match its signature");
    return {};
}

}  // namespace noctavo::update

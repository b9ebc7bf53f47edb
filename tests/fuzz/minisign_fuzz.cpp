// The minisign readers of the update facility. Any text as a public key: a key or a
// refusal, and a key reads the same from its file, the file's Base64 and its key line.
// Any bytes (before the first NUL) as data with any text (after it) as a signature: a
// signature that holds stops holding when the data changes. And the input signed here,
// prehashed and legacy, verifies, but not with other data, another key or another
// trusted comment.
#include <sodium.h>

#include <array>

#include "fuzz_support.h"
#include "update/minisign.h"

namespace noctavo::fuzz {
namespace {

using update::PublicKey;

struct KeyPair {
    std::array<std::uint8_t, 8> id{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
};

const KeyPair& key_pair() {
    static const KeyPair pair = [] {
        if (sodium_init() < 0) broken("the signature library starts");
        KeyPair p;
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(p.public_key.data(), p.secret_key.data(), seed.data());
        return p;
    }();
    return pair;
}

std::string base64(const std::uint8_t* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}
std::string base64(std::string_view text) {
    return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string key_line(const PublicKey& key) {
    std::string blob = "Ed";
    blob.append(key.key_id.begin(), key.key_id.end());
    blob.append(key.key.begin(), key.key.end());
    return base64(blob);
}

PublicKey public_key_of(const KeyPair& pair, std::array<std::uint8_t, 8> id) {
    PublicKey key;
    key.key_id = id;
    std::copy(pair.public_key.begin(), pair.public_key.end(), key.key.begin());
    return key;
}

// The Base64 of a minisign signature file over `data`, as a release description carries it.
std::string sign(std::string_view data, bool legacy, std::string_view trusted_comment) {
    const KeyPair& pair = key_pair();
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    if (legacy) {
        crypto_sign_detached(signature.data(), nullptr, bytes, data.size(), pair.secret_key.data());
    } else {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
        crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), pair.secret_key.data());
    }
    std::string blob = legacy ? "Ed" : "ED";
    blob.append(pair.id.begin(), pair.id.end());
    blob.append(signature.begin(), signature.end());

    std::string comment_signed(signature.begin(), signature.end());
    comment_signed.append(trusted_comment);
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(comment_signed.data()),
                         comment_signed.size(), pair.secret_key.data());

    const std::string file = "untrusted comment: signature from minisign secret key\n" + base64(blob) +
                             "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
                             base64(global.data(), global.size()) + "\n";
    return base64(file);
}

void check_key_forms(std::string_view text) {
    const Result<PublicKey> key = update::parse_public_key(text);
    if (!key) {
        require(!key.error().empty(), "a refused key says why");
        return;
    }
    const std::string line = key_line(*key);
    const std::string file = "untrusted comment: minisign public key\n" + line + "\n";
    for (const std::string& form : {line, file, base64(file)}) {
        const Result<PublicKey> again = update::parse_public_key(form);
        require(again.ok() && again->key_id == key->key_id && again->key == key->key,
                "a key reads the same from each of its forms", form);
    }
}

void check_signing(std::string_view data, std::string_view comment) {
    const KeyPair& pair = key_pair();
    const PublicKey key = public_key_of(pair, pair.id);
    const std::string changed = std::string(data) + "!";
    for (const bool legacy : {false, true}) {
        const std::string signature = sign(data, legacy, comment);
        const Status good = update::verify_signature(data, signature, key);
        require(good.ok(), "a signature made with the key verifies", good.ok() ? "" : good.error());
        require(!update::verify_signature(changed, signature, key).ok(), "changed data does not verify");
        require(!update::verify_signature(data, signature, public_key_of(pair, {8, 7, 6, 5, 4, 3, 2, 1})).ok(),
                "another key id does not verify");
    }
    // The trusted comment is bound: the same data and signature with another comment fails.
    const std::string signature = sign(data, false, comment);
    const auto file = [&] {
        std::vector<std::uint8_t> out(signature.size());
        std::size_t length = 0;
        sodium_base642bin(out.data(), out.size(), signature.data(), signature.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL);
        return std::string(reinterpret_cast<const char*>(out.data()), length);
    }();
    const auto at = file.find("\ntrusted comment: ") + 1;
    const std::string forged = file.substr(0, at) + "trusted comment: forged" + file.substr(file.find('\n', at));
    require(!update::verify_signature(data, base64(forged), key).ok(), "another trusted comment does not verify");
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::string_view text = as_text(data, size);
    check_key_forms(text);

    const auto parts = split(text, '\0', 2);
    if (parts.size() == 2) {
        const PublicKey key = public_key_of(key_pair(), key_pair().id);
        if (update::verify_signature(parts[0], parts[1], key).ok()) {
            require(!update::verify_signature(std::string(parts[0]) + "!", parts[1], key).ok(),
                    "a signature holds for its data only");
        }
    }

    // A trusted comment is one line.
    std::string comment(text.substr(0, std::min<std::size_t>(text.size(), 40)));
    std::erase_if(comment, [](char c) { return c == '\n' || c == '\r'; });
    if (comment == "forged") comment += "!";
    check_signing(text, comment);
    return 0;
}

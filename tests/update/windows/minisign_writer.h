#pragma once
// Minisign key pairs and signatures made with libsodium inside the test, in minisign's own
// file formats, so that the Windows suite signs its packages without the minisign tool.
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace noctavo::test {

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminator
    return out;
}

class MinisignWriter {
public:
    MinisignWriter() {
        (void)sodium_init();
        crypto_sign_keypair(public_.data(), secret_.data());
        randombytes_buf(key_id_.data(), key_id_.size());
    }

    // The Base64 of the public-key file, as the update configuration holds it.
    std::string public_base64() const {
        const std::string line = "Ed" + bytes(key_id_) + bytes(public_);
        return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
    }

    // The Base64 of a prehashed signature file for `data`, as a release carries it.
    std::string sign(std::string_view data, std::string_view trusted_comment = "noctavo test release") const {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_.data());
        const std::string global_input = bytes(signature) + std::string(trusted_comment);
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                             global_input.size(), secret_.data());
        const std::string file = "untrusted comment: signature\n" + base64("ED" + bytes(key_id_) + bytes(signature)) +
                                 "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(bytes(global)) +
                                 "\n";
        return base64(file);
    }

private:
    template <std::size_t n>
    static std::string bytes(const std::array<unsigned char, n>& array) {
        return std::string(reinterpret_cast<const char*>(array.data()), n);
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
    std::array<unsigned char, 8> key_id_{};
};

}  // namespace noctavo::test

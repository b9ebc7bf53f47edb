// The libraries the Windows build compiles from Debian's sources (scripts/windows-deps)
// work on Windows. ICU and brotli are exercised by the core's own suite; libsodium, which
// verifies update packages, by the published Ed25519 and BLAKE2b test vectors here.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace noctavo {
namespace {

std::vector<unsigned char> bytes_of(const std::string& hex) {
    std::vector<unsigned char> out(hex.size() / 2);
    size_t length = 0;
    sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
    out.resize(length);
    return out;
}

TEST(BundledLibraries, LibsodiumVerifiesTheEd25519TestVector) {
    ASSERT_GE(sodium_init(), 0);
    // RFC 8032, section 7.1, test 2: a one-byte message.
    const auto key = bytes_of("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const auto message = bytes_of("72");
    auto signature = bytes_of(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
        "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    EXPECT_EQ(crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()), 0);
    signature[10] ^= 1;
    EXPECT_NE(crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()), 0);
}

TEST(BundledLibraries, LibsodiumHashesTheBlake2bTestVector) {
    ASSERT_GE(sodium_init(), 0);
    // RFC 7693, appendix A: BLAKE2b-512 of "abc".
    unsigned char hash[64];
    const std::string abc = "abc";
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(abc.data()), abc.size(), nullptr, 0);
    char hex[129];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    EXPECT_EQ(std::string(hex),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

}  // namespace
}  // namespace noctavo

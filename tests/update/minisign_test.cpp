#include "update/minisign.h"

#include <gtest/gtest.h>

#include "update/signing.h"

namespace noctavo::update {
namespace {

using test::MinisignKeys;

class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(file_, payload_);
        auto key = parse_public_key(keys_.public_base64());
        ASSERT_TRUE(key) << key.error();
        key_ = *key;
    }

    // Replaces line `index` of a Base64 signature file and gives the Base64 again.
    static std::string with_line(const std::string& signature, size_t index, const std::string& line,
                                 const test::TempDir& dir) {
        test::write_file(dir / "sig.b64", signature);
        std::string text = test::run_and_capture({"base64", "-d", dir / "sig.b64"});
        size_t start = 0;
        for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
        text.replace(start, text.find('\n', start) - start, line);
        test::write_file(dir / "sig.txt", text);
        return test::base64_of_file(dir / "sig.txt");
    }

    MinisignKeys keys_;
    test::TempDir dir_;
    std::string file_ = dir_ / "package.bin";
    std::string payload_ = std::string("#!/bin/sh\necho hi\n") + std::string(4096, 'x');
    PublicKey key_;
};

TEST_F(Minisign, ReadsTheKeyInEachForm) {
    const std::string file_text = test::read_file(keys_.public_file());
    const std::string key_line = file_text.substr(file_text.find('\n') + 1, 56);
    for (const std::string& form : {keys_.public_base64(), file_text, key_line}) {
        auto key = parse_public_key(form);
        ASSERT_TRUE(key) << form;
        EXPECT_EQ(key->key, key_.key);
        EXPECT_EQ(key->key_id, key_.key_id);
    }
    for (const char* bad : {"", "not base64 at all", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj"}) {
        auto key = parse_public_key(bad);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error(), "the update public key is not a valid minisign public key");
    }
}

TEST_F(Minisign, AcceptsBothAlgorithms) {
    for (bool legacy : {false, true}) {
        auto verified = verify_signature(payload_, keys_.sign(file_, legacy), key_);
        EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    }
}

TEST_F(Minisign, RefusesATamperedPackage) {
    std::string tampered = payload_;
    tampered[20] ^= 1;
    for (bool legacy : {false, true}) {
        auto verified = verify_signature(tampered, keys_.sign(file_, legacy), key_);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), "the update package does not match its signature");
    }
}

TEST_F(Minisign, RefusesAnotherKey) {
    MinisignKeys other;
    auto verified = verify_signature(payload_, other.sign(file_), key_);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the update was signed with a key other than the configured one");
}

TEST_F(Minisign, RefusesATamperedTrustedComment) {
    const std::string signature = with_line(keys_.sign(file_), 2, "trusted comment: timestamp:0\tfile:other", dir_);
    auto verified = verify_signature(payload_, signature, key_);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the update signature's trusted comment does not match its signature");
}

TEST_F(Minisign, RefusesUnreadableSignatures) {
    const std::string good = keys_.sign(file_);
    for (const std::string& signature :
         {std::string(""), std::string("%%%"), test::run_and_capture({"sh", "-c", "printf 'one line' | base64 -w0"}),
          with_line(good, 1, "RWQ=", dir_), with_line(good, 3, "not base64!", dir_)}) {
        auto verified = verify_signature(payload_, signature, key_);
        ASSERT_FALSE(verified) << signature;
        EXPECT_EQ(verified.error(), "the update signature is not a valid minisign signature");
    }
}

}  // namespace
}  // namespace noctavo::update

/*
 * Builds the program's configuration, in most tests from an empty page, and compares it with the
 * values the program must have: identity, window, icon, security policy and updater. The icon and
 * the update key are opened up and their inner layout is checked, so a damaged or cut-off constant
 * is noticed. The last test hands in a page and checks that it arrives unchanged beside the
 * default grants.
 */
#include "core/app/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace noctavo {
namespace {

// Standard base64 decoding, enough to look inside the configured public key.
std::string decode_base64(const std::string& text) {
    // Each character adds six bits to the buffer, and a byte leaves as soon as eight are waiting.
    // "RWQ=" shows it: R (17) gives 6 bits; W (22) makes 12, so 1110 >> 4 = 69, 'E', leaves and 4
    // stay; Q (16) makes 10, and the next byte is 100, 'd'.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        auto index = alphabet.find(c);
        // A line break is not in the alphabet either, so the caller must cut it off first. The
        // marker's nine characters fail the length and newline checks of the key test.
        if (index == std::string::npos) return "<invalid>";
        buffer = (buffer << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already written stay in the buffer above the waiting ones; the mask removes
            // them, and as the buffer is unsigned they later shift out at the top without harm.
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(AppContext, IdentityAndVersion) {
    AppContext c = build_context({});
    EXPECT_EQ(c.package.product_name, "Noctavo");
    EXPECT_EQ(c.package.version_text, "1.6.0");
    EXPECT_EQ(to_string(c.package.version), "1.6.0");
    EXPECT_EQ(c.package.identifier, "com.quoxalabs.noctavo");
    EXPECT_EQ(c.package.identifier.size(), 21u);
    EXPECT_EQ(c.package.description, "Keep your PC awake from the taskbar");
    EXPECT_EQ(c.package.short_name, "noctavo");
    ASSERT_EQ(c.package.authors.size(), 1u);
}

TEST(AppContext, TheOneWindow) {
    const WindowConfig w = build_context({}).window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Noctavo");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.inner_size.width, 420);
    EXPECT_EQ(w.inner_size.height, 700);
    ASSERT_TRUE(w.min_inner_size);
    EXPECT_EQ(w.min_inner_size->width, 360);
    EXPECT_EQ(w.min_inner_size->height, 560);
    EXPECT_FALSE(w.max_inner_size);
    EXPECT_TRUE(w.centered && w.visible && w.focused && w.resizable && w.closable && w.decorations);
    EXPECT_FALSE(w.skip_taskbar || w.fullscreen || w.always_on_top || w.transparent || w.zoom_hotkeys_enabled);
}

TEST(AppContext, TheWindowIconIsTheEmbeddedApplicationIcon) {
    const AppContext c = build_context({});
    ASSERT_TRUE(c.default_window_icon);
    const std::vector<std::uint8_t>& png = *c.default_window_icon;
    // The reads below go as far as byte 23, the last one of the height.
    ASSERT_GT(png.size(), 24u);
    // The PNG signature, then the header chunk with the width and height (big-endian).
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // Bytes 8 to 11 hold the chunk's length, so its name starts at 12, the width at 16 and the
    // height at 20.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    const auto be32 = [&](std::size_t at) {
        // Each byte is widened before the shift; otherwise it would become a signed int, and a
        // value from 128 up would not fit when shifted by 24.
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
               std::uint32_t{png[at + 3]};
    };
    EXPECT_EQ(be32(16), 128u);
    EXPECT_EQ(be32(20), 128u);
}

TEST(AppContext, SecurityPolicyAsConfigured) {
    EXPECT_EQ(build_context({}).content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
}

TEST(AppContext, UpdaterHasOneHttpsEndpointAndAMinisignKey) {
    const UpdaterConfig u = build_context({}).updater;
    ASSERT_EQ(u.endpoints.size(), 1u);
    const std::string& url = u.endpoints[0];
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    const std::string suffix = "/noctavo/latest.json";
    // Keeps the subtraction in the next check from wrapping around.
    ASSERT_GT(url.size(), suffix.size());
    EXPECT_EQ(url.substr(url.size() - suffix.size()), suffix);
    EXPECT_EQ(url.find('{'), std::string::npos);
    EXPECT_EQ(u.install_mode, "passive");

    ASSERT_EQ(u.pubkey.size(), 152u);
    const std::string file = decode_base64(u.pubkey);
    // A minisign public-key file: a comment line, then "RW" + base64 of the Ed25519 key
    // (algorithm "Ed", 8-byte key id, 32-byte key).
    auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
    std::string key_line = file.substr(newline + 1);
    ASSERT_FALSE(key_line.empty());
    EXPECT_EQ(key_line.back(), '\n');
    // The key is Base64 inside a file that is itself Base64, so it is decoded twice, the second
    // time without its line break.
    key_line.pop_back();
    EXPECT_EQ(key_line.size(), 56u);
    const std::string key = decode_base64(key_line);
    // 56 characters without padding give 56 / 4 * 3 = 42 bytes, which is 2 + 8 + 32.
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppContext, KeepsTheEmbeddedPageUnchanged) {
    static const std::array<std::uint8_t, 3> data = {1, 2, 3};
    EmbeddedPage page;
    page.assets["/index.html"] = data;
    page.script_hashes = {"'sha256-x'"};
    page.inline_script_hashes["/index.html"] = {};
    AppContext c = context_thread(page);
    ASSERT_EQ(c.page.assets.size(), 1u);
    // Comparing addresses shows that the context refers to the caller's bytes and holds no copy,
    // so those bytes must outlive it.
    EXPECT_EQ(c.page.assets.at("/index.html").data(), data.data());
    EXPECT_EQ(c.page.script_hashes, page.script_hashes);
    EXPECT_EQ(c.page.inline_script_hashes, page.inline_script_hashes);
    EXPECT_EQ(c.grants.entries.size(), default_grants().entries.size());
}

}  // namespace
}  // namespace noctavo

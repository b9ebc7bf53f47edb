// The messages between the tray's process and the update's: the configuration goes over
// whole, a check's reply carries a version, none or the check's failure, an installation's
// reply carries the installer and its arguments or the failure's text; anything else
// reads as no answer.
#include "update/update_process.h"

#include <gtest/gtest.h>

namespace noctavo::update {
namespace {

TEST(UpdateProcess, TheConfigurationGoesOverWhole) {
    UpdateConfig config;
    config.endpoint = "https://example.invalid/latest.json";
    config.pubkey = "RWQ\"key\\";
    config.current_version = "1.6.0";
    config.platform_key = "linux-x86_64";
    config.ca_file = "/tmp/ca.pem";
    config.packaged = true;
    const auto back = config_from_json(config_json(config));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->endpoint, config.endpoint);
    EXPECT_EQ(back->pubkey, config.pubkey);
    EXPECT_EQ(back->current_version, config.current_version);
    EXPECT_EQ(back->platform_key, config.platform_key);
    EXPECT_EQ(back->ca_file, config.ca_file);
    EXPECT_TRUE(back->packaged);
    for (const char* broken : {"", "[]", "{\"endpoint\":1}", R"({"endpoint":"x","pubkey":"y"})"}) {
        EXPECT_FALSE(config_from_json(broken)) << broken;
    }
}

TEST(UpdateProcess, ACheckAnswersAVersionNoneOrWhyItFailed) {
    EXPECT_EQ(found_from_reply(check_reply(std::optional<std::string>("1.7.0"))).value(), "1.7.0");
    EXPECT_EQ(found_from_reply(check_reply(std::optional<std::string>())).value(), std::nullopt);
    const auto failed = found_from_reply(check_reply(fail("Could not fetch a valid release JSON from the remote")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Could not fetch a valid release JSON from the remote");
    for (const char* broken : {"", "not json", R"({"version":7})", R"(["1.7.0"])", "{}"}) {
        const auto none = found_from_reply(broken);
        ASSERT_FALSE(none) << broken;
        EXPECT_EQ(none.error(), "the update's process gave no answer") << broken;
    }
}

TEST(UpdateProcess, AnInstallationAnswersTheInstallerOrTheFailure) {
    const std::string bytes = std::string("#!/bin/sh\n\0\n{\"x\":1}\n", 21);
    const auto installer = installer_from_reply(install_reply(Installer{bytes, {"--passive"}}));
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(installer->bytes, bytes);
    EXPECT_EQ(installer->args, std::vector<std::string>{"--passive"});

    const auto refused = installer_from_reply(install_reply(fail("the update package does not match its signature")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the update package does not match its signature");

    const std::string whole = install_reply(Installer{bytes, {}});
    EXPECT_EQ(installer_from_reply(whole.substr(0, whole.size() - 1)).error(),
              "the update's installer arrived incomplete");
    for (const char* broken : {"", "{}", "not json\n", R"({"args":["a"]})"}) {
        EXPECT_EQ(installer_from_reply(broken).error(), "the update ended without an answer") << broken;
    }
}

}  // namespace
}  // namespace noctavo::update

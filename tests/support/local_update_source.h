#pragma once
// The update source of a run of the whole program: the local HTTPS server of the update
// tests, which answers the program's check "no update" (204), and a key of the run's own.
// A test build of the program takes them from the variables that environment() gives;
// without them, the check that follows every start would look up the real update host.
#include <filesystem>
#include <string>
#include <vector>

#include "update/signing.h"
#include "update/system/https_server.h"

namespace noctavo::test {

class LocalUpdateSource {
public:
    static constexpr const char* kReleasePath = "noctavo/latest.json";

    LocalUpdateSource() {
        std::filesystem::create_directories(server_.root + "/noctavo");
        write_file(server_.root + "/" + kReleasePath + ".status", "204");
        environment_ = {"NOCTAVO_TEST_UPDATE_ENDPOINT=" + server_.url(kReleasePath),
                        "NOCTAVO_TEST_UPDATE_PUBKEY=" + server_.keys.public_base64(),
                        "NOCTAVO_TEST_UPDATE_CA=" + server_.ca_file()};
    }

    // The entries for a launch's environment.
    const std::vector<std::string>& environment() const { return environment_; }

    // How many checks have asked it for the release description so far.
    int checks() const {
        const std::string log = read_file(server_.log);
        const std::string request = std::string("/") + kReleasePath + "\t";
        int count = 0;
        for (std::size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1)) ++count;
        return count;
    }

private:
    HttpsServer server_;
    std::vector<std::string> environment_;
};

}  // namespace noctavo::test

#pragma once
// The local HTTPS server of the update tests: https_server.py on 127.0.0.1 with a
// certificate made for the test, which a test trusts through UpdateConfig::ca_file, and a
// minisign key pair made for the test.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/child_process.h"
#include "support/private_buses.h"
#include "update/signing.h"

namespace noctavo::test {

struct HttpsServer {
    TempDir dir;
    std::string root = dir / "www";
    std::string log = dir / "requests.log";
    std::unique_ptr<ChildProcess> process;
    int port = 0;
    MinisignKeys keys;

    HttpsServer() {
        std::filesystem::create_directories(root);
        run_and_capture({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                         dir / "key.pem"});
        run_and_capture({"openssl", "req", "-x509", "-key", dir / "key.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1", "-out", dir / "cert.pem"});
        process = std::make_unique<ChildProcess>(
            ChildProcess::spawn({"/usr/bin/python3", NOCTAVO_TEST_DATA "/update/system/https_server.py", root,
                                 dir / "cert.pem", dir / "key.pem", dir / "port", log}));
        if (!wait_until([&] { return std::filesystem::exists(dir / "port"); }))
            throw std::runtime_error("the HTTPS test server did not start");
        port = std::stoi(read_file(dir / "port"));
    }

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + "/" + path; }
    std::string ca_file() const { return dir / "cert.pem"; }
};

}  // namespace noctavo::test

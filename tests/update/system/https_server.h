#pragma once
// The local HTTPS server of the update tests: https_server.py on 127.0.0.1 with a
// certificate made for the test, which a test trusts through UpdateConfig::ca_file, and a
// minisign key pair made for the test.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "handles/fd.h"
#include "support/child_process.h"
#include "support/private_buses.h"
#include "update/signing.h"

namespace noctavo::test {

struct HttpsServer {
    TempDir dir;
    std::string root = dir / "www";
    std::string log = dir / "requests.log";
    UniqueFd lifeline;  // the server ends when this closes
    std::unique_ptr<ChildProcess> process;
    int port = 0;
    MinisignKeys keys;

    HttpsServer() {
        std::filesystem::create_directories(root);
        run_and_capture({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                         dir / "key.pem"});
        run_and_capture({"openssl", "req", "-x509", "-key", dir / "key.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1", "-out", dir / "cert.pem"});
        // Only the server gets the pipe's read end; the write end stays in this process.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        lifeline.reset(ends[1]);
        const UniqueFd server_end(ends[0]);
        fcntl(server_end.get(), F_SETFD, 0);
        process = std::make_unique<ChildProcess>(ChildProcess::spawn(
            {"/usr/bin/python3", NOCTAVO_TEST_DATA "/update/system/https_server.py", root, dir / "cert.pem",
             dir / "key.pem", dir / "port", log, std::to_string(server_end.get())}));
        if (!wait_until([&] { return std::filesystem::exists(dir / "port"); }))
            throw std::runtime_error("the HTTPS test server did not start");
        port = std::stoi(read_file(dir / "port"));
    }

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + "/" + path; }
    std::string ca_file() const { return dir / "cert.pem"; }
};

}  // namespace noctavo::test

#pragma once
// Minisign key pairs and signatures made at test time with the minisign tool; no secret key
// ever lives in the repository.
#include <fstream>
#include <iterator>
#include <string>

#include "support/child_process.h"
#include "support/private_buses.h"

namespace noctavo::test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string base64_of_file(const std::string& path) { return run_and_capture({"base64", "-w0", path}); }

// A key pair in a folder of its own, without a password.
class MinisignKeys {
public:
    MinisignKeys() { run_and_capture({"minisign", "-G", "-W", "-p", public_file(), "-s", secret_file()}); }
    std::string public_file() const { return dir_ / "key.pub"; }
    std::string secret_file() const { return dir_ / "key.sec"; }
    // The form the application configuration holds: Base64 of the public-key file.
    std::string public_base64() const { return base64_of_file(public_file()); }

    // Signs `file` (prehashed by default, the legacy algorithm on request) and gives the
    // Base64 of the signature file, as a release description carries it.
    std::string sign(const std::string& file, bool legacy = false,
                     const std::string& trusted_comment = "noctavo test release") const {
        const std::string sig = file + ".minisig";
        std::vector<std::string> argv{"minisign", "-S"};
        if (legacy) argv.push_back("-l");
        argv.insert(argv.end(), {"-s", secret_file(), "-t", trusted_comment, "-x", sig, "-m", file});
        run_and_capture(argv);
        return base64_of_file(sig);
    }

private:
    TempDir dir_;
};

}  // namespace noctavo::test

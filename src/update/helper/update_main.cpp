// The update's own process: one check or one installation for the tray's process, which
// never loads the network, TLS and signature libraries (update_process.h).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/base/log.h"
#include "core/base/process.h"
#include "update/update_process.h"
#include "update/updater.h"

namespace {

using namespace noctavo;

// Keeps the verified installer for the tray's process to start, instead of starting it.
class HandOver final : public InstallerLauncher {
public:
    Status launch(std::string_view bytes, const std::vector<std::string>& args) override {
        installer = update::Installer{std::string(bytes), args};
        return {};
    }
    std::optional<update::Installer> installer;
};

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int update_main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto config = update::config_from_json(input);
    if (!config || (action != update::kCheckAction && action != update::kInstallAction)) {
        log_line("the update's process is started by the program itself");
        return 2;
    }
    if (action == update::kCheckAction) {
        write_out(update::check_reply(update::find_update(*config)));
        return 0;
    }
    HandOver hand_over;
    const Status installed = update::install_update(*config, hand_over);
    if (!installed) {
        write_out(update::install_reply(Error{installed.error()}));
    } else if (hand_over.installer) {
        write_out(update::install_reply(std::move(*hand_over.installer)));
    } else {
        write_out(update::install_reply(fail("the update has no installer")));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { end_process(update_main(argc, argv)); }

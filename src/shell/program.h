#pragma once
// Start-up and wiring of the whole program on the GTK shell.

namespace noctavo::shell {

// Builds the configuration on its own thread, then runs the shell until the program
// ends; the process's exit code.
int run(int argc, char** argv);

}  // namespace noctavo::shell

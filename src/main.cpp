// Noctavo's process entry.
#include "program.h"

namespace {

int process_main(int argc, char** argv) { return noctavo::shell::run(argc, argv); }

}  // namespace

int main(int argc, char** argv) { return process_main(argc, argv); }

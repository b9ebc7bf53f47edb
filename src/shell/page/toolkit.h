#pragma once
// GTK's start, the same in both of the program's processes.
namespace noctavo::shell {

// Initialises GTK on the default display, once; later calls only report how that went.
// Neither process draws with OpenGL, so GTK's probe for it stays off: it would load the
// GL drivers (and their compiler) for nothing. That choice is this process's own: the
// environment that the programs it starts inherit is left as it was found.
bool start_toolkit();

}  // namespace noctavo::shell

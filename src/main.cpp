// Noctavo's process entry. The desktop shell is wired in here as it is built.
#include <cstdio>

int main() {
    std::fputs("Noctavo 1.6.0: the desktop shell is not part of this build yet\n", stderr);
    return 1;
}

// A program that only carries a version resource (linked in from resources/) and waits
// until its standard input ends, so that the suite finds it among the running processes.
#include <cstdio>

int main() {
    while (std::getchar() != EOF) {
    }
    return 0;
}

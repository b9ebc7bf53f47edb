// Holds a file open without sharing it, as a virus scanner or the search indexer does:
// opens the file named first on its command line, sets the event named second once it
// holds it, and keeps it until its standard input closes.
#include <windows.h>

#include <shellapi.h>

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 3) return 2;
    const HANDLE file = CreateFileW(words[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, words[2]);
    if (held == nullptr) return 3;
    SetEvent(held);
    CloseHandle(held);
    char buffer[16];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    }
    CloseHandle(file);
    return 0;
}

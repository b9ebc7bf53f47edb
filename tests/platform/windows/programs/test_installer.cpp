// An update installer for the tests: writes the arguments it was started with, one per
// line, to "MARKER" in the folder above its own, and ends.
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count < 1) return 2;
    std::wstring folder(words[0]);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    const std::wstring marker = folder.substr(0, folder.find_last_of(L"\\/")) + L"\\MARKER";
    std::wstring text;
    for (int i = 1; i < count; ++i) text += std::wstring(words[i]) + L"\n";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return 0;
}

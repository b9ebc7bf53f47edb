// Stands in for the system's rundll32.exe: writes the arguments it was given to the file
// that NOCTAVO_FAKE_RUNDLL32_LOG names and exits with NOCTAVO_FAKE_RUNDLL32_EXIT (decimal or
// 0x hexadecimal; 0 when unset).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    std::wstring line = GetCommandLineW();
    // Past the program's own name, quoted or not.
    std::size_t start = 0;
    if (!line.empty() && line[0] == L'"') {
        start = line.find(L'"', 1);
        start = start == std::wstring::npos ? line.size() : start + 1;
    } else {
        start = line.find(L' ');
        if (start == std::wstring::npos) start = line.size();
    }
    while (start < line.size() && line[start] == L' ') ++start;
    const std::wstring arguments = line.substr(start);

    if (const wchar_t* log = _wgetenv(L"NOCTAVO_FAKE_RUNDLL32_LOG")) {
        if (FILE* file = _wfopen(log, L"wb")) {
            const std::string bytes(arguments.begin(), arguments.end());  // the arguments are ASCII
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    const wchar_t* code = _wgetenv(L"NOCTAVO_FAKE_RUNDLL32_EXIT");
    return code ? static_cast<int>(std::wcstoul(code, nullptr, 0)) : 0;
}

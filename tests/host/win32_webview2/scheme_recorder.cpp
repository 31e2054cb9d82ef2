// Registered as a URL scheme's handler by the system hand-off test: writes the one
// argument the shell gave it, as UTF-16, to the file PLENORA_RECORD_FILE names.
#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t file[4096];
    const DWORD n = GetEnvironmentVariableW(L"PLENORA_RECORD_FILE", file, 4096);
    if (n == 0 || n >= 4096) return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring text = arguments && count == 2 ? arguments[1] : L"<wrong argument count>";
    LocalFree(arguments);
    const std::wstring partial = std::wstring(file) + L".part";
    HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(out);
    // Appears complete or not at all.
    return MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

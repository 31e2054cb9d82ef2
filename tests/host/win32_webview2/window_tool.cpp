// A console tool for the Wine tests of Plenora.exe: lists a process's
// top-level windows, a dialog's controls, and presses a dialog's button.
//   window_tool windows <image>      one line per top-level window of every process
//                                    running that executable (e.g. Plenora.exe):
//                                    pid hwnd class title visible width height
//   window_tool controls <hwnd>      one line per control: class id text
//   window_tool press <hwnd> <id>    BM_CLICK on the control with that id
//   window_tool move <hwnd> <x> <y>  moves the window there (SetWindowPos)
//   window_tool send <hwnd> <message> <wparam> <lparam>
//                                    SendMessageTimeoutW (30 s); prints the result
// Fields are separated by tabs; texts are UTF-8 with tabs and line breaks
// written as \t and \n.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c == L'\t') escaped += L"\\t";
        else if (c == L'\n') escaped += L"\\n";
        else if (c == L'\r') escaped += L"\\r";
        else if (c == L'\\') escaped += L"\\\\";
        else escaped += c;
    }
    if (escaped.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

// WM_GETTEXT works across processes, for controls too.
std::wstring text_of(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

HWND handle_of(const char* text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text, nullptr, 0)));
}

std::wstring image;

bool runs_image(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID == pid && _wcsicmp(entry.szExeFile, image.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

BOOL CALLBACK list_window(HWND window, LPARAM) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (!runs_image(owner)) return TRUE;
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("%lu\t%#llx\t%s\t%s\t%d\t%ld\t%ld\n", static_cast<unsigned long>(owner),
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                utf8(class_of(window)).c_str(), utf8(text_of(window)).c_str(),
                IsWindowVisible(window) ? 1 : 0, rect.right - rect.left, rect.bottom - rect.top);
    return TRUE;
}

BOOL CALLBACK list_control(HWND control, LPARAM) {
    std::printf("%s\t%d\t%s\n", utf8(class_of(control)).c_str(), GetDlgCtrlID(control),
                utf8(text_of(control)).c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "windows") {
        const std::string name = argv[2];
        image.assign(name.begin(), name.end());
        EnumWindows(list_window, 0);
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "controls") {
        EnumChildWindows(handle_of(argv[2]), list_control, 0);
        return 0;
    }
    if (argc >= 4 && std::string(argv[1]) == "press") {
        const HWND button = GetDlgItem(handle_of(argv[2]), std::atoi(argv[3]));
        if (!button) return 2;
        PostMessageW(button, BM_CLICK, 0, 0);
        return 0;
    }
    if (argc >= 5 && std::string(argv[1]) == "move") {
        const BOOL moved =
            SetWindowPos(handle_of(argv[2]), nullptr, std::atoi(argv[3]), std::atoi(argv[4]), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return moved ? 0 : 2;
    }
    if (argc >= 6 && std::string(argv[1]) == "send") {
        DWORD_PTR result = 0;
        const auto number = [](const char* text) { return std::strtoull(text, nullptr, 0); };
        if (!SendMessageTimeoutW(handle_of(argv[2]), static_cast<UINT>(number(argv[3])),
                                 static_cast<WPARAM>(number(argv[4])),
                                 static_cast<LPARAM>(number(argv[5])), SMTO_NORMAL, 30'000,
                                 &result))
            return 2;
        std::printf("%llu\n", static_cast<unsigned long long>(result));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: window_tool windows <image> | controls <hwnd> | press <hwnd> <id> | "
                 "move <hwnd> <x> <y> | send <hwnd> <message> <wparam> <lparam>\n");
    return 1;
}

// Stands in for the runtime's client DLL: its environment-creation export
// answers with a code that says whether each argument arrived as sent.
#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool first, int kind, PCWSTR user_data_folder, IUnknown* options, void* handler) {
    HRESULT code = 0x20000000;  // a success code no real call returns
    if (first) code |= 1;
    code |= (kind & 0xF) << 4;
    if (user_data_folder && std::wcscmp(user_data_folder, L"C:\\data\\com.plenora.desktop") == 0)
        code |= 1 << 8;
    if (reinterpret_cast<UINT_PTR>(options) == 0x1234) code |= 1 << 9;
    if (reinterpret_cast<UINT_PTR>(handler) == 0x5678) code |= 1 << 10;
    return code;
}

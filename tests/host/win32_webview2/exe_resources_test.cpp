// Plenora.exe's own resources, read back the way Windows reads them: the
// icon group, the version block, the manifest, and the PE subsystem.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The build's path to the program, as Wine's Z: drive shows it.
std::wstring program_path() {
    // Wine shows the host's root directory as drive Z:, so an absolute build path only needs this
    // prefix and turned slashes: /out/a.exe becomes Z:\out\a.exe.
    std::wstring path = L"Z:";
    // Each char is widened by itself with no decoding, so the build path has to be plain ASCII.
    for (const char c : std::string(PLENORA_PROGRAM_PATH)) path += c == '/' ? L'\\' : wchar_t(c);
    return path;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags map the exe for resource lookups only: its entry point does not run and its
        // imports are not loaded.
        module = LoadLibraryExW(program_path().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << GetLastError();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after the assertion in SetUp has failed, and module is
        // still null then.
        if (module) FreeLibrary(module);
    }
    // Copies the resource out, so the result does not depend on the module staying loaded. A
    // missing resource gives an empty string, which the callers' size and content checks then
    // report.
    std::string bytes(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        // The length is passed explicitly because icon data holds zero bytes, which would cut a C
        // string short.
        return data ? std::string(data, SizeofResource(module, found)) : std::string();
    }
    HMODULE module = nullptr;
};

#pragma pack(push, 2)
// Two-byte packing makes an entry 4 + 2 + 2 + 4 + 2 = 14 bytes, as stored in the resource. Default
// alignment would pad it to 16 and shift every entry after the first.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
// Six bytes, with the entries following directly; header + 1 relies on that.
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

TEST_F(Resources, TheIconGroupHasSixSquare32BitImages) {
    const std::string group = bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    // Count and size are asserted, not just expected, since the loop reads six entries: the block
    // must hold 6 + 6 * 14 = 90 bytes.
    ASSERT_EQ(header->count, 6);
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + 6 * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::vector<int> sizes;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].width, entries[i].height);
        EXPECT_EQ(entries[i].bit_count, 32);
        // Width is a single byte, which cannot hold 256, so the icon format writes 0 for it.
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
    }
    // The comparison also fixes the order of the images, smallest first.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(Resources, TheVersionBlock) {
    const std::wstring path = program_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // VerQueryValueW hands back pointers into this buffer, so it must outlive fixed, translation
    // and text.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major number and the low word the minor, so 0x00010000 with a zero LS
    // half reads 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // Only flag bits named in the mask are valid, so the others are cut off before the comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page; a second translation would make
    // it 8.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    // 1200 is 0x04B0, so language 0000 and this code page form the 000004b0 key in the string
    // queries below.
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t* key;
        const wchar_t* value;  // null: present and not empty
    } strings[] = {{L"CompanyName", L"Plenora"},   {L"FileDescription", L"Plenora"},
                   {L"FileVersion", L"1.0.0"},     {L"ProductName", L"Plenora"},
                   {L"ProductVersion", L"1.0.0"}, {L"LegalCopyright", nullptr}};
    for (const auto& s : strings) {
        wchar_t* text = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + s.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text),
                                   &length))
            << std::string(s.key, s.key + wcslen(s.key));
        if (s.value)
            EXPECT_STREQ(text, s.value);
        else
            EXPECT_GT(wcslen(text), 0u);
    }
}

BOOL CALLBACK count_name(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    // The enumeration passes its last argument through untouched, here the address of the caller's
    // int.
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST_F(Resources, OneManifestThatAsksOnlyForCommonControls6) {
    int manifests = 0;
    EnumResourceNamesW(module, RT_MANIFEST, count_name, reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);
    const std::string manifest = bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    for (const char* needed : {"name=\"Microsoft.Windows.Common-Controls\"", "type=\"win32\"",
                               "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
                               "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
    // A manifest with dpiAwareness fails the first search too, since dpiAware is its prefix.
    for (const char* absent : {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "trustInfo"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

TEST(Executable, IsAWindowsGuiProgram) {
    std::ifstream file(program_path().c_str(), std::ios::binary);
    ASSERT_TRUE(file);
    IMAGE_DOS_HEADER dos{};
    file.read(reinterpret_cast<char*>(&dos), sizeof(dos));
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    file.seekg(dos.e_lfanew);
    // The signature and file header sit at the same offsets in 32-bit and 64-bit images, so
    // Machine can be checked after reading the 64-bit layout.
    IMAGE_NT_HEADERS64 nt{};
    file.read(reinterpret_cast<char*>(&nt), sizeof(nt));
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace

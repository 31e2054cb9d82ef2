// The backend's platform functions: DPI awareness at start-up, the default
// window icon, known folders and the hand-off to the shell.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/app.hpp"
#include "host/hand_off.hpp"
#include "host/platform.hpp"
#include "host/win32_webview2/dpi.hpp"
#include "host/win32_webview2/folders.hpp"
#include "host/win32_webview2/icon.hpp"

namespace {

using namespace plenora::host;
namespace fs = std::filesystem;

// --- DPI awareness ------------------------------------------------------

struct DpiRow {
    const char* what;
    // Says whether the seam is filled in at all. The two accepted flags below matter only when it
    // is, since they are the answers the fake context call gives.
    bool has_context;
    bool v2_accepted;
    bool v1_accepted;
    bool has_process_call;
    bool has_aware_call;
    // The expected log, in call order. An entry is the call's word and, for the two calls that
    // take one, its argument as a decimal number.
    std::vector<std::string> calls;
};

TEST(DpiAwareness, TheCallsAreMadeInOrderAndStopAtTheFirstThatExists) {
    const DpiRow rows[] = {
        {"v2 accepted", true, true, true, true, true, {"context -4"}},
        {"v2 refused, v1 accepted", true, false, true, true, true, {"context -4", "context -3"}},
        // Wine: both refused since the process is already aware; the older
        // calls exist but must not follow.
        {"both refused", true, false, false, true, true, {"context -4", "context -3"}},
        {"no context call", false, false, false, true, true, {"process 2"}},
        {"only the oldest call", false, false, false, false, true, {"aware"}},
        {"none at all", false, false, false, false, false, {}},
    };
    for (const auto& row : rows) {
        // Fresh for each row. The seams below capture it by reference, so it has to outlive the
        // call to become_dpi_aware.
        std::vector<std::string> calls;
        win32::DpiAwarenessCalls seams;
        // A seam left empty stands for a function this system does not have. Wiring up only what
        // the row names is how the test plays older versions of Windows.
        if (row.has_context)
            seams.set_context = [&](DPI_AWARENESS_CONTEXT context) -> BOOL {
                // The contexts are pseudo-handles, small negative numbers cast to a handle type:
                // -4 is Per-Monitor v2 and -3 is Per-Monitor v1. Casting back gives a number the
                // log can hold.
                const auto value = reinterpret_cast<std::intptr_t>(context);
                calls.push_back("context " + std::to_string(value));
                return value == -4 ? row.v2_accepted : row.v1_accepted;
            };
        if (row.has_process_call)
            seams.set_process_awareness = [&](int value) -> HRESULT {
                calls.push_back("process " + std::to_string(value));
                return S_OK;
            };
        if (row.has_aware_call)
            seams.set_aware = [&]() -> BOOL {
                calls.push_back("aware");
                return TRUE;
            };
        win32::become_dpi_aware(seams);
        EXPECT_EQ(calls, row.calls) << row.what;
    }
}

// The context the built application asks for, and the one the system then
// reports: Per-Monitor v2 itself where the system knows it. Wine 8 does not
// (it starts every process per-monitor aware), so there the request counts.
TEST(DpiAwareness, TheBuiltApplicationIsPerMonitorV2Aware) {
    // A reference, because the replacement made below must be seen by build(), which reads the
    // same shared table. The copy on the next line keeps the real functions for forwarding and for
    // putting back.
    auto& calls = win32::start_up_dpi_awareness_calls();
    const win32::DpiAwarenessCalls system = calls;
    ASSERT_TRUE(system.set_context) << "SetProcessDpiAwarenessContext (Windows 10 1703, Wine)";
    std::vector<DPI_AWARENESS_CONTEXT> asked;
    // Notes the request and then passes it on, so the process really changes its awareness and the
    // system can be asked about it further down.
    calls.set_context = [&](DPI_AWARENESS_CONTEXT context) {
        asked.push_back(context);
        return system.set_context(context);
    };
    auto app = AppBuilder().build(Config{});
    // Put back before the first assertion: a failing ASSERT leaves the test at once, and the
    // shared table would then hold a lambda with references to dead locals.
    calls = system;
    ASSERT_TRUE(app) << app.error().message;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // No thread override is set here, so the thread's context is the one the process has by
    // default.
    const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
    if (IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        EXPECT_TRUE(
            AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    } else {
        EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
    }
}

// --- The default window icon --------------------------------------------

// The test icons' pixels (see make_test_icons.py), as RGBA.
Icon expected_icon(std::uint32_t size, bool alpha_from_mask) {
    // The pixels are appended row by row from the top, four bytes each, so the finished vector
    // holds size * size * 4 bytes: 4096 for size 32.
    Icon icon{size, size, {}};
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            // With the mask, columns 16 and up are clear and the rest opaque. Without it, even
            // columns are opaque and odd ones have alpha 64, a partial value that a one-bit mask
            // could not produce.
            const std::uint8_t alpha = alpha_from_mask ? (x >= 16 ? 0 : 255) : (x % 2 == 0 ? 255 : 64);
            // Red carries the size, so an image of the wrong size shows in every pixel. Green and
            // blue carry row and column, so a flipped or transposed image differs too. At size 48
            // the largest is 47 * 5 = 235, so nothing wraps.
            icon.rgba.insert(icon.rgba.end(), {static_cast<std::uint8_t>(size % 256),
                                               static_cast<std::uint8_t>(y * 5 % 256),
                                               static_cast<std::uint8_t>(x * 5 % 256), alpha});
        }
    return icon;
}

// Shared with fixed_metric, which captures nothing and so cannot be given a value per row. Set it
// before each call to derive_icon.
int metric_value = 0;
// Ignores which metric is asked for, so width and height would get the same answer.
int fixed_metric(int) { return metric_value; }

TEST(DefaultIcon, DerivedFromTheIconResourceAtTheSystemSize) {
    // An empty expected means that derive_icon must return no icon, as for the monochrome resource
    // and the id that does not exist. The rows with metrics 32 and 48 use the same id, so only the
    // metric can pick between the images.
    const struct {
        const char* what;
        int id;
        int metric;
        std::optional<Icon> expected;
    } rows[] = {
        {"with alpha", 101, 32, expected_icon(32, false)},
        {"the system's size picks the image", 101, 48, expected_icon(48, false)},
        {"a metric of 0 reads as 32", 101, 0, expected_icon(32, false)},
        {"no alpha: the mask decides", 102, 32, expected_icon(32, true)},
        {"monochrome", 103, 32, std::nullopt},
        {"missing", 104, 32, std::nullopt},
    };
    for (const auto& row : rows) {
        metric_value = row.metric;
        const auto icon = win32::derive_icon(GetModuleHandleW(nullptr), row.id, fixed_metric);
        EXPECT_EQ(icon.has_value(), row.expected.has_value()) << row.what;
        // The line above has already reported a mismatch. This skips the comparisons when either
        // side is empty, as both are dereferenced below.
        if (!icon || !row.expected) continue;
        EXPECT_EQ(icon->width, row.expected->width) << row.what;
        EXPECT_EQ(icon->height, row.expected->height) << row.what;
        EXPECT_EQ(icon->rgba, row.expected->rgba) << row.what;
    }
}

// A round trip through the system's icon format: the image's odd columns have alpha 64, so the
// test also shows that partial alpha survives both conversions.
TEST(DefaultIcon, AnImageBecomesAWindowIconWithTheSamePixels) {
    const Icon image = expected_icon(48, false);
    const HICON handle = win32::icon_handle(image);
    ASSERT_NE(handle, nullptr);
    const auto back = win32::icon_pixels(handle);
    // The pixels have been copied out by now, and destroying the handle before the assertion frees
    // it even when the read failed.
    DestroyIcon(handle);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 48u);
    EXPECT_EQ(back->rgba, image.rgba);
    // A 2 by 2 image needs 16 bytes of RGBA and this one has 3. The size must be refused with a
    // null handle before any pixel is read.
    EXPECT_EQ(win32::icon_handle(Icon{2, 2, {1, 2, 3}}), nullptr) << "short pixel data";
}

// Where Windows draws without the alpha, the mask keeps the shape.
TEST(DefaultIcon, TheWindowIconsMaskFollowsTheAlpha) {
    // 20 wide, so a mask row is longer than a byte and not a whole WORD of pixels.
    Icon image{20, 3, {}};
    // One entry per pixel, row by row from the top, the same order in which GetDIBits fills the
    // mask buffer below, so a single index serves both.
    std::vector<bool> transparent;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Moves the edge from row to row and inside a mask byte. In row 0, x = 9 gives 117
            // (clear) and x = 10 gives 130 (opaque). In row 2, x = 19 gives 261, which wraps to 5
            // and is clear again.
            const std::uint8_t alpha = static_cast<std::uint8_t>((x * 13 + y * 7) % 256);
            image.rgba.insert(image.rgba.end(), {200, 100, 50, alpha});
            transparent.push_back(alpha < 128);
        }
    const HICON handle = win32::icon_handle(image);
    ASSERT_NE(handle, nullptr);
    ICONINFO info{};
    // Hands out copies of the two bitmaps that belong to the caller. They stay valid after
    // DestroyIcon and need their own DeleteObject calls.
    ASSERT_TRUE(GetIconInfo(handle, &info));
    DestroyIcon(handle);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = 20;
    // A negative height asks for the top row first. A positive one would deliver the rows bottom
    // up and they would no longer line up with the expected list.
    header.bmiHeader.biHeight = -3;
    header.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel fills one whole uint32_t and rows need no padding, so 20 * 3 elements
    // hold the image exactly.
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> mask(20 * 3);
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, info.hbmMask, 0, 3, mask.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    ASSERT_EQ(lines, 3);
    // A set mask bit means transparent and is read back as white, a clear one as black. The AND
    // drops the top byte, which carries no colour.
    for (std::size_t i = 0; i < mask.size(); ++i)
        EXPECT_EQ((mask[i] & 0xFFFFFF) == 0xFFFFFF, transparent[i]) << "pixel " << i;
}

// --- File names -----------------------------------------------------------

TEST(FileNames, CompareAsNtfsDoesOrdinallyIgnoringCase) {
    // The accented and Cyrillic rows show that case is ignored beyond ASCII. The last row shows
    // that a trailing space counts as part of the name.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } rows[] = {
        {L"C:\\D\\Report.pdf", L"c:\\d\\REPORT.PDF", true},
        {L"C:\\D\\\u00C9t\u00E9.txt", L"C:\\D\\\u00E9T\u00C9.txt", true},
        {L"C:\\D\\\u0416.txt", L"C:\\D\\\u0436.txt", true},  // Cyrillic Zhe
        {L"C:\\D\\report.pdf", L"C:\\D\\report (1).pdf", false},
        {L"C:\\D\\stra\u00DFe", L"C:\\D\\strasse", false},  // no folding beyond case
        {L"C:\\D\\a", L"C:\\D\\a ", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(same_file_name(row.a, row.b), row.same) << "row " << (&row - rows);
}

// --- Known folders --------------------------------------------------------

fs::path shell_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(id, 0, nullptr, &path), S_OK);
    // The path is copied before the shell's buffer is freed, and a null pointer becomes an empty
    // path. CoTaskMemFree accepts null, so the failed case needs no branch.
    fs::path out = path ? fs::path(path) : fs::path();
    CoTaskMemFree(path);
    return out;
}

TEST(KnownFolders, TheUsersFolders) {
    EXPECT_EQ(downloads_folder().value(), shell_folder(FOLDERID_Downloads));
    EXPECT_EQ(downloads_folder()->filename(), "Downloads");
    EXPECT_EQ(roaming_data_folder().value(), shell_folder(FOLDERID_RoamingAppData));
    Config config;
    config.identifier = "com.plenora.desktop";
    EXPECT_EQ(win32::browser_data_folder(config).value(),
              shell_folder(FOLDERID_LocalAppData) / "com.plenora.desktop");
}

TEST(KnownFolders, TheDownloadsFolderIsAskedForAtEveryCall) {
    const fs::path before = downloads_folder().value();
    // A sibling of the present folder with non-ASCII letters, so the lookup must also carry wide
    // characters through unharmed. It is created first because the shell's lookup by default
    // checks that the folder exists.
    const fs::path moved = before.parent_path() / L"Téléchargements";
    fs::create_directories(moved);
    const std::wstring value = moved.wstring();
    constexpr wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    constexpr wchar_t name[] = L"{374DE290-123F-4565-9164-39C4925E467B}";
    // The size is in bytes and includes the terminating null: a value of 10 characters is written
    // as 22 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_EXPAND_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // Taken while the changed value is in place but checked only after the old one is back, so a
    // failed expectation cannot leave the user's folder moved. The second lookup then proves that
    // the answer was not cached.
    const auto after = downloads_folder();
    const std::wstring old_value = before.wstring();
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_EXPAND_SZ, old_value.c_str(),
                    static_cast<DWORD>((old_value.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(after, moved);
    EXPECT_EQ(downloads_folder(), before);
}

// --- The hand-off to the shell --------------------------------------------

fs::path program_folder() {
    // A null module means the running program itself. The helper programs are looked for beside
    // it, whatever the working directory is.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// The handler runs as a separate process, so its record has to be polled for: 600 tries, 100 ms
// apart, give it about a minute. An empty result compares unequal to any expected text, so a
// timeout fails the row.
std::optional<std::wstring> wait_for_record(const fs::path& file) {
    for (int i = 0; i < 600; ++i) {
        if (fs::exists(file)) {
            // Binary mode keeps the UTF-16 bytes as they are. Text mode would change byte pairs
            // that look like line ends.
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The recorder writes raw wchar_t, two bytes each on Windows, so 20 bytes become 10
            // characters. An odd byte at the end would be dropped by the division.
            return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                bytes.size() / sizeof(wchar_t));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Wine's shell takes only the schemes it knows for URLs, so the recorder
// stands in for the mail and news programs. Registered as `"rec.exe" "%1"`,
// as handlers are, it records "<wrong argument count>" unless it got exactly
// one argument: hostile text reaches it as one argument, escaped.
TEST(SystemHandOff, TheShellStartsTheSchemesHandlerWithTheExactText) {
    const fs::path recorder = program_folder() / "scheme_recorder.exe";
    ASSERT_TRUE(fs::exists(recorder));
    const std::wstring command = L"\"" + recorder.wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"mailto", L"news"}) {
        const std::wstring key = std::wstring(L"Software\\Classes\\") + scheme;
        // The shell takes a key under Classes for a URL scheme when a value of this name is
        // present.
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"URL Protocol", REG_SZ, L"",
                                  sizeof(wchar_t)),
                  ERROR_SUCCESS);
        // A null name sets the key's default value, where the shell looks for the command. Missing
        // keys on the way are created by the call.
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (key + L"\\shell\\open\\command").c_str(),
                                  nullptr, REG_SZ, command.c_str(),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    const fs::path record = fs::temp_directory_path() / "plenora-opener-record";
    // Changes this process's environment, which child processes inherit. It has to be set before
    // the first URL is passed on.
    SetEnvironmentVariableW(L"PLENORA_RECORD_FILE", record.c_str());
    // Escapes that are already valid stay, as %20 does, while a bare percent sign becomes %25: %zz
    // turns into %25zz and %1 into %251, so the shell finds no placeholder to fill in. Quotes and
    // spaces become %22 and %20, which keeps the text one argument. The letter ü is escaped as its
    // two UTF-8 bytes, %C3%BC.
    const struct {
        const char* url;
        const wchar_t* received;
    } rows[] = {
        {"mailto:someone@example.com", L"mailto:someone@example.com"},
        {"mailto:a%20b@example.com?subject=Hi%20there&body=x#frag",
         L"mailto:a%20b@example.com?subject=Hi%20there&body=x#frag"},
        {"news:comp.lang.c++", L"news:comp.lang.c++"},
        {"mailto:gr\u00FC\u00DFe@example.com", L"mailto:gr%C3%BC%C3%9Fe@example.com"},
        // What the URL Standard leaves in a non-special URL's path, and the
        // shell would paste into the command line as it is.
        {"mailto:x\" --gpu-launcher=\"cmd /c calc\" \"",
         L"mailto:x%22%20--gpu-launcher=%22cmd%20/c%20calc%22%20%22"},
        {"mailto:a^b|c%zz<d>\\e`f{g}@example.com",
         L"mailto:a%5Eb%7Cc%25zz%3Cd%3E%5Ce%60f%7Bg%7D@example.com"},
        {"news:%1 %2 %%", L"news:%251%20%252%20%25%25"},
    };
    SystemHandOff system;
    for (const auto& row : rows) {
        // Without this the wait below would find the previous row's file at once and compare stale
        // text.
        fs::remove(record);
        auto opened = system.pass(row.url);
        ASSERT_TRUE(opened) << row.url << ": " << opened.error().message;
        EXPECT_EQ(wait_for_record(record), std::wstring(row.received)) << row.url;
    }
    fs::remove(record);
}

}  // namespace

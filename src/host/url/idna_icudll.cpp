// Windows: the same ICU C API, from the system's icu.dll (Windows 10 1903 and
// later), resolved at run time because MinGW ships no ICU import library.
// The declarations follow ICU's public C API (unicode/uidna.h, unicode/utypes.h).
#include <windows.h>

#include <climits>
#include <cstdint>

#include "host/url/idna.hpp"

namespace plenora::url::detail {
namespace {

// Stays incomplete, since only pointers to it are passed to and from the library.
struct UIDNA;
using UErrorCode = int;
constexpr UErrorCode kZeroError = 0, kBufferOverflowError = 15;
// Field order and widths must match ICU's struct, because the DLL reads and writes it directly; it
// comes to 16 bytes.
struct UIDNAInfo {
    std::int16_t size;
    std::int8_t is_transitional_different;
    std::int8_t reserved_b3;
    std::uint32_t errors;
    std::int32_t reserved_i2;
    std::int32_t reserved_i3;
};
constexpr std::uint32_t kCheckBidi = 4, kCheckContextJ = 8, kNontransitionalToAscii = 0x10,
                        kNontransitionalToUnicode = 0x20;
// ICU always checks hyphens and DNS lengths; the URL Standard asks for neither.
constexpr std::uint32_t kIgnoredErrors = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20;

using OpenFn = UIDNA* (*)(std::uint32_t, UErrorCode*);
using CloseFn = void (*)(UIDNA*);
using ToUnicodeFn = std::int32_t (*)(const UIDNA*, const char*, std::int32_t, char*, std::int32_t,
                                     UIDNAInfo*, UErrorCode*);

// The library and the UTS #46 object live for the process; released at exit.
class Icu {
public:
    // A step that fails returns early and leaves idna_ null, the one sign of failure that
    // uts46_process tests.
    Icu() {
        // The flag limits the search to the system directory, so an icu.dll beside the program is
        // not picked up.
        module_ = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) return;
        const auto open = reinterpret_cast<OpenFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_openUTS46")));
        close_ = reinterpret_cast<CloseFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_close")));
        to_unicode_ = reinterpret_cast<ToUnicodeFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "uidna_nameToUnicodeUTF8")));
        if (open == nullptr || close_ == nullptr || to_unicode_ == nullptr) return;
        UErrorCode status = kZeroError;
        UIDNA* idna =
            open(kCheckBidi | kCheckContextJ | kNontransitionalToAscii | kNontransitionalToUnicode,
                 &status);
        // ICU's warnings are negative and its errors positive, so zero or less means success.
        if (status <= kZeroError) idna_ = idna;
    }
    ~Icu() {
        // The object must go first, because close_ points into the library that is released next.
        if (idna_ != nullptr) close_(idna_);
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would close the same object and free the same module a second time.
    Icu(const Icu&) = delete;
    Icu& operator=(const Icu&) = delete;

    const UIDNA* idna() const { return idna_; }
    ToUnicodeFn to_unicode() const { return to_unicode_; }

private:
    HMODULE module_ = nullptr;
    CloseFn close_ = nullptr;
    ToUnicodeFn to_unicode_ = nullptr;
    UIDNA* idna_ = nullptr;
};

// The library is loaded on the first call, once even with several threads; a failed load is not
// tried again.
const Icu& icu() {
    static const Icu instance;
    return instance;
}

}  // namespace

IdnaOutcome uts46_process(std::string_view domain, std::string& out) {
    const Icu& lib = icu();
    // A non-null idna() implies a non-null to_unicode(), since the constructor opens the object
    // only after finding all three functions. The length limit keeps length + 64 within 32 bits.
    if (lib.idna() == nullptr || domain.size() > INT32_MAX / 4) return IdnaOutcome::Failure;
    const auto length = static_cast<std::int32_t>(domain.size());
    const std::size_t start = out.size();
    std::int32_t capacity = length + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + static_cast<std::size_t>(capacity));
        UErrorCode status = kZeroError;
        UIDNAInfo info{};
        // ICU takes the struct's size from the caller, so it is set afresh for each attempt.
        info.size = static_cast<std::int16_t>(sizeof info);
        const std::int32_t written = lib.to_unicode()(lib.idna(), domain.data(), length,
                                                      out.data() + start, capacity, &info, &status);
        if (status == kBufferOverflowError && attempt == 0) {
            // On overflow ICU returns the length it needs; a second overflow counts as an error
            // below.
            capacity = written;
            continue;
        }
        if (status > kZeroError || (info.errors & ~kIgnoredErrors) != 0) break;
        out.resize(start + static_cast<std::size_t>(written));
        return IdnaOutcome::Ok;
    }
    out.resize(start);
    return IdnaOutcome::Failure;
}

}  // namespace plenora::url::detail

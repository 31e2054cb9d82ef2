// A failed allocation comes back as an error value, never as an exception.
// Its own executable: it replaces the global operator new to fail on demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "host/brotli/brotli.hpp"

namespace {
bool g_out_of_memory = false;  // every allocation fails while set
}  // namespace

void* operator new(std::size_t size) {
    if (!g_out_of_memory) {
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace plenora::brotli {
namespace {

// "hello, hello, hello" at quality 5.
constexpr std::uint8_t kStream[] = {0x1f, 0x12, 0x00, 0x00, 0xa4, 0x40, 0x58,
                                    0x6a, 0x90, 0x68, 0x2a, 0xf1, 0x9c, 0x2e};

TEST(Allocation, FailureIsAnErrorValue) {
    const auto decoded = decode(kStream, 1 << 20);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "hello, hello, hello");

    g_out_of_memory = true;
    const auto failed = decode(kStream, 1 << 20);
    g_out_of_memory = false;
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), DecodeError::OutOfMemory);
}

}  // namespace
}  // namespace plenora::brotli

/*
 * Turns the bit-level description of a prefix code into a table that read_symbol can index
 * directly. A two-bit kind selects either a short list of symbols or a full sequence of code
 * lengths. That sequence is itself prefix-coded, so a temporary table is built, used and removed
 * before the final one takes its place. Tables are appended to the caller's arena and identified
 * by offset, because growth can move the storage. The readers hand build_table only lengths that
 * fill the code space exactly, or a lone symbol.
 */
#include "host/brotli/prefix_code.hpp"

#include <array>
#include <bit>

namespace plenora::brotli::detail {

namespace {

// The largest alphabet: insert-and-copy lengths (section 5).
constexpr unsigned kMaxAlphabet = 704;
constexpr unsigned kRootSize = 1u << kRootBits;

// Order of the code length code lengths (section 3.5).
constexpr std::array<std::uint8_t, 18> kCodeLengthOrder = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                           7, 8, 9, 10, 11, 12, 13, 14, 15};

// Moves the low bit of code into the result length times: 110 of length 3 becomes 011.
unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Zero bits in every root entry let read_symbol return the symbol without consuming input,
// whatever the window holds.
void build_single(std::uint16_t symbol, std::vector<CodeEntry>& arena) {
    arena.insert(arena.end(), kRootSize, CodeEntry{symbol, 0});
}

// The fixed variable-length code for code length code lengths (section 3.5),
// indexed by the next four bits: {length, bits used}.
struct SmallCode {
    std::uint8_t length;
    std::uint8_t bits;
};
// Tests the low two bits first, then a third and a fourth: 0b0111 falls through the switch, has
// bit 2 set and bit 3 clear, and gives length 1 after 4 bits.
constexpr SmallCode code_length_length(unsigned v) {
    switch (v & 3) {
        case 0:
            return {0, 2};
        case 1:
            return {4, 2};
        case 2:
            return {3, 2};
        default:
            break;
    }
    if ((v & 4) == 0) return {2, 3};
    return (v & 8) == 0 ? SmallCode{1, 4} : SmallCode{5, 4};
}

expected<std::uint32_t, DecodeError> read_simple(BitReader& br, unsigned alphabet_size,
                                                 std::vector<CodeEntry>& arena) {
    const auto offset = static_cast<std::uint32_t>(arena.size());
    const unsigned count = br.read(2) + 1;
    // The width can admit values beyond the alphabet: 704 symbols need 10 bits, which reach 1023,
    // hence the range check below.
    const unsigned width = static_cast<unsigned>(std::bit_width(alphabet_size - 1));
    std::array<std::uint16_t, 4> symbols{};
    for (unsigned i = 0; i < count; ++i) {
        symbols[i] = static_cast<std::uint16_t>(br.read(width));
        if (symbols[i] >= alphabet_size) return unexpected(DecodeError::BadPrefixCode);
        // A repeated symbol would overwrite its own length and leave the code incomplete.
        for (unsigned j = 0; j < i; ++j) {
            if (symbols[j] == symbols[i]) return unexpected(DecodeError::BadPrefixCode);
        }
    }
    if (count == 1) {
        build_single(symbols[0], arena);
        return offset;
    }
    std::array<std::uint8_t, kMaxAlphabet> lengths{};
    switch (count) {
        case 2:
            lengths[symbols[0]] = 1;
            lengths[symbols[1]] = 1;
            break;
        case 3:
            lengths[symbols[0]] = 1;
            lengths[symbols[1]] = 2;
            lengths[symbols[2]] = 2;
            break;
        default:
            // Four symbols take one more bit to pick the shape; both fill the code space, the
            // second as 1/2 + 1/4 + 1/8 + 1/8.
            if (br.read(1) == 0) {
                for (unsigned i = 0; i < 4; ++i) lengths[symbols[i]] = 2;
            } else {
                lengths[symbols[0]] = 1;
                lengths[symbols[1]] = 2;
                lengths[symbols[2]] = 3;
                lengths[symbols[3]] = 3;
            }
            break;
    }
    build_table(std::span(lengths.data(), alphabet_size), arena);
    return offset;
}

expected<std::uint32_t, DecodeError> read_complex(BitReader& br, unsigned skip,
                                                  unsigned alphabet_size,
                                                  std::vector<CodeEntry>& arena) {
    const auto offset = static_cast<std::uint32_t>(arena.size());

    // The code for code lengths: its lengths sum to 32 in 32nds, or it has a
    // single symbol.
    std::array<std::uint8_t, 18> code_lengths{};
    int space = 32;
    unsigned used = 0;
    // The first skip entries of the order are not in the stream and keep length zero.
    for (unsigned i = skip; i < code_lengths.size(); ++i) {
        br.ensure(4);
        const SmallCode c = code_length_length(br.peek(4));
        br.skip(c.bits);
        code_lengths[kCodeLengthOrder[i]] = c.length;
        if (c.length != 0) {
            space -= 32 >> c.length;
            ++used;
            if (space <= 0) break;
        }
    }
    // A lone symbol leaves space unfilled but is accepted, since build_table gives it a zero-bit
    // code. No symbols at all, or too many short codes, fail here.
    if (used != 1 && space != 0) return unexpected(DecodeError::BadPrefixCode);
    build_table(code_lengths, arena);

    // The symbols' code lengths, with repeats of the previous non-zero length
    // (16) and of zero (17); consecutive repeats of one kind extend each other.
    std::array<std::uint8_t, kMaxAlphabet> lengths{};
    // This pointer holds through the loop because arena does not change size until the table is
    // dropped.
    const CodeEntry* table = arena.data() + offset;
    space = 32768;
    unsigned symbol = 0;
    unsigned previous = 8;
    unsigned repeat = 0;
    unsigned repeat_length = 0;
    while (symbol < alphabet_size && space > 0) {
        br.ensure(kMaxCodeLength);
        const unsigned code = read_symbol(table, br);
        if (code < 16) {
            repeat = 0;
            lengths[symbol++] = static_cast<std::uint8_t>(code);
            if (code != 0) {
                previous = code;
                space -= 32768 >> code;
            }
            continue;
        }
        const unsigned extra = code == 16 ? 2 : 3;
        const unsigned length = code == 16 ? previous : 0;
        if (repeat_length != length) {
            repeat = 0;
            repeat_length = length;
        }
        const unsigned before = repeat;
        // A following repeat rescales the running total, and only the difference is new. With code
        // 16, extra bits 3 give 6 lengths; extra bits 1 next give (6 - 2) * 4 + 4 = 20, so 14 are
        // added.
        if (repeat > 0) repeat = (repeat - 2) << extra;
        repeat += br.read(extra) + 3;
        const unsigned added = repeat - before;
        // Checked before writing, so a run cannot pass the alphabet's end; it also bounds repeat
        // for the next shift.
        if (added > alphabet_size - symbol) return unexpected(DecodeError::BadPrefixCode);
        for (unsigned i = 0; i < added; ++i)
            lengths[symbol + i] = static_cast<std::uint8_t>(length);
        symbol += added;
        if (length != 0) space -= static_cast<int>(added * (32768u >> length));
    }
    // A lone symbol fails here, as one non-zero length uses at most half the space.
    if (space != 0) return unexpected(DecodeError::BadPrefixCode);
    // Drops the temporary table so that the final one starts at the offset returned.
    arena.resize(offset);
    build_table(std::span(lengths.data(), alphabet_size), arena);
    return offset;
}

}  // namespace

// Counts the lengths, sorts the symbols canonically, then assigns increasing codes and fills the
// table. Codes up to kRootBits long go into the root; longer ones go into second-level tables
// appended behind it.
void build_table(std::span<const std::uint8_t> lengths, std::vector<CodeEntry>& arena) {
    std::array<std::uint16_t, kMaxCodeLength + 1> count{};
    unsigned used = 0;
    std::uint16_t only = 0;
    unsigned max_length = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0) continue;
        ++count[lengths[s]];
        ++used;
        only = static_cast<std::uint16_t>(s);
        if (lengths[s] > max_length) max_length = lengths[s];
    }
    if (used <= 1) {
        build_single(only, arena);
        return;
    }

    // Symbols sorted by code length, then by value: canonical order.
    std::array<std::uint16_t, kMaxCodeLength + 2> start{};
    for (unsigned l = 1; l <= kMaxCodeLength; ++l) start[l + 1] = start[l] + count[l];
    std::array<std::uint16_t, kMaxAlphabet> sorted{};
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) sorted[start[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }

    const std::size_t base = arena.size();
    arena.resize(base + kRootSize, CodeEntry{0, 0});
    // Codes of each length not yet placed, the current one included; used to size second-level
    // tables.
    std::array<std::uint16_t, kMaxCodeLength + 1> left = count;
    unsigned code = 0;
    unsigned index = 0;
    std::size_t sub_base = 0;
    unsigned sub_bits = 0;
    unsigned current_root = kRootSize;
    // Shifting code on each step to a longer length continues the canonical numbering: after 0 of
    // length 1 comes 10 of length 2.
    for (unsigned length = 1; length <= max_length; ++length, code <<= 1) {
        for (unsigned k = 0; k < count[length]; ++k, ++code) {
            const std::uint16_t symbol = sorted[index++];
            // Codes are packed most significant bit first, so the table is
            // indexed by the reversed code.
            const unsigned reversed = reverse_bits(code, length);
            if (length <= kRootBits) {
                // The bits above a short code belong to later input, so each of their values needs
                // a copy: a 3-bit code fills 32 of the 256 entries.
                for (unsigned j = reversed; j < kRootSize; j += 1u << length) {
                    arena[base + j] = CodeEntry{symbol, static_cast<std::uint8_t>(length)};
                }
            } else {
                const unsigned root = reversed & (kRootSize - 1);
                // Canonical order keeps codes with the same first kRootBits bits together, so a
                // changed root means a new table. The initial kRootSize matches no root.
                if (root != current_root) {
                    // Size the second-level table to hold every code that
                    // shares this root prefix.
                    unsigned l = length;
                    int room = 1 << (l - kRootBits);
                    // Deepens the table until the remaining codes fill it. With one 9-bit and two
                    // 10-bit codes left, room goes 2 - 1 = 1, doubles to 2, and the table gets 4
                    // entries.
                    while (l < max_length) {
                        room -= left[l];
                        if (room <= 0) break;
                        ++l;
                        room <<= 1;
                    }
                    sub_bits = l - kRootBits;
                    sub_base = arena.size();
                    arena.resize(sub_base + (std::size_t{1} << sub_bits), CodeEntry{0, 0});
                    arena[base + root] = CodeEntry{static_cast<std::uint16_t>(sub_base - base),
                                                   static_cast<std::uint8_t>(kRootBits + sub_bits)};
                    current_root = root;
                }
                const unsigned step = 1u << (length - kRootBits);
                for (unsigned j = reversed >> kRootBits; j < (1u << sub_bits); j += step) {
                    arena[sub_base + j] =
                        CodeEntry{symbol, static_cast<std::uint8_t>(length - kRootBits)};
                }
            }
            --left[length];
        }
    }
}

expected<std::uint32_t, DecodeError> read_prefix_code(BitReader& br, unsigned alphabet_size,
                                                      std::vector<CodeEntry>& arena) {
    const unsigned kind = br.read(2);
    if (kind == 1) return read_simple(br, alphabet_size, arena);
    return read_complex(br, kind, alphabet_size, arena);
}

}  // namespace plenora::brotli::detail

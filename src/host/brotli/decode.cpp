// Stream and meta-block logic (RFC 7932 sections 4 to 10). The whole output
// stays in memory, so it doubles as the sliding window: a backward copy reads
// straight from what was written before.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "host/brotli/bit_reader.hpp"
#include "host/brotli/brotli.hpp"
#include "host/brotli/context.hpp"
#include "host/brotli/dictionary.hpp"
#include "host/brotli/prefix_code.hpp"

namespace plenora::brotli {

// The switch has no default label, so a compiler that warns about enums can point out a
// DecodeError added without a message. A value outside the list reaches the final return. The
// views point at string literals, so callers may keep them.
std::string_view to_string(DecodeError error) {
    switch (error) {
        case DecodeError::Truncated:
            return "the stream ends before its last meta-block";
        case DecodeError::Malformed:
            return "a header field has a value the format does not allow";
        case DecodeError::BadPrefixCode:
            return "a prefix code description is not a complete code";
        case DecodeError::BadContextMap:
            return "a context map runs past its end";
        case DecodeError::BadDistance:
            return "a backward distance is zero or negative";
        case DecodeError::BadDictionaryWord:
            return "a static dictionary reference is out of range";
        case DecodeError::BadPadding:
            return "fill bits before a byte boundary are not zero";
        case DecodeError::BlockOverrun:
            return "a command writes past the end of its meta-block";
        case DecodeError::TooLarge:
            return "the output would exceed the size limit";
        case DecodeError::TrailingData:
            return "bytes follow the last meta-block";
        case DecodeError::OutOfMemory:
            return "out of memory";
    }
    return "unknown error";
}

namespace {

using detail::BitReader;
using detail::CodeEntry;
using detail::ContextMode;
using detail::read_prefix_code;
using detail::read_symbol;

using Status = expected<void, DecodeError>;

// Room past the end of a meta-block for copies done in 16-byte chunks and for
// a transformed dictionary word written before its length is checked.
constexpr std::size_t kSlack = 64;
// A chunked copy can run up to 15 bytes past its end, and a dictionary word is written whole
// before its length is compared with the room left. If kSlack dropped below either bound they
// would write outside out_, so the build stops instead.
static_assert(kSlack >= 16 && kSlack >= detail::kMaxTransformedLength);

// A category with one block type never switches.
constexpr std::uint32_t kNeverSwitch = std::numeric_limits<std::uint32_t>::max();

// A code stands for a range: base plus the number held in the next `bits` bits of the stream.
// Insert code 6 has base 6 and one extra bit, so it means 6 or 7, and code 7 goes on from 8.
struct LengthCode {
    std::uint32_t base;
    std::uint8_t bits;
};

// Section 5.
constexpr std::array<LengthCode, 24> kInsertLengths = {{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};
constexpr std::array<LengthCode, 24> kCopyLengths = {{
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24},
}};
// Section 6.
constexpr std::array<LengthCode, 26> kBlockCounts = {{
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},     {25, 3},  {33, 3},
    {41, 3},    {49, 4},    {65, 4},    {81, 4},    {97, 4},     {113, 5}, {145, 5},
    {177, 5},   {209, 5},   {241, 6},   {305, 6},   {369, 7},    {497, 8}, {753, 9},
    {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24},
}};

// Joins the two length codes of one insert-and-copy symbol, so commands() needs a single lookup
// per command. The bases are the shortest lengths; the extra bits are added when the command is
// read, insert before copy.
struct InsertCopy {
    std::uint32_t insert_base;
    std::uint16_t copy_base;
    std::uint8_t insert_bits;
    std::uint8_t copy_bits;
    std::uint8_t reuses_distance;  // distance symbol 0 is implied
};

// Section 5's table of 64-code cells: first insert code, first copy code.
constexpr std::array<std::array<std::uint8_t, 2>, 11> kCells = {{
    {0, 0},
    {0, 8},
    {0, 0},
    {0, 8},
    {8, 0},
    {8, 8},
    {0, 16},
    {16, 0},
    {8, 16},
    {16, 8},
    {16, 16},
}};

// Built at compile time. The bits above the low six pick the cell, the next three the insert code,
// the last three the copy code. Symbol 202 is 3 * 64 + 8 + 2: cell 3 gives insert code 1 and copy
// code 8 + 2 = 10, so one literal and a copy of 14 to 17 bytes. Only symbols below 128 imply the
// last distance.
constexpr std::array<InsertCopy, 704> kInsertCopy = [] {
    std::array<InsertCopy, 704> table{};
    for (unsigned code = 0; code < table.size(); ++code) {
        const unsigned cell = code >> 6;
        const LengthCode insert = kInsertLengths[kCells[cell][0] + ((code >> 3) & 7)];
        const LengthCode copy = kCopyLengths[kCells[cell][1] + (code & 7)];
        table[code] = InsertCopy{insert.base, static_cast<std::uint16_t>(copy.base), insert.bits,
                                 copy.bits, static_cast<std::uint8_t>(cell < 2 ? 1 : 0)};
    }
    return table;
}();

// Section 4: distance symbols 0..15 refer to the ring of last distances.
constexpr std::array<std::uint8_t, 16> kRingBack = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
// Used together with kRingBack, which says how many places to step back from the most recent
// distance. With the starting ring the last distance is 4 and the one before it 11, so symbol 4
// gives 4 - 1 = 3 and symbol 11 gives 11 + 1 = 12.
constexpr std::array<std::int8_t, 16> kRingDelta = {0,  0, 0,  0, -1, 1, -2, 2,
                                                    -3, 3, -1, 1, -2, 2, -3, 3};

enum class Last { No, Yes };

// The current block of one category and the means to leave it. `left` counts the literals,
// commands or distances still to come in the block; once it is 0, switch_block() must run before
// the next one is read. The two codes are set only when there are at least two types.
struct Blocks {
    std::uint32_t types = 1;
    std::uint32_t type = 0;
    // Starts at 1 while type starts at 0, so a first switch with symbol 0 goes to type 1.
    std::uint32_t previous = 1;
    std::uint32_t left = kNeverSwitch;
    std::uint32_t type_code = 0;  // offsets into the arena
    std::uint32_t count_code = 0;
};

// Copies length bytes from distance bytes back; may write up to 15 bytes past
// the end, which the slack holds.
inline void copy_back(std::uint8_t* to, std::size_t distance, std::size_t length) {
    // The distance must be at least 1 and no more than the bytes already written, or this would
    // point before the buffer. commands() makes sure of both.
    const std::uint8_t* from = to - distance;
    if (distance >= 16) {
        // At 16 or more, source and target of one memcpy cannot overlap, which memcpy requires,
        // yet later chunks may still read what earlier ones wrote. A length of 20 writes 32 bytes;
        // the 12 extra are overwritten by later output or cut off by run().
        for (std::size_t i = 0; i < length; i += 16) std::memcpy(to + i, from + i, 16);
    } else if (distance == 1) {
        std::memset(to, from[0], length);
    } else {
        // Source and target may overlap, so bytes go one at a time, front to back. After "ab",
        // distance 2 and length 5 append "ababa", because the later reads see bytes this loop has
        // just written.
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// Decodes one stream and is then used up, since run() moves the output away. For a compressed
// meta-block, stream() calls reserve(), header() and commands() in that order: commands() writes
// without growing out_ and relies on the codes and maps header() left in the members. The window
// size, the distance ring and pos_ carry over between meta-blocks.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> input, std::size_t max_output)
        : br_(input), max_output_(max_output) {}

    expected<std::vector<std::uint8_t>, DecodeError> run() {
        const Status status = stream();
        if (!status) {
            // Whatever went wrong after the input ran out came from the zero
            // padding, not from the stream.
            return unexpected(br_.overrun() ? DecodeError::Truncated : status.error());
        }
        // Cuts off the slack, so the caller gets just the bytes decoded.
        out_.resize(pos_);
        return std::move(out_);
    }

private:
    Status stream();
    Status window_bits();
    Status metadata();
    Status reserve(std::size_t length);
    Status header();
    Status context_map(std::vector<std::uint8_t>& map, std::size_t size, unsigned trees);
    Status commands(std::size_t length);

    // NBLTYPES and NTREES share one variable-length code (section 9.2).
    std::uint32_t read_count() {
        if (br_.read(1) == 0) return 1;
        const unsigned n = br_.read(3);
        if (n == 0) return 2;
        // With n from 1 to 7 this covers 3 to 256: n = 1 gives 3 or 4, n = 7 gives 129 to 256. The
        // upper bound is what lets modes_ have 256 entries and a tree number fit in a byte.
        return (1u << n) + br_.read(n) + 1;
    }

    std::uint32_t read_block_count(const CodeEntry* code) {
        br_.ensure(detail::kMaxCodeLength);
        const LengthCode& c = kBlockCounts[read_symbol(code, br_)];
        return c.base + br_.read(c.bits);
    }

    // Section 6: 0 is the previous type, 1 the next one, 2.. a type by number.
    void switch_block(Blocks& b) {
        br_.ensure(detail::kMaxCodeLength);
        const std::uint32_t symbol = read_symbol(arena_.data() + b.type_code, br_);
        std::uint32_t type;
        if (symbol == 0) {
            type = b.previous;
        } else if (symbol == 1) {
            type = b.type + 1 == b.types ? 0 : b.type + 1;
        } else {
            // The type code is read with an alphabet of types + 2 symbols, so this is below types
            // and can index the maps and code lists directly.
            type = symbol - 2;
        }
        // Must come before type is replaced. As it runs on each switch, symbol 0 twice in a row
        // goes to the other type and back again.
        b.previous = b.type;
        b.type = type;
        b.left = read_block_count(arena_.data() + b.count_code);
    }

    BitReader br_;
    std::size_t max_output_;
    std::vector<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::size_t window_ = 0;
    // The last four distances, most recent at ring_[last_]; kept across
    // meta-blocks.
    std::array<std::uint32_t, 4> ring_ = {16, 15, 11, 4};
    // Index of the most recent distance. A new one goes to (last_ + 1) & 3, which holds the
    // oldest.
    unsigned last_ = 3;

    // The current meta-block's header.
    std::array<Blocks, 3> blocks_{};  // literal, insert-and-copy, distance
    std::array<ContextMode, 256> modes_{};
    std::vector<std::uint8_t> literal_map_;
    std::vector<std::uint8_t> distance_map_;
    // The decoding tables of the current meta-block, back to back. Adding a code can move the
    // storage, so codes are kept as offsets while header() reads them. The pointers in the lists
    // below hold only until the next header() refills the arena.
    std::vector<CodeEntry> arena_;
    std::vector<std::uint32_t> offsets_;
    std::vector<const CodeEntry*> literal_codes_;
    std::vector<const CodeEntry*> insert_codes_;
    std::vector<const CodeEntry*> distance_codes_;
    // Per literal block type: its one code when the context cannot matter.
    std::vector<const CodeEntry*> literal_fixed_;
    unsigned postfix_bits_ = 0;
    unsigned direct_ = 0;
};

// Section 9.1.
Status Decoder::window_bits() {
    // A first bit of 0 means 16. Otherwise a nonzero n gives 18 to 24, and n = 0 leads to a second
    // field, where m = 0 gives 17, m from 2 to 7 gives 10 to 15, and m = 1 is refused.
    unsigned bits = 16;
    if (br_.read(1) != 0) {
        const unsigned n = br_.read(3);
        if (n != 0) {
            bits = 17 + n;
        } else {
            const unsigned m = br_.read(3);
            if (m == 1) return unexpected(DecodeError::Malformed);
            bits = m == 0 ? 17 : 8 + m;
        }
    }
    // The farthest backward copy is 16 bytes short of the power of two: 16 bits give 65520.
    window_ = (std::size_t{1} << bits) - 16;
    return {};
}

Status Decoder::stream() {
    if (const Status s = window_bits(); !s) return s;
    for (;;) {
        // Every meta-block consumes bits, so this ends on any input.
        if (br_.overrun()) return unexpected(DecodeError::Truncated);
        const Last last = br_.read(1) != 0 ? Last::Yes : Last::No;
        // The second flag exists only after a set last flag, so the short-circuit matters: reading
        // it for other meta-blocks would shift all later fields by one bit.
        if (last == Last::Yes && br_.read(1) != 0) break;  // ISLASTEMPTY

        const unsigned nibbles_code = br_.read(2);
        if (nibbles_code == 3) {
            if (const Status s = metadata(); !s) return s;
            if (last == Last::Yes) break;
            continue;
        }
        const unsigned nibbles = nibbles_code + 4;
        std::size_t length = 0;
        for (unsigned i = 0; i < nibbles; ++i) {
            const std::size_t nibble = br_.read(4);
            // A zero top nibble means the length would have fitted in fewer nibbles, which the
            // format forbids. Four is the minimum, so there a zero top nibble is fine.
            if (i + 1 == nibbles && nibbles > 4 && nibble == 0) {
                return unexpected(DecodeError::Malformed);
            }
            length |= nibble << (4 * i);
        }
        // The stream holds the length minus one, low nibble first. Nibbles 1, 0, 0, 0 mean 2
        // bytes, and six nibbles reach 2^24. So a meta-block that gets this far has at least one
        // byte.
        length += 1;

        if (last == Last::No && br_.read(1) != 0) {  // ISUNCOMPRESSED
            if (const Status s = reserve(length); !s) return s;
            // Raw bytes start on a byte boundary, so align() has to come before take(), which
            // works in whole bytes.
            if (!br_.align()) return unexpected(DecodeError::BadPadding);
            if (!br_.unload()) return unexpected(DecodeError::Truncated);
            const std::uint8_t* bytes = br_.take(length);
            if (bytes == nullptr) return unexpected(DecodeError::Truncated);
            std::memcpy(out_.data() + pos_, bytes, length);
            pos_ += length;
            continue;
        }

        if (const Status s = reserve(length); !s) return s;
        if (const Status s = header(); !s) return s;
        if (const Status s = commands(length); !s) return s;
        if (last == Last::Yes) break;
    }
    // A break on the last meta-block skips the check at the top of the loop. Without this one, a
    // block completed from padding bits would pass as decoded.
    if (br_.overrun()) return unexpected(DecodeError::Truncated);
    if (!br_.align()) return unexpected(DecodeError::BadPadding);
    if (!br_.unload()) return unexpected(DecodeError::Truncated);
    if (!br_.at_end()) return unexpected(DecodeError::TrailingData);
    return {};
}

// An empty meta-block carrying metadata, which is skipped (section 9.2).
Status Decoder::metadata() {
    if (br_.read(1) != 0) return unexpected(DecodeError::Malformed);  // reserved
    const unsigned bytes = br_.read(2);
    std::size_t length = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const std::size_t byte = br_.read(8);
        if (i + 1 == bytes && bytes > 1 && byte == 0) return unexpected(DecodeError::Malformed);
        length |= byte << (8 * i);
    }
    // No length bytes means nothing to skip, so the one is added only when some were read: a
    // single byte of 0 stands for one byte of metadata.
    if (bytes > 0) length += 1;
    if (!br_.align()) return unexpected(DecodeError::BadPadding);
    if (!br_.unload()) return unexpected(DecodeError::Truncated);
    // Called only to step over the bytes. pos_ stays as it is, so metadata does not count in
    // backward distances.
    if (br_.take(length) == nullptr) return unexpected(DecodeError::Truncated);
    return {};
}

// Makes room for a meta-block of `length` bytes, refusing before any
// allocation if it would pass the caller's limit.
Status Decoder::reserve(std::size_t length) {
    // Each length passes this test before it is added, so pos_ stays within max_output_ and the
    // subtraction cannot wrap.
    if (length > max_output_ - pos_) return unexpected(DecodeError::TooLarge);
    const std::size_t need = pos_ + length + kSlack;
    if (need > out_.capacity()) {
        const std::size_t cap_limit = max_output_ > std::numeric_limits<std::size_t>::max() - kSlack
                                          ? std::numeric_limits<std::size_t>::max()
                                          : max_output_ + kSlack;
        const std::size_t doubled =
            out_.capacity() > cap_limit / 2 ? cap_limit : out_.capacity() * 2;
        // Doubling keeps reallocations few when a stream has many meta-blocks. With capacity 1000
        // and a need of 1200 it asks for 2000, or for the limit plus slack if that is smaller.
        out_.reserve(std::max(need, std::min(doubled, cap_limit)));
    }
    out_.resize(need);
    return {};
}

// The rest of a compressed meta-block's header (section 9.2).
Status Decoder::header() {
    arena_.clear();
    offsets_.clear();
    for (Blocks& b : blocks_) {
        // Block types start over in each meta-block: type 0, with no switching unless the header
        // sets it up.
        b = Blocks{};
        b.types = read_count();
        if (b.types < 2) continue;
        auto type_code = read_prefix_code(br_, b.types + 2, arena_);
        if (!type_code) return unexpected(type_code.error());
        auto count_code = read_prefix_code(br_, 26, arena_);
        if (!count_code) return unexpected(count_code.error());
        b.type_code = *type_code;
        b.count_code = *count_code;
        // Only a length is stored for the first block, as its type is 0 by rule. The pointer is
        // made for this one call, since the next code may move the arena.
        b.left = read_block_count(arena_.data() + b.count_code);
    }

    postfix_bits_ = br_.read(2);
    // At most 15 << 3 = 120.
    direct_ = br_.read(4) << postfix_bits_;
    const std::uint32_t literal_types = blocks_[0].types;
    for (std::uint32_t i = 0; i < literal_types; ++i) {
        modes_[i] = static_cast<ContextMode>(br_.read(2));
    }

    const std::uint32_t literal_trees = read_count();
    // Each literal block type has a row of 64 contexts. With a single tree the stream holds no
    // map, and the zeros send each context to tree 0.
    literal_map_.assign(std::size_t{64} * literal_types, 0);
    if (literal_trees >= 2) {
        if (const Status s = context_map(literal_map_, literal_map_.size(), literal_trees); !s) {
            return s;
        }
    }
    const std::uint32_t distance_trees = read_count();
    distance_map_.assign(std::size_t{4} * blocks_[2].types, 0);
    if (distance_trees >= 2) {
        if (const Status s = context_map(distance_map_, distance_map_.size(), distance_trees); !s) {
            return s;
        }
    }

    // 16 ring symbols, the direct distances, then 48 ranges for each postfix value: 64 symbols
    // when both parameters are 0, and up to 16 + 120 + 384 = 520.
    const unsigned distance_alphabet = 16 + direct_ + (48u << postfix_bits_);
    // Insert-and-copy codes have no context map; the block type alone picks the tree, so there is
    // one for each type.
    const std::uint32_t insert_trees = blocks_[1].types;
    struct Group {
        std::uint32_t count;
        unsigned alphabet;
    };
    // The stream stores the groups in this order. The start indexes given to resolve() below count
    // on offsets_ keeping it.
    for (const Group g : {Group{literal_trees, 256}, Group{insert_trees, 704},
                          Group{distance_trees, distance_alphabet}}) {
        for (std::uint32_t i = 0; i < g.count; ++i) {
            auto offset = read_prefix_code(br_, g.alphabet, arena_);
            if (!offset) return unexpected(offset.error());
            offsets_.push_back(*offset);
        }
    }

    // The arena is complete: its entries no longer move.
    const auto resolve = [&](std::vector<const CodeEntry*>& codes, std::size_t first,
                             std::size_t count) {
        codes.resize(count);
        for (std::size_t i = 0; i < count; ++i) codes[i] = arena_.data() + offsets_[first + i];
    };
    resolve(literal_codes_, 0, literal_trees);
    resolve(insert_codes_, literal_trees, insert_trees);
    resolve(distance_codes_, std::size_t{literal_trees} + insert_trees, distance_trees);

    literal_fixed_.assign(literal_types, nullptr);
    // If all 64 entries of a row agree, the preceding bytes cannot change the code, and commands()
    // may skip the context lookup. With one literal tree this holds for each type.
    for (std::uint32_t t = 0; t < literal_types; ++t) {
        const std::uint8_t* row = literal_map_.data() + std::size_t{64} * t;
        if (std::all_of(row, row + 64, [&](std::uint8_t v) { return v == row[0]; })) {
            literal_fixed_[t] = literal_codes_[row[0]];
        }
    }
    return {};
}

// Section 7.3.
Status Decoder::context_map(std::vector<std::uint8_t>& map, std::size_t size, unsigned trees) {
    // Shifts the meaning of the symbols: 0 is one zero entry, 1 to max_run_prefix are runs of
    // zeros, and higher ones are tree numbers from 1 up.
    unsigned max_run_prefix = 0;
    if (br_.read(1) != 0) max_run_prefix = br_.read(4) + 1;
    // The map's own code is needed only until the map is read, so the arena is cut back to this
    // size afterwards.
    const std::size_t mark = arena_.size();
    auto offset = read_prefix_code(br_, trees + max_run_prefix, arena_);
    if (!offset) return unexpected(offset.error());
    const CodeEntry* code = arena_.data() + *offset;

    for (std::size_t i = 0; i < size;) {
        br_.ensure(detail::kMaxCodeLength);
        const unsigned symbol = read_symbol(code, br_);
        if (symbol == 0) {
            map[i++] = 0;
        } else if (symbol <= max_run_prefix) {
            // Symbol k means 2^k to 2^(k+1) - 1 zeros: symbol 3 with extra bits of value 5 fills
            // 13 entries. A run longer than the rest of the map is refused before the fill writes
            // anything.
            const std::size_t run = (std::size_t{1} << symbol) + br_.read(symbol);
            if (run > size - i) return unexpected(DecodeError::BadContextMap);
            std::fill_n(map.begin() + static_cast<std::ptrdiff_t>(i), run, std::uint8_t{0});
            i += run;
        } else {
            map[i++] = static_cast<std::uint8_t>(symbol - max_run_prefix);
        }
    }
    arena_.resize(mark);

    if (br_.read(1) != 0) {  // inverse move-to-front
        // Each entry is a position in a list whose used value then moves to the front: entries 2,
        // 0, 2 become 2, 2, 1. Positions from the tree count upward are not touched, so the
        // results remain valid tree numbers.
        std::array<std::uint8_t, 256> mtf;
        for (unsigned i = 0; i < 256; ++i) mtf[i] = static_cast<std::uint8_t>(i);
        for (std::uint8_t& v : map) {
            unsigned index = v;
            const std::uint8_t value = mtf[index];
            v = value;
            for (; index > 0; --index) mtf[index] = mtf[index - 1];
            mtf[0] = value;
        }
    }
    return {};
}

// The commands of a compressed meta-block (sections 9.3 and 10).
Status Decoder::commands(std::size_t length) {
    // Can be held for the whole call, because reserve() has made the room and nothing here resizes
    // out_.
    std::uint8_t* const out = out_.data();
    std::size_t pos = pos_;
    std::size_t left = length;
    Blocks& literal = blocks_[0];
    Blocks& insert_copy = blocks_[1];
    Blocks& distance_blocks = blocks_[2];

    const CodeEntry* const* literal_codes = literal_codes_.data();
    const CodeEntry* insert_code = insert_codes_[0];
    const std::uint8_t* literal_row = literal_map_.data();
    const std::uint8_t* context = detail::kContextTables[static_cast<unsigned>(modes_[0])].data();
    const CodeEntry* literal_fixed = literal_fixed_[0];
    const std::span<const std::uint8_t> dictionary = detail::dictionary();

    for (;;) {
        if (br_.overrun()) return unexpected(DecodeError::Truncated);
        if (insert_copy.left == 0) {
            switch_block(insert_copy);
            insert_code = insert_codes_[insert_copy.type];
        }
        --insert_copy.left;
        br_.ensure(detail::kMaxCodeLength);
        const InsertCopy& ic = kInsertCopy[read_symbol(insert_code, br_)];
        // Each of the two lengths has at most 24 extra bits, so one call covers both peeks.
        br_.ensure(48);
        std::size_t inserts = ic.insert_base + br_.peek(ic.insert_bits);
        br_.skip(ic.insert_bits);
        const std::size_t copy = ic.copy_base + br_.peek(ic.copy_bits);
        br_.skip(ic.copy_bits);

        if (inserts > left) return unexpected(DecodeError::BlockOverrun);
        left -= inserts;
        while (inserts > 0) {
            if (literal.left == 0) {
                switch_block(literal);
                literal_row = literal_map_.data() + std::size_t{64} * literal.type;
                context =
                    detail::kContextTables[static_cast<unsigned>(modes_[literal.type])].data();
                literal_fixed = literal_fixed_[literal.type];
            }
            // A literal block may end inside an insert. With 10 literals to go and 4 left in the
            // block, this takes 4, and the next round switches the block before going on.
            const std::size_t run = std::min<std::size_t>(inserts, literal.left);
            literal.left -= static_cast<std::uint32_t>(run);
            inserts -= run;
            if (literal_fixed != nullptr) {
                for (std::size_t i = 0; i < run; ++i) {
                    br_.ensure(detail::kMaxCodeLength);
                    out[pos++] = static_cast<std::uint8_t>(read_symbol(literal_fixed, br_));
                }
            } else {
                // Section 7.1: the context is the last two bytes of output.
                unsigned p1 = pos > 0 ? out[pos - 1] : 0;
                // Bytes before the start of the output count as 0.
                unsigned p2 = pos > 1 ? out[pos - 2] : 0;
                for (std::size_t i = 0; i < run; ++i) {
                    br_.ensure(detail::kMaxCodeLength);
                    // The last byte indexes the first half of the table and the byte before it the
                    // second. The two results are ORed into a column of the row, and the entry
                    // there names the tree.
                    const CodeEntry* code =
                        literal_codes[literal_row[context[p1] | context[256 + p2]]];
                    p2 = p1;
                    p1 = read_symbol(code, br_);
                    out[pos++] = static_cast<std::uint8_t>(p1);
                }
            }
        }
        if (left == 0) break;  // the copy length of the last command is unused

        std::size_t distance;
        bool remember = false;
        // An implied distance reads no symbol, so it takes nothing from the distance block's
        // count.
        if (ic.reuses_distance != 0) {
            distance = ring_[last_];
        } else {
            if (distance_blocks.left == 0) switch_block(distance_blocks);
            --distance_blocks.left;
            // Copies are at least 2 bytes long, so 2, 3 and 4 give contexts 0 to 2, and longer
            // ones share 3.
            const unsigned context_id = copy > 4 ? 3 : static_cast<unsigned>(copy - 2);
            const CodeEntry* code =
                distance_codes_[distance_map_[std::size_t{4} * distance_blocks.type + context_id]];
            br_.ensure(detail::kMaxCodeLength);
            const unsigned symbol = read_symbol(code, br_);
            if (symbol < 16) {
                // Signed, because a delta can push a short distance to zero or below: 2 with delta
                // -3 gives -1.
                const std::int64_t d =
                    std::int64_t{ring_[(last_ - kRingBack[symbol]) & 3]} + kRingDelta[symbol];
                if (d <= 0) return unexpected(DecodeError::BadDistance);
                distance = static_cast<std::size_t>(d);
                remember = symbol != 0;
            } else if (symbol < 16 + direct_) {
                distance = symbol - 15;
                remember = true;
            } else {
                const unsigned d = symbol - direct_ - 16;
                const unsigned extra_bits = 1 + (d >> (postfix_bits_ + 1));
                const unsigned high = d >> postfix_bits_;
                const unsigned low = d & ((1u << postfix_bits_) - 1);
                // With both parameters 0, symbol 16 has one extra bit and offset 0, giving
                // distances 1 and 2; symbol 17 gives 3 and 4; symbol 18 has two extra bits and
                // offset 4, giving 5 to 8.
                const std::size_t offset = ((std::size_t{2} + (high & 1)) << extra_bits) - 4;
                const std::size_t extra = br_.read(extra_bits);
                distance = ((offset + extra) << postfix_bits_) + low + direct_ + 1;
                remember = true;
            }
        }

        // pos counts from the start of the stream, so copies can reach into earlier meta-blocks.
        // Early on the limit is short: at pos 10, distance 11 already means dictionary word_id 0.
        const std::size_t max_distance = std::min(window_, pos);
        if (distance > max_distance) {
            // Section 8: beyond the window lies the static dictionary.
            if (copy < detail::kMinWordLength || copy > detail::kMaxWordLength) {
                return unexpected(DecodeError::BadDictionaryWord);
            }
            const std::size_t word_id = distance - max_distance - 1;
            const unsigned bits = detail::kWordBits[copy];
            // The low bits pick the word and the rest the transform. With bits = 10, word_id 2053
            // is word 5 with transform 2.
            const std::size_t index = word_id & ((std::size_t{1} << bits) - 1);
            const std::size_t transform = word_id >> bits;
            if (transform >= detail::kTransformCount) {
                return unexpected(DecodeError::BadDictionaryWord);
            }
            const auto word = dictionary.subspan(detail::kWordOffsets[copy] + index * copy, copy);
            const std::size_t written =
                detail::transform_word(out + pos, word, static_cast<unsigned>(transform));
            if (written > left) return unexpected(DecodeError::BlockOverrun);
            // Dictionary references do not enter the ring, even when remember is set.
            pos += written;
            left -= written;
        } else {
            if (copy > left) return unexpected(DecodeError::BlockOverrun);
            if (remember) {
                last_ = (last_ + 1) & 3;
                ring_[last_] = static_cast<std::uint32_t>(distance);
            }
            copy_back(out + pos, distance, copy);
            pos += copy;
            left -= copy;
        }
        if (left == 0) break;
    }
    // Stored only on success; by now it has grown by exactly `length`.
    pos_ = pos;
    return {};
}

}  // namespace

// max_output bounds the decoded size, not the memory used on the way, which also includes the
// slack and the tables. The result owns its bytes, so the input need not outlive the call.
expected<std::vector<std::uint8_t>, DecodeError> decode(std::span<const std::uint8_t> input,
                                                        std::size_t max_output) {
    // No exception leaves the library: a failed allocation is an error value.
    try {
        return Decoder(input, max_output).run();
    } catch (const std::bad_alloc&) {
        return unexpected(DecodeError::OutOfMemory);
    }
}

}  // namespace plenora::brotli

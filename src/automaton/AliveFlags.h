// Reading an automaton's alive flags (one byte a tile, 0 or 1) eight tiles at a time, for
// passes that want the live tiles of a world where most are dead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel {

// The flags of tiles first..first+7 as the bits of one byte, tile first + j in bit j; tiles
// past the end count as dead. Flags are 0 or 1.
inline uint8_t packedFlags(const std::vector<uint8_t>& alive, std::size_t first) {
    const std::size_t count = std::min<std::size_t>(8, alive.size() - first);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word = 0;
    // A whole word is one load; only the world's last few tiles are copied a byte at a time.
    if (count == 8) {
        std::memcpy(&word, alive.data() + first, 8);
    } else {
        std::memcpy(&word, alive.data() + first, count);
    }
    // Flag j is bit 8j; the product moves it to bit 56 + j, and no two partial products
    // meet on one bit, so nothing carries.
    return static_cast<uint8_t>((word * 0x0102040810204080ULL) >> 56);
#else
    uint8_t packed = 0;
    for (std::size_t j = 0; j < count; ++j) {
        packed = static_cast<uint8_t>(packed | alive[first + j] << j);
    }
    return packed;
#endif
}

// Calls visit(tile) for every live tile of [begin, end), ascending, skipping eight dead tiles
// at a time; begin is a multiple of 8.
template <typename Visit>
void forEachLiveTile(const std::vector<uint8_t>& alive, std::size_t begin, std::size_t end,
                     Visit visit) {
    for (std::size_t first = begin; first < end; first += 8) {
        uint32_t bits = packedFlags(alive, first);
        while (bits != 0) {
            visit(first + static_cast<std::size_t>(__builtin_ctz(bits)));
            bits &= bits - 1;
        }
    }
}

}  // namespace quorvel

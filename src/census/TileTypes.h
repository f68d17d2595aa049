// A tile's neighbourhood as a congruence sees it: the tiles it counts and the tiles that count
// it, each as a placement relative to the tile, with the weights both ways. Where every tile of
// a cluster has a place of its own, an object's tiles, their placements, their phases and
// their neighbourhoods fix its ring and every count that touches it, so objects can be told
// apart and looked up by their own few tiles instead of their whole cluster. The quorvel patch
// puts several tiles at one place; there a relative placement does not name one tile, and its
// clusters are told apart by their whole cluster instead.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automaton/Seeding.h"
#include "automaton/StepGraph.h"
#include "geometry/Lattice.h"

namespace quorvel {

struct NeighbourEntry {
    // The neighbour's placement relative to the tile, packed by packPlacement.
    uint64_t packed = 0;
    // The weight with which the tile counts the neighbour, 0 when it does not.
    uint8_t counted = 0;
    // The weight with which the neighbour counts the tile, 0 when it does not.
    uint8_t counting = 0;
};

inline bool operator==(const NeighbourEntry& a, const NeighbourEntry& b) {
    return a.packed == b.packed && a.counted == b.counted && a.counting == b.counting;
}

// A placement in one word: its orientation, then its four shift coordinates, each offset into
// 13 bits, so that the words' order is a fixed order of placements. False when a coordinate
// lies outside [-4096, 4096).
bool packPlacement(const Placement& p, uint64_t& packed);
Placement unpackPlacement(uint64_t packed);

// The neighbourhood of `tile` on `graph` into `entries`, ordered by placement. Throws
// std::logic_error when a neighbour lies too far away to be packed, which no tile that shares
// a face or a vertex with it does.
void neighbourhoodOf(const StepGraph& graph, const std::vector<Placement>& placements, int32_t tile,
                     std::vector<NeighbourEntry>& entries);
uint64_t hashOfNeighbourhood(const NeighbourEntry* entries, std::size_t count);

// Whether no two tiles of the world share a placement: then every cluster has a place for each
// of its tiles.
bool placementsDistinct(const std::vector<Placement>& placements);
// Whether the object's tiles and every tile they count or that counts them lie at distinct
// places.
bool clusterPlacementsDistinct(const StepGraph& graph, const std::vector<Placement>& placements,
                               const std::vector<int32_t>& tiles);

// An object's tiles as its form and its shape are made from them, in the object's order: each
// tile's phase flags (flagWords words a tile, bit k of word k / 64 for phase k) and the hash of
// its neighbourhood.
struct TypedObjectTiles {
    std::size_t flagWords = 1;
    std::vector<uint64_t> flags;
    std::vector<uint64_t> hashes;
};

// Neighbourhoods by their hashes, for the whole process. A canonical form names each tile's
// neighbourhood by its hash, which names one only while no two neighbourhoods share it: each
// one is noted here before a form names it, so that a second one with the same hash is refused
// instead of taking the first one's codes, and so that a form can be read back with its ring.
// Throws std::logic_error "Two tile neighbourhoods share the hash H" for such a second one.
// Safe from several threads.
void noteNeighbourhood(uint64_t hash, const NeighbourEntry* entries, std::size_t count);
// The neighbourhood noted with this hash; throws std::logic_error when none was.
std::vector<NeighbourEntry> notedNeighbourhood(uint64_t hash);

// The phases a word of phase flags lives at, without a library call on machines the build
// does not assume have popcnt.
inline int32_t livePhaseCount(uint64_t flags) {
    flags -= (flags >> 1) & 0x5555555555555555ULL;
    flags = (flags & 0x3333333333333333ULL) + ((flags >> 2) & 0x3333333333333333ULL);
    flags = (flags + (flags >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int32_t>((flags * 0x0101010101010101ULL) >> 56);
}

// What a congruence and a cyclic shift of the phases keep of object tile i: its
// neighbourhood's hash and how many phases it lives at. An object's references are its tiles
// of least value.
inline uint64_t referenceValue(const TypedObjectTiles& typed, std::size_t i) {
    int32_t live = 0;
    for (std::size_t w = 0; w < typed.flagWords; ++w) {
        live += livePhaseCount(typed.flags[i * typed.flagWords + w]);
    }
    return splitMix64Output(typed.hashes[i] ^ static_cast<uint64_t>(live) * 0xD6E8FEB86659FD93ULL);
}

// Each tile's neighbourhood on each graph asked about, made when first asked for, numbered by
// content (two tiles have one number exactly when their neighbourhoods are equal, on whichever
// graphs) and noted (noteNeighbourhood). The graphs must outlive it. Memory: 4 bytes a tile of the
// world for each graph, and each distinct neighbourhood once.
class TileTypes {
  public:
    explicit TileTypes(const std::vector<Placement>& placements) : placements_(placements) {}

    int32_t typeOf(const StepGraph& graph, int32_t tile);
    // Each tile's type on the graph, -1 where not made yet (typeOf makes it).
    std::vector<int32_t>& typesOn(const StepGraph& graph);
    uint64_t hash(int32_t type) const { return hashes_[static_cast<std::size_t>(type)]; }
    const NeighbourEntry* entries(int32_t type) const {
        return entries_.data() + start_[static_cast<std::size_t>(type)];
    }
    std::size_t entryCount(int32_t type) const {
        return start_[static_cast<std::size_t>(type) + 1] - start_[static_cast<std::size_t>(type)];
    }

  private:
    const std::vector<Placement>& placements_;
    // Per graph (its counted tiles' table identifies it), each tile's type or -1; a deque, so
    // that a graph's table stays where it is when another's is added.
    std::deque<std::pair<const Neighbourhood*, std::vector<int32_t>>> typeOfTile_;
    std::vector<uint64_t> hashes_;
    // Type k's entries are entries_[start_[k], start_[k + 1]).
    std::vector<uint32_t> start_{0};
    std::vector<NeighbourEntry> entries_;
    std::unordered_map<uint64_t, int32_t> typeOfHash_;
    std::vector<NeighbourEntry> buffer_;
};

}  // namespace quorvel

/*
 * Turns each tile's surroundings into a comparable, hashable value and numbers tiles by it. A
 * placement packs into one word, and a tile's neighbourhood is the list of its neighbours' packed
 * relative placements with weights both ways, sorted by that word. Neighbourhoods are hashed, and
 * every new one is noted in a single mutex-guarded table for the whole process, so that a hash
 * keeps naming one content. TileTypes computes a tile's number on first request and caches it per
 * graph. The two distinctness checks say whether a relative placement can stand for a single tile.
 */
#include "census/TileTypes.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>

#include "automaton/Seeding.h"

namespace quorvel {

namespace {

// Each coordinate is offset by 4096 into [0, 8192), which fits the 13 bits; the mask reads one
// coordinate field back.
constexpr int32_t kCoordinateBound = 1 << 12;
constexpr int kCoordinateBits = 13;
constexpr uint64_t kCoordinateMask = (uint64_t{1} << kCoordinateBits) - 1;

// Lexicographic order on every field, used only to sort so that tiles with equal placements land
// next to each other.
auto placementKey(const Placement& p) {
    return std::make_tuple(p.turn, p.mirror, p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3);
}

}  // namespace

// Orientation goes in the top bits, then c0 to c3 at 13 bits each (52 bits), so comparing words
// orders placements by orientation first. For example, c = -1 is stored as 4095. On failure
// `packed` is left untouched.
bool packPlacement(const Placement& p, uint64_t& packed) {
    uint64_t word = static_cast<uint64_t>(orientationOf(p));
    for (const int32_t c : {p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3}) {
        if (c < -kCoordinateBound || c >= kCoordinateBound) {
            return false;
        }
        word = word << kCoordinateBits | static_cast<uint64_t>(c + kCoordinateBound);
    }
    packed = word;
    return true;
}

// Fields come off the low end in reverse, c3 first; what remains is the orientation, read as the
// turn plus 12 when mirrored.
Placement unpackPlacement(uint64_t packed) {
    int32_t c[4];
    for (int i = 3; i >= 0; --i) {
        c[i] = static_cast<int32_t>(packed & kCoordinateMask) - kCoordinateBound;
        packed >>= kCoordinateBits;
    }
    Placement p;
    p.turn = static_cast<uint8_t>(packed % 12);
    p.mirror = packed >= 12;
    p.shift = {c[0], c[1], c[2], c[3]};
    return p;
}

// Every neighbour is expressed in the frame of this tile's own placement. Two tiles whose
// surroundings are congruent under that frame therefore get equal entry lists, whatever their tile
// numbers.
void neighbourhoodOf(const StepGraph& graph, const std::vector<Placement>& placements, int32_t tile,
                     std::vector<NeighbourEntry>& entries) {
    const auto t = static_cast<std::size_t>(tile);
    const Neighbourhood& counted = *graph.counted;
    const Neighbourhood& dependants = *graph.dependants;
    const PlacementFrame frame(placements[t]);
    entries.clear();
    // A neighbour whose relative shift cannot be packed aborts the whole neighbourhood with an
    // exception rather than being dropped.
    const auto add = [&](int32_t other, uint8_t countedWeight, uint8_t countingWeight) {
        NeighbourEntry entry;
        if (!packPlacement(frame.relative(placements[static_cast<std::size_t>(other)]),
                           entry.packed)) {
            throw std::logic_error("Tile " + std::to_string(other) + " lies too far from tile " +
                                   std::to_string(tile) + " to be its neighbour");
        }
        entry.counted = countedWeight;
        entry.counting = countingWeight;
        entries.push_back(entry);
    };
    // Both lists ascend by tile: merged, each neighbour once with both weights.
    uint32_t a = counted.start[t];
    const uint32_t aEnd = counted.start[t + 1];
    uint32_t b = dependants.start[t];
    const uint32_t bEnd = dependants.start[t + 1];
    while (a < aEnd || b < bEnd) {
        if (b == bEnd || (a < aEnd && counted.tiles[a] < dependants.tiles[b])) {
            add(counted.tiles[a], counted.weights[a], 0);
            ++a;
        } else if (a == aEnd || dependants.tiles[b] < counted.tiles[a]) {
            add(dependants.tiles[b], 0, dependants.weights[b]);
            ++b;
        } else {
            add(counted.tiles[a], counted.weights[a], dependants.weights[b]);
            ++a;
            ++b;
        }
    }
    // After the merge the entries are in tile-number order; sorting by the packed placement makes
    // the order depend only on geometry, so equal neighbourhoods give equal sequences and hashes.
    std::sort(entries.begin(), entries.end(),
              [](const NeighbourEntry& x, const NeighbourEntry& y) { return x.packed < y.packed; });
}

// Seeded by the entry count, so lists differing only in length diverge from the start. Each packed
// word is mixed in, and both weights are added as a 16-bit value (counted high, counting low).
uint64_t hashOfNeighbourhood(const NeighbourEntry* entries, std::size_t count) {
    uint64_t hash = splitMix64Output(count + 0x9E3779B97F4A7C15ULL);
    for (std::size_t i = 0; i < count; ++i) {
        hash = splitMix64Output(hash ^ entries[i].packed) +
               (uint64_t{entries[i].counted} << 8 | entries[i].counting);
    }
    return splitMix64Output(hash);
}

namespace {

// A function-local static, so it is created on first use; every access below holds its mutex.
struct NotedNeighbourhoods {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::vector<NeighbourEntry>> byHash;
};

NotedNeighbourhoods& notedNeighbourhoods() {
    static NotedNeighbourhoods noted;
    return noted;
}

}  // namespace

void noteNeighbourhood(uint64_t hash, const NeighbourEntry* entries, std::size_t count) {
    NotedNeighbourhoods& noted = notedNeighbourhoods();
    const std::lock_guard<std::mutex> lock(noted.mutex);
    // try_emplace copies the entries only for a new hash; for a known one the stored copy is
    // compared, and only a different content throws.
    const auto [found, added] = noted.byHash.try_emplace(hash, entries, entries + count);
    if (!added && (found->second.size() != count ||
                   !std::equal(found->second.begin(), found->second.end(), entries))) {
        throw std::logic_error("Two tile neighbourhoods share the hash " + std::to_string(hash));
    }
}

std::vector<NeighbourEntry> notedNeighbourhood(uint64_t hash) {
    NotedNeighbourhoods& noted = notedNeighbourhoods();
    const std::lock_guard<std::mutex> lock(noted.mutex);
    const auto found = noted.byHash.find(hash);
    if (found == noted.byHash.end()) {
        throw std::logic_error("No tile neighbourhood has the hash " + std::to_string(hash));
    }
    return found->second;
}

// Sorting by hash makes equal placements adjacent within runs of equal hash, so only pairs inside
// a run are compared in full. With zero or one placement the result is true.
bool placementsDistinct(const std::vector<Placement>& placements) {
    // Sorted by a hash, so that only tiles with equal hashes are compared in full.
    std::vector<std::pair<uint64_t, int32_t>> hashed(placements.size());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        uint64_t hash = splitMix64Output(static_cast<uint64_t>(orientationOf(p)));
        for (const int32_t c : {p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3}) {
            hash = splitMix64Output(hash ^ static_cast<uint32_t>(c));
        }
        hashed[i] = {hash, static_cast<int32_t>(i)};
    }
    std::sort(hashed.begin(), hashed.end());
    for (std::size_t i = 0; i + 1 < hashed.size(); ++i) {
        for (std::size_t j = i + 1; j < hashed.size() && hashed[j].first == hashed[i].first; ++j) {
            if (placements[static_cast<std::size_t>(hashed[i].second)] ==
                placements[static_cast<std::size_t>(hashed[j].second)]) {
                return false;
            }
        }
    }
    return true;
}

// The tile list is deduplicated by tile number first, so a tile reached from several of the
// object's tiles is not mistaken for two tiles at one place.
bool clusterPlacementsDistinct(const StepGraph& graph, const std::vector<Placement>& placements,
                               const std::vector<int32_t>& tiles) {
    std::vector<int32_t> all(tiles);
    for (const Neighbourhood* list : {graph.counted.get(), graph.dependants.get()}) {
        for (const int32_t tile : tiles) {
            const auto t = static_cast<std::size_t>(tile);
            all.insert(all.end(), list->tiles.begin() + list->start[t],
                       list->tiles.begin() + list->start[t + 1]);
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // Sorting by the full key makes any two equal placements adjacent, so one pass over neighbours
    // finds them.
    std::sort(all.begin(), all.end(), [&placements](int32_t a, int32_t b) {
        return placementKey(placements[static_cast<std::size_t>(a)]) <
               placementKey(placements[static_cast<std::size_t>(b)]);
    });
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (placements[static_cast<std::size_t>(all[i])] ==
            placements[static_cast<std::size_t>(all[i + 1])]) {
            return false;
        }
    }
    return true;
}

// Graphs are told apart by the address of their counted table, found by a linear scan. A new graph
// gets one entry per world tile, all -1.
std::vector<int32_t>& TileTypes::typesOn(const StepGraph& graph) {
    const Neighbourhood* key = graph.counted.get();
    for (auto& [graphKey, list] : typeOfTile_) {
        if (graphKey == key) {
            return list;
        }
    }
    typeOfTile_.emplace_back(key, std::vector<int32_t>(graph.tileCount(), -1));
    return typeOfTile_.back().second;
}

// A cached number is returned at once. Otherwise the neighbourhood is built and hashed; an unseen
// hash takes the next number, hashes_.size(), and a seen one is accepted only if its stored
// entries match exactly.
int32_t TileTypes::typeOf(const StepGraph& graph, int32_t tile) {
    int32_t& type = typesOn(graph)[static_cast<std::size_t>(tile)];
    if (type >= 0) {
        return type;
    }
    neighbourhoodOf(graph, placements_, tile, buffer_);
    const uint64_t hash = hashOfNeighbourhood(buffer_.data(), buffer_.size());
    const auto [found, added] = typeOfHash_.try_emplace(hash, static_cast<int32_t>(hashes_.size()));
    if (!added) {
        const int32_t known = found->second;
        if (entryCount(known) != buffer_.size() ||
            !std::equal(buffer_.begin(), buffer_.end(), entries(known))) {
            throw std::logic_error("Two tile neighbourhoods share the hash " +
                                   std::to_string(hash));
        }
        type = known;
        return type;
    }
    // A new type is noted process-wide before its entries are appended here. start_ gains the new
    // end offset, so type k owns entries_[start_[k], start_[k + 1]).
    noteNeighbourhood(hash, buffer_.data(), buffer_.size());
    hashes_.push_back(hash);
    entries_.insert(entries_.end(), buffer_.begin(), buffer_.end());
    start_.push_back(static_cast<uint32_t>(entries_.size()));
    type = found->second;
    return type;
}

}  // namespace quorvel

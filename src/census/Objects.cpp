#include "census/Objects.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "automaton/Seeding.h"

namespace quorvel {

const char* objectKindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Still:
            return "still";
        case ObjectKind::Oscillator:
            return "oscillator";
        case ObjectKind::Constellation:
            break;
    }
    return "constellation";
}

bool nextAlive(const Rule& rule, bool alive, int32_t sum) {
    const SumSets sets = sumSetsOf(rule);
    return ((alive ? sets.survive : sets.birth) >> sum & 1) != 0;
}

namespace {

using TileSet = std::vector<int32_t>;

// Union-find over the scratch's `parent`, resized by the caller.
int32_t rootOf(std::vector<int32_t>& parent, int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        int32_t& up = parent[static_cast<std::size_t>(i)];
        up = parent[static_cast<std::size_t>(up)];
        i = up;
    }
    return i;
}

void join(std::vector<int32_t>& parent, int32_t a, int32_t b) {
    a = rootOf(parent, a);
    b = rootOf(parent, b);
    if (a != b) {
        // The smaller index stays the root, so a group's root is its first tile.
        parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
}

// `marks` is 0 for every tile and left so; it marks the object's tiles and the ring found.
// The ring is gathered in `found`, a buffer that only grows, and copied out at its size.
void gatherRing(const StepGraph& graph, const TileSet& tiles, std::vector<uint8_t>& marks,
                TileSet& found, TileSet& ring) {
    const Neighbourhood& dependants = *graph.dependants;
    for (const int32_t tile : tiles) {
        marks[static_cast<std::size_t>(tile)] = 1;
    }
    // Each ring tile once, kept without a branch on whether it was met before.
    std::size_t count = 0;
    for (const int32_t tile : tiles) {
        const uint32_t begin = dependants.start[static_cast<std::size_t>(tile)];
        const uint32_t end = dependants.start[static_cast<std::size_t>(tile) + 1];
        if (found.size() < count + (end - begin)) {
            found.resize(2 * (count + (end - begin)));
        }
        for (uint32_t e = begin; e < end; ++e) {
            const int32_t w = dependants.tiles[e];
            uint8_t& mark = marks[static_cast<std::size_t>(w)];
            found[count] = w;
            count += mark ^ 1;
            mark = 1;
        }
    }
    for (const int32_t tile : tiles) {
        marks[static_cast<std::size_t>(tile)] = 0;
    }
    const auto last = found.begin() + static_cast<std::ptrdiff_t>(count);
    for (auto at = found.begin(); at != last; ++at) {
        marks[static_cast<std::size_t>(*at)] = 0;
    }
    std::sort(found.begin(), last);
    ring.assign(found.begin(), last);
}

// Which phases each live tile lives at: `words` 64-bit words a tile, bit k for phase k.
struct PhaseBits {
    int32_t period = 1;
    std::size_t words = 1;
    const std::vector<uint64_t>* bits = nullptr;

    bool at(std::size_t tile, int32_t k) const {
        return ((*bits)[tile * words + static_cast<std::size_t>(k) / 64] >> (k % 64) & 1) != 0;
    }
    // The smallest p dividing the period with the tile's flags repeating every p phases.
    int32_t tilePeriod(std::size_t tile) const {
        if (words == 1) {
            // One word: a repeat every p phases is a rotation by p that leaves the flags.
            const uint64_t flags = (*bits)[tile];
            const auto width = static_cast<uint32_t>(period);
            const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
            for (int32_t p = 1; p < period; ++p) {
                const auto shift = static_cast<uint32_t>(p);
                if (period % p == 0 &&
                    ((flags >> shift | flags << (width - shift)) & mask) == flags) {
                    return p;
                }
            }
            return period;
        }
        for (int32_t p = 1; p < period; ++p) {
            if (period % p != 0) {
                continue;
            }
            bool repeats = true;
            for (int32_t k = p; k < period && repeats; ++k) {
                repeats = at(tile, k) == at(tile, k - p);
            }
            if (repeats) {
                return p;
            }
        }
        return period;
    }
};

int32_t greatestCommonDivisor(int32_t a, int32_t b) {
    while (b != 0) {
        a = std::exchange(b, a % b);
    }
    return a;
}

// The object of the ash tiles `indices` (ascending), with its ring, own period and phases,
// into `object`, whose buffers are reused.
void objectOf(const StepGraph& graph, const PhaseBits& phaseBits, const TileSet& ash,
              const int32_t* indices, std::size_t count, ObjectKind kindWhenWhole, bool withRing,
              ObjectScratch& scratch, CensusObject& object) {
    object.tiles.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        object.tiles[i] = ash[static_cast<std::size_t>(indices[i])];
    }
    if (withRing) {
        ringOf(graph, object.tiles, scratch, object.ring);
    } else {
        object.ring.clear();
    }
    int32_t period = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t own = phaseBits.tilePeriod(static_cast<std::size_t>(indices[i]));
        period = period / greatestCommonDivisor(period, own) * own;
    }
    object.period = period;
    object.phases.resize(static_cast<std::size_t>(period));
    for (int32_t k = 0; k < period; ++k) {
        TileSet& phase = object.phases[static_cast<std::size_t>(k)];
        phase.clear();
        for (std::size_t i = 0; i < count; ++i) {
            if (phaseBits.at(static_cast<std::size_t>(indices[i]), k)) {
                phase.push_back(object.tiles[i]);
            }
        }
    }
    object.kind = kindWhenWhole == ObjectKind::Constellation ? ObjectKind::Constellation
                  : object.period == 1                       ? ObjectKind::Still
                                                             : ObjectKind::Oscillator;
}

// Numbers the groups of `parent` 0, 1, ... in the order of their first member and lists the
// members of each, ascending: group g's are members[start[g], start[g + 1]).
void listGroups(std::vector<int32_t>& parent, std::vector<int32_t>& numberOfRoot,
                std::vector<int32_t>& groupOf, std::vector<int32_t>& start,
                std::vector<int32_t>& members) {
    const std::size_t size = parent.size();
    numberOfRoot.assign(size, -1);
    groupOf.resize(size);
    start.assign(1, 0);
    for (std::size_t i = 0; i < size; ++i) {
        int32_t& number =
            numberOfRoot[static_cast<std::size_t>(rootOf(parent, static_cast<int32_t>(i)))];
        if (number < 0) {
            number = static_cast<int32_t>(start.size() - 1);
            start.push_back(0);
        }
        groupOf[i] = number;
        ++start[static_cast<std::size_t>(number) + 1];
    }
    for (std::size_t g = 1; g < start.size(); ++g) {
        start[g] += start[g - 1];
    }
    members.resize(size);
    std::vector<int32_t>& fill = numberOfRoot;
    fill.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < size; ++i) {
        members[static_cast<std::size_t>(fill[static_cast<std::size_t>(groupOf[i])]++)] =
            static_cast<int32_t>(i);
    }
}

}  // namespace

void ringOf(const StepGraph& graph, const std::vector<int32_t>& tiles, ObjectScratch& scratch,
            std::vector<int32_t>& ring) {
    if (scratch.tileMarks.size() != graph.tileCount()) {
        scratch.tileMarks.assign(graph.tileCount(), 0);
    }
    gatherRing(graph, tiles, scratch.tileMarks, scratch.ring, ring);
}

void countLocally(const StepGraph& graph, const int32_t* local, std::size_t n,
                  ObjectScratch& scratch) {
    const Neighbourhood& counted = *graph.counted;
    const std::vector<int32_t>& index = scratch.ashIndex;
    std::vector<uint32_t>& first = scratch.firstCounted;
    first.resize(n + 1);
    first[0] = 0;
    std::vector<std::pair<int32_t, uint8_t>>& entries = scratch.counted;
    // Every counted tile is written and the tiles outside the cluster overwritten by the
    // next: which are inside follows no pattern, and a branch on it is mostly mispredicted.
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto tile = static_cast<std::size_t>(local[i]);
        const uint32_t begin = counted.start[tile];
        const uint32_t end = counted.start[tile + 1];
        if (entries.size() < used + (end - begin)) {
            entries.resize(2 * (used + (end - begin)));
        }
        for (uint32_t e = begin; e < end; ++e) {
            const int32_t j = index[static_cast<std::size_t>(counted.tiles[e])];
            entries[used] = {j, counted.weights[e]};
            used += j >= 0 ? 1 : 0;
        }
        first[i + 1] = static_cast<uint32_t>(used);
    }
}

void buildCluster(const StepGraph& graph, const CensusObject& candidate, ObjectScratch& scratch) {
    std::vector<int32_t>& index = scratch.ashIndex;
    if (index.size() != graph.tileCount()) {
        index.assign(graph.tileCount(), -1);
    }
    ringOf(graph, candidate.tiles, scratch, scratch.clusterRing);
    TileSet& local = scratch.localTiles;
    local.clear();
    std::merge(candidate.tiles.begin(), candidate.tiles.end(), scratch.clusterRing.begin(),
               scratch.clusterRing.end(), std::back_inserter(local));
    const std::size_t n = local.size();
    for (std::size_t i = 0; i < n; ++i) {
        index[static_cast<std::size_t>(local[i])] = static_cast<int32_t>(i);
    }
    const std::size_t words = (candidate.phases.size() + 63) / 64;
    scratch.flagWords = words;
    std::vector<uint64_t>& flags = scratch.localFlags;
    flags.assign(n * words, 0);
    for (std::size_t k = 0; k < candidate.phases.size(); ++k) {
        for (const int32_t tile : candidate.phases[k]) {
            flags[static_cast<std::size_t>(index[static_cast<std::size_t>(tile)]) * words +
                  k / 64] |= uint64_t{1} << (k % 64);
        }
    }
    countLocally(graph, local.data(), n, scratch);
    for (const int32_t tile : local) {
        index[static_cast<std::size_t>(tile)] = -1;
    }
}

bool clusterEvolvesAlone(const Rule& rule, int32_t period, ObjectScratch& scratch) {
    const std::size_t n = scratch.localTiles.size();
    const std::size_t words = scratch.flagWords;
    const std::vector<uint64_t>& flags = scratch.localFlags;
    const std::vector<uint32_t>& first = scratch.firstCounted;
    const std::vector<std::pair<int32_t, uint8_t>>& entries = scratch.counted;
    std::vector<uint8_t>& alive = scratch.alive;
    std::vector<uint8_t>& next = scratch.next;
    alive.resize(n);
    next.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        alive[i] = static_cast<uint8_t>(flags[i * words] & 1);
    }
    const SumSets sets = sumSetsOf(rule);
    bool same = true;
    for (int32_t step = 1; step <= period && same; ++step) {
        const auto k = static_cast<std::size_t>(step % period);
        for (std::size_t i = 0; i < n; ++i) {
            int32_t sum = 0;
            for (uint32_t e = first[i]; e < first[i + 1]; ++e) {
                sum += alive[static_cast<std::size_t>(entries[e].first)] * entries[e].second;
            }
            next[i] = static_cast<uint8_t>((alive[i] != 0 ? sets.survive : sets.birth) >> sum & 1);
            same = same && next[i] == ((flags[i * words + k / 64] >> (k % 64)) & 1);
        }
        alive.swap(next);
    }
    return same;
}

bool evolvesAloneOnWorld(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                         const TypedObjectTiles& typed, ObjectScratch& scratch,
                         int32_t& tilesWithRing) {
    const Neighbourhood& counted = *graph.counted;
    const Neighbourhood& dependants = *graph.dependants;
    std::vector<int32_t>& index = scratch.ashIndex;
    std::vector<int32_t>& ringIndex = scratch.ringIndex;
    if (index.size() != graph.tileCount()) {
        index.assign(graph.tileCount(), -1);
    }
    if (ringIndex.size() != graph.tileCount()) {
        ringIndex.assign(graph.tileCount(), -1);
    }
    const std::vector<int32_t>& tiles = candidate.tiles;
    const std::size_t m = tiles.size();
    std::vector<int32_t>& ring = scratch.clusterRing;
    ringOf(graph, tiles, scratch, ring);
    tilesWithRing = static_cast<int32_t>(m + ring.size());
    for (std::size_t i = 0; i < m; ++i) {
        index[static_cast<std::size_t>(tiles[i])] = static_cast<int32_t>(i);
    }
    for (std::size_t r = 0; r < ring.size(); ++r) {
        ringIndex[static_cast<std::size_t>(ring[r])] = static_cast<int32_t>(r);
    }
    const std::size_t words = typed.flagWords;
    const auto liveAt = [&](std::size_t i, std::size_t k) {
        return static_cast<uint8_t>(typed.flags[i * words + k / 64] >> (k % 64) & 1);
    };
    std::vector<uint8_t>& alive = scratch.alive;
    std::vector<uint8_t>& next = scratch.next;
    std::vector<int32_t>& ringSums = scratch.ringSums;
    // Entry m of both stays 0: a counted tile outside the object reads it.
    alive.assign(m + 1, 0);
    next.assign(m + 1, 0);
    for (std::size_t i = 0; i < m; ++i) {
        alive[i] = liveAt(i, 0);
    }
    const SumSets sets = sumSetsOf(rule);
    const auto period = static_cast<std::size_t>(candidate.period);
    // Sums without a branch on which tiles are the object's, the ring's or live, which follow
    // no pattern: a tile outside the object reads a dead entry, one outside the ring adds to
    // slot 0, a dead one adds nothing.
    bool same = true;
    for (std::size_t step = 1; step <= period && same; ++step) {
        const std::size_t k = step % period;
        // Every tile outside the object is dead, so an object tile's sum is over the object
        // tiles it counts, and a ring tile's over the live object tiles that it counts.
        ringSums.assign(ring.size() + 1, 0);
        for (std::size_t i = 0; i < m; ++i) {
            const auto tile = static_cast<std::size_t>(tiles[i]);
            int32_t sum = 0;
            for (uint32_t e = counted.start[tile]; e < counted.start[tile + 1]; ++e) {
                // -1, outside the object, is the largest unsigned value, so it reads entry m.
                const auto j =
                    static_cast<uint32_t>(index[static_cast<std::size_t>(counted.tiles[e])]);
                sum += alive[std::min<std::size_t>(j, m)] * counted.weights[e];
            }
            next[i] = static_cast<uint8_t>((alive[i] != 0 ? sets.survive : sets.birth) >> sum & 1);
            same &= next[i] == liveAt(i, k);
            const int32_t live = alive[i];
            for (uint32_t e = dependants.start[tile]; e < dependants.start[tile + 1]; ++e) {
                const int32_t r = ringIndex[static_cast<std::size_t>(dependants.tiles[e])];
                ringSums[static_cast<std::size_t>(r + 1)] += live * dependants.weights[e];
            }
        }
        // The ring stays dead.
        uint32_t born = 0;
        for (std::size_t r = 1; r < ringSums.size(); ++r) {
            born |= sets.birth >> ringSums[r];
        }
        same &= (born & 1) == 0;
        alive.swap(next);
    }
    for (const int32_t tile : tiles) {
        index[static_cast<std::size_t>(tile)] = -1;
    }
    for (const int32_t tile : ring) {
        ringIndex[static_cast<std::size_t>(tile)] = -1;
    }
    return same;
}

bool evolvesAlone(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                  ObjectScratch& scratch) {
    buildCluster(graph, candidate, scratch);
    return clusterEvolvesAlone(rule, static_cast<int32_t>(candidate.phases.size()), scratch);
}

namespace {

// What a congruence and a cyclic shift of the phases keep of local tile i: whom it counts among
// the object and the ring, the weights, and how often it lives.
uint64_t ownValueOf(const ObjectScratch& scratch, std::size_t i) {
    const std::size_t words = scratch.flagWords;
    uint64_t objectEdges = 0;
    uint64_t weights = 0;
    const uint32_t begin = scratch.firstCounted[i];
    const uint32_t end = scratch.firstCounted[i + 1];
    for (uint32_t e = begin; e < end; ++e) {
        const auto [j, weight] = scratch.counted[e];
        objectEdges += scratch.objectTile[static_cast<std::size_t>(j)];
        weights += weight;
    }
    const uint64_t ringEdges = end - begin - objectEdges;
    uint64_t livePhases = 0;
    for (std::size_t w = 0; w < words; ++w) {
        livePhases += static_cast<uint64_t>(livePhaseCount(scratch.localFlags[i * words + w]));
    }
    return objectEdges << 48 | ringEdges << 40 | weights << 24 | livePhases;
}

}  // namespace

void valueClusterTiles(ObjectScratch& scratch) {
    const std::size_t n = scratch.localTiles.size();
    const std::size_t words = scratch.flagWords;
    const std::vector<uint64_t>& flags = scratch.localFlags;
    std::vector<uint8_t>& objectTile = scratch.objectTile;
    objectTile.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t w = 0; w < words; ++w) {
            objectTile[i] |= flags[i * words + w] != 0 ? 1 : 0;
        }
    }
    // Each object tile by whom it counts and how often it lives; the ring's are valued only
    // when the values are refined.
    std::vector<uint64_t>& own = scratch.ownValue;
    own.assign(n, ObjectScratch::kNoValue);
    uint64_t least = ObjectScratch::kNoValue;
    for (std::size_t i = 0; i < n; ++i) {
        if (objectTile[i] != 0) {
            own[i] = ownValueOf(scratch, i);
            least = std::min(least, own[i]);
        }
    }
    scratch.tileValue = own;
    scratch.leastValue = least;
}

void refineClusterValues(ObjectScratch& scratch) {
    const std::size_t n = scratch.localTiles.size();
    std::vector<uint64_t>& own = scratch.ownValue;
    std::vector<uint64_t>& value = scratch.tileValue;
    // From the values themselves, not scratch.leastValue, which a refinement changes.
    uint64_t leastOwn = ObjectScratch::kNoValue;
    for (std::size_t i = 0; i < n; ++i) {
        if (scratch.objectTile[i] != 0) {
            leastOwn = std::min(leastOwn, own[i]);
        }
    }
    std::size_t tied = 0;
    for (std::size_t i = 0; i < n; ++i) {
        tied += scratch.objectTile[i] != 0 && own[i] == leastOwn ? 1 : 0;
    }
    if (tied == 1) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (scratch.objectTile[i] == 0) {
            own[i] = ownValueOf(scratch, i);
        }
    }
    // Only the tiles tied at the least value are valued again, the rest dropped.
    uint64_t least = ObjectScratch::kNoValue;
    for (std::size_t i = 0; i < n; ++i) {
        if (scratch.objectTile[i] == 0 || own[i] != leastOwn) {
            value[i] = ObjectScratch::kNoValue;
            continue;
        }
        // A sum, so that the order of the counted tiles does not matter.
        uint64_t around = 0;
        for (uint32_t e = scratch.firstCounted[i]; e < scratch.firstCounted[i + 1]; ++e) {
            const auto [j, weight] = scratch.counted[e];
            around += splitMix64Output(own[static_cast<std::size_t>(j)] + weight);
        }
        // Never kNoValue, which marks the tiles that are not references.
        value[i] = splitMix64Output(own[i] ^ splitMix64Output(around)) >> 1;
        least = std::min(least, value[i]);
    }
    scratch.leastValue = least;
}

std::vector<CensusObject> findObjects(const StepGraph& graph, const Rule& rule,
                                      const std::vector<std::vector<int32_t>>& phases) {
    ObjectScratch scratch;
    return findObjects(graph, rule, phases, scratch);
}

std::vector<CensusObject> findObjects(const StepGraph& graph, const Rule& rule,
                                      const std::vector<std::vector<int32_t>>& phases,
                                      ObjectScratch& scratch) {
    return findObjects(graph, phases, scratch, [&](const CensusObject& candidate) {
        return evolvesAlone(graph, rule, candidate, scratch);
    });
}

namespace {

// Sets bits [from, to) of a tile's flag words.
void setPhases(uint64_t* words, std::size_t from, std::size_t to) {
    while (from < to) {
        const std::size_t word = from / 64;
        const std::size_t end = std::min(to, (word + 1) * 64);
        const std::size_t width = end - from;
        const uint64_t bits = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
        words[word] |= bits << (from % 64);
        from = end;
    }
}

void objectsOfAsh(const StepGraph& graph, int32_t period, ObjectScratch& scratch,
                  const AloneCheck& check, std::vector<CensusObject>& objects, bool withRings);

// The ash into scratch.ash: the tiles of `first` (ascending) and of lists[0, count), each once,
// ascending, with each one's index in it in scratch.ashIndex. A long period repeats most tiles
// in every list, so each is marked as it is met; the few the lists add to `first` are sorted
// and merged.
void gatherAsh(const StepGraph& graph, const TileSet& first, const TileSet* lists,
               std::size_t count, ObjectScratch& scratch) {
    std::vector<int32_t>& index = scratch.ashIndex;
    if (index.size() != graph.tileCount()) {
        index.assign(graph.tileCount(), -1);
    }
    TileSet& ash = scratch.ash;
    TileSet& added = scratch.addedTiles;
    added.clear();
    for (const int32_t tile : first) {
        index[static_cast<std::size_t>(tile)] = 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
        for (const int32_t tile : lists[k]) {
            int32_t& mark = index[static_cast<std::size_t>(tile)];
            if (mark < 0) {
                mark = 0;
                added.push_back(tile);
            }
        }
    }
    std::sort(added.begin(), added.end());
    ash.clear();
    std::merge(first.begin(), first.end(), added.begin(), added.end(), std::back_inserter(ash));
    for (std::size_t i = 0; i < ash.size(); ++i) {
        index[static_cast<std::size_t>(ash[i])] = static_cast<int32_t>(i);
    }
}

}  // namespace

std::vector<CensusObject> findObjects(const StepGraph& graph,
                                      const std::vector<std::vector<int32_t>>& phases,
                                      ObjectScratch& scratch, const AloneCheck& check) {
    if (phases.empty()) {
        return {};
    }
    gatherAsh(graph, phases[0], phases.data() + 1, phases.size() - 1, scratch);
    const TileSet& ash = scratch.ash;
    const std::vector<int32_t>& index = scratch.ashIndex;
    const std::size_t words = (phases.size() + 63) / 64;
    scratch.phaseBits.assign(ash.size() * words, 0);
    for (std::size_t k = 0; k < phases.size(); ++k) {
        for (const int32_t tile : phases[k]) {
            const auto i = static_cast<std::size_t>(index[static_cast<std::size_t>(tile)]);
            scratch.phaseBits[i * words + k / 64] |= uint64_t{1} << (k % 64);
        }
    }
    std::vector<CensusObject> objects;
    objectsOfAsh(graph, static_cast<int32_t>(phases.size()), scratch, check, objects, true);
    return objects;
}

void findObjects(const StepGraph& graph, const std::vector<int32_t>& live,
                 const std::vector<std::vector<int32_t>>& flips, int32_t period,
                 ObjectScratch& scratch, const AloneCheck& check,
                 std::vector<CensusObject>& objects, bool withRings) {
    // The ash: the live tiles and the few others that some step turns on.
    const auto steps = static_cast<std::size_t>(period - 1);
    gatherAsh(graph, live, flips.data(), steps, scratch);
    const TileSet& ash = scratch.ash;
    const std::vector<int32_t>& index = scratch.ashIndex;
    // Each tile's flags as runs between its flips: `since` is the step from which a tile has
    // had its present state; most tiles never flip, and a live one is live for the whole
    // period.
    const std::size_t words = (steps + 1 + 63) / 64;
    scratch.phaseBits.assign(ash.size() * words, 0);
    std::vector<int32_t>& since = scratch.ashSince;
    since.assign(ash.size(), 0);
    std::vector<uint8_t>& state = scratch.ashState;
    state.assign(ash.size(), 0);
    for (const int32_t tile : live) {
        state[static_cast<std::size_t>(index[static_cast<std::size_t>(tile)])] = 1;
    }
    for (std::size_t k = 1; k <= steps; ++k) {
        for (const int32_t tile : flips[k - 1]) {
            const auto i = static_cast<std::size_t>(index[static_cast<std::size_t>(tile)]);
            if (state[i] != 0) {
                setPhases(scratch.phaseBits.data() + i * words, static_cast<std::size_t>(since[i]),
                          k);
            }
            state[i] ^= 1;
            since[i] = static_cast<int32_t>(k);
        }
    }
    for (std::size_t i = 0; i < ash.size(); ++i) {
        if (state[i] != 0) {
            setPhases(scratch.phaseBits.data() + i * words, static_cast<std::size_t>(since[i]),
                      steps + 1);
        }
    }
    objectsOfAsh(graph, period, scratch, check, objects, withRings);
}

namespace {

// The objects of the ash in scratch (ash, ascending, each tile's index in ashIndex and its
// phase flags in phaseBits); leaves ashIndex -1 everywhere.
void objectsOfAsh(const StepGraph& graph, int32_t period, ObjectScratch& scratch,
                  const AloneCheck& check, std::vector<CensusObject>& objects, bool withRings) {
    std::vector<int32_t>& index = scratch.ashIndex;
    // The feelers below keep the piece each was first met from in the index's entries, -1
    // again once the pieces are found: they are the entries the pieces have just read, still in
    // cache, where a table of their own would be as cold as the run's steps left it.
    std::vector<int32_t>& feltBy = scratch.ashIndex;
    const TileSet& ash = scratch.ash;
    if (ash.empty()) {
        objects.clear();
        return;
    }
    const Neighbourhood& counted = *graph.counted;
    const Neighbourhood& dependants = *graph.dependants;
    // Pieces first: tiles that count one another join. When the relation is symmetric each
    // pair is met from both ends; once is enough. The ash tiles a tile counts are gathered
    // without a branch per counted tile (which are ash follows no pattern), then joined.
    std::vector<int32_t>& pieces = scratch.pieceParent;
    pieces.resize(ash.size());
    std::iota(pieces.begin(), pieces.end(), 0);
    const bool symmetric = graph.symmetric();
    std::vector<int32_t>& felt = scratch.felt;
    for (std::size_t i = 0; i < ash.size(); ++i) {
        const auto tile = static_cast<std::size_t>(ash[i]);
        const auto self = static_cast<int32_t>(i);
        const int32_t firstJoined = symmetric ? self + 1 : 0;
        const uint32_t begin = counted.start[tile];
        const uint32_t end = counted.start[tile + 1];
        if (felt.size() < end - begin) {
            felt.resize(end - begin);
        }
        std::size_t found = 0;
        for (uint32_t e = begin; e < end; ++e) {
            const int32_t other = index[static_cast<std::size_t>(counted.tiles[e])];
            felt[found] = other;
            found += other >= firstJoined ? 1 : 0;
        }
        for (std::size_t f = 0; f < found; ++f) {
            join(pieces, self, felt[f]);
        }
    }
    for (const int32_t tile : ash) {
        index[static_cast<std::size_t>(tile)] = -1;
    }
    // Pieces numbered by their first tile, each with its ash indices, ascending.
    listGroups(pieces, scratch.numberOfRoot, scratch.pieceOf, scratch.pieceStart,
               scratch.pieceIndices);
    const std::vector<int32_t>& pieceOf = scratch.pieceOf;
    const std::vector<int32_t>& pieceStart = scratch.pieceStart;
    const std::vector<int32_t>& pieceIndices = scratch.pieceIndices;
    const std::size_t pieceCount = pieceStart.size() - 1;
    // Then clusters, as groups of pieces: a tile that counts ash tiles of several pieces (a
    // feeler of each) joins them. Each feeler remembers the piece it was first met from, and
    // a later piece joins that one. Most feelers feel one piece only, so the joins are few
    // and their branch mostly foreseen; whether a feeler was met before is not, and is kept
    // without a branch. The buffer only grows, so that it is not cleared again at every run.
    std::vector<int32_t>& clusters = scratch.clusterParent;
    clusters.resize(pieceCount);
    std::iota(clusters.begin(), clusters.end(), 0);
    TileSet& feelers = scratch.feelers;
    std::size_t feelerCount = 0;
    for (std::size_t i = 0; i < ash.size(); ++i) {
        const auto tile = static_cast<std::size_t>(ash[i]);
        const int32_t own = pieceOf[i];
        const uint32_t begin = dependants.start[tile];
        const uint32_t end = dependants.start[tile + 1];
        if (feelers.size() < feelerCount + (end - begin)) {
            feelers.resize(2 * (feelerCount + (end - begin)));
        }
        for (uint32_t e = begin; e < end; ++e) {
            const int32_t w = dependants.tiles[e];
            int32_t& by = feltBy[static_cast<std::size_t>(w)];
            const int32_t before = by;
            feelers[feelerCount] = w;
            // before is -1 or a piece: its sign bit picks own + 1 to add, in arithmetic, since
            // compilers turn the plain choice into a branch that is mostly mispredicted.
            const int32_t unmet = static_cast<int32_t>(static_cast<uint32_t>(before) >> 31);
            feelerCount += static_cast<std::size_t>(unmet);
            const int32_t piece = before + unmet * (own + 1);
            by = piece;
            if (piece != own) {
                join(clusters, own, piece);
            }
        }
    }
    for (std::size_t f = 0; f < feelerCount; ++f) {
        feltBy[static_cast<std::size_t>(feelers[f])] = -1;
    }
    PhaseBits phaseBits;
    phaseBits.period = period;
    phaseBits.words = (static_cast<std::size_t>(period) + 63) / 64;
    phaseBits.bits = &scratch.phaseBits;
    // Clusters numbered by their first piece, so by their least tile, each with its pieces,
    // ascending.
    listGroups(clusters, scratch.numberOfRoot, scratch.clusterOf, scratch.clusterStart,
               scratch.clusterPieces);
    const std::vector<int32_t>& clusterStart = scratch.clusterStart;
    const std::vector<int32_t>& clusterPieces = scratch.clusterPieces;
    const auto piece = [&](int32_t p) {
        return std::make_pair(pieceIndices.data() + pieceStart[static_cast<std::size_t>(p)],
                              static_cast<std::size_t>(pieceStart[static_cast<std::size_t>(p) + 1] -
                                                       pieceStart[static_cast<std::size_t>(p)]));
    };

    // Objects are made in buffers taken from the spare ones, and candidates dropped go back.
    std::vector<CensusObject>& spare = scratch.spareObjects;
    for (CensusObject& object : objects) {
        spare.push_back(std::move(object));
    }
    objects.clear();
    const auto add = [&]() -> CensusObject& {
        if (spare.empty()) {
            return objects.emplace_back();
        }
        objects.push_back(std::move(spare.back()));
        spare.pop_back();
        return objects.back();
    };
    std::vector<int32_t>& whole = scratch.wholeIndices;
    for (std::size_t c = 0; c + 1 < clusterStart.size(); ++c) {
        const int32_t* members = clusterPieces.data() + clusterStart[c];
        const auto memberCount = static_cast<std::size_t>(clusterStart[c + 1] - clusterStart[c]);
        const std::size_t kept = objects.size();
        bool separable = memberCount > 1;
        for (std::size_t p = 0; p < memberCount && separable; ++p) {
            const auto [indices, count] = piece(members[p]);
            objectOf(graph, phaseBits, ash, indices, count, ObjectKind::Still, withRings, scratch,
                     add());
            separable = check(objects.back());
        }
        if (separable) {
            continue;
        }
        while (objects.size() > kept) {
            spare.push_back(std::move(objects.back()));
            objects.pop_back();
        }
        // Most clusters are one piece, whose indices are ascending already.
        auto [indices, count] = piece(members[0]);
        if (memberCount > 1) {
            whole.clear();
            for (std::size_t p = 0; p < memberCount; ++p) {
                const auto [from, size] = piece(members[p]);
                whole.insert(whole.end(), from, from + size);
            }
            std::sort(whole.begin(), whole.end());
            indices = whole.data();
            count = whole.size();
        }
        objectOf(graph, phaseBits, ash, indices, count,
                 memberCount > 1 ? ObjectKind::Constellation : ObjectKind::Still, withRings,
                 scratch, add());
        if (!check(objects.back())) {
            throw std::logic_error("An object of tile " +
                                   std::to_string(objects.back().tiles.front()) +
                                   " does not evolve alone as in its run");
        }
    }
    std::sort(objects.begin(), objects.end(), [](const CensusObject& a, const CensusObject& b) {
        return a.tiles.front() < b.tiles.front();
    });
}

}  // namespace

}  // namespace quorvel

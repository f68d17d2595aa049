/*
 * Remembers, for as long as a census runs, the shapes of candidate objects, so that each shape's
 * isolation check and sighting are done once. evolvesAlone is called for each candidate of a run.
 * It packs the candidate's tiles relative to a reference tile of least value and looks that up in
 * an open-addressed table of keys. On a miss it adds a shape, with one key per reference tile tied
 * for least value, and checks whether that shape evolves alone. Candidates with distinct
 * placements are compared by tile types, flags and placements; the others by their cluster's flags
 * and by who counts whom with what weight. Each call notes a shape or a sighting that is not kept
 * under the candidate's first tile, and sightObjects then reads and clears those notes, so it must
 * follow a run's evolvesAlone calls.
 */
#include "census/ObjectShapes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "automaton/Seeding.h"

namespace quorvel {

namespace {

// A shape's tiles are numbered in one 64-bit word of whom each counts and in 6 bits of a key,
// so at most 64. Larger clusters seldom come back: of the example census's objects with more
// than 24 tiles and ring, nine in ten are seen once, so they skip the lookup and its keys.
constexpr std::size_t kMostTiles = 24;
// Six rank bits number at most 64 tiles, which covers every cluster up to kMostTiles and fits each
// tile of a shape in one bit of its 64-bit counts word.
constexpr int kRankBits = 6;
// A typed shape's keys number its object tiles in the 7 bits a packed placement leaves.
constexpr std::size_t kMostTypedTiles = 128;
// Seven rank bits number tiles 0 to 127, so a typed shape may have exactly kMostTypedTiles tiles,
// and typedEvolvesAlone sends larger objects past the table.
constexpr int kTypedRankBits = 7;

}  // namespace

// A true `distinct` sends every candidate down the typed path without asking
// clusterPlacementsDistinct.
ObjectShapes::ObjectShapes(const std::vector<Placement>& placements, bool distinct)
    : placements_(placements), distinct_(distinct), tileTypes_(placements) {}

// Stores one key. Its tiles are sorted so that matches and typedMatches can binary-search them,
// and they are kept at tilesAt in the shared keyTiles_. The key's index goes into a linear-probing
// table whose size is a power of two and which is kept at most half full.
void ObjectShapes::addKey(uint64_t hash, int32_t shape, std::vector<uint64_t>& tiles) {
    std::sort(tiles.begin(), tiles.end());
    Key key;
    key.hash = hash;
    key.shape = shape;
    key.tilesAt = static_cast<uint32_t>(keyTiles_.size());
    keyTiles_.insert(keyTiles_.end(), tiles.begin(), tiles.end());
    keys_.push_back(key);
    // Growth is checked after the push. For example, with 8 slots the fifth key gives 10 > 8, so
    // 16 slots with mask 15 are refilled from every key, the new one included, and the early
    // return skips the single insert below.
    if (2 * keys_.size() > keySlots_.size()) {
        // Twice the slots, every key placed again in its order.
        keySlots_.assign(2 * keySlots_.size(), -1);
        slotMask_ = keySlots_.size() - 1;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            std::size_t slot = slotOf(keys_[k].hash);
            // A free slot holds -1; probing steps to the next slot, wrapping by the mask.
            while (keySlots_[slot] >= 0) {
                slot = (slot + 1) & slotMask_;
            }
            keySlots_[slot] = static_cast<int32_t>(k);
        }
        return;
    }
    std::size_t slot = slotOf(hash);
    while (keySlots_[slot] >= 0) {
        slot = (slot + 1) & slotMask_;
    }
    keySlots_[slot] = static_cast<int32_t>(keys_.size() - 1);
}

// Holds only the fields findShape compares before any tile is looked at: the rule's birth and
// survive sets, the path, kind, period and tile count.
ObjectShapes::Shape ObjectShapes::probeOf(const Rule& rule, const CensusObject& candidate,
                                          std::size_t size, bool typed) {
    const SumSets sets = sumSetsOf(rule);
    Shape probe;
    probe.typed = typed;
    probe.birth = sets.birth;
    probe.survive = sets.survive;
    probe.kind = candidate.kind;
    probe.period = candidate.period;
    probe.size = static_cast<int32_t>(size);
    return probe;
}

// Walks the probe chain from the hash's slot up to the first free slot. A key whose hash and shape
// fields agree must still pass `matches`, so two shapes that share a hash are told apart there.
// Returns the shape id, or -1 when the chain ends.
template <typename Matches>
int32_t ObjectShapes::findShape(const Shape& probe, uint64_t hash, const Matches& matches) const {
    for (std::size_t slot = slotOf(hash); keySlots_[slot] >= 0; slot = (slot + 1) & slotMask_) {
        const Key& key = keys_[static_cast<std::size_t>(keySlots_[slot])];
        if (key.hash != hash) {
            continue;
        }
        const Shape& shape = shapes_[static_cast<std::size_t>(key.shape)];
        if (shape.typed == probe.typed && shape.birth == probe.birth &&
            shape.survive == probe.survive && shape.kind == probe.kind &&
            shape.period == probe.period && shape.size == probe.size && matches(key)) {
            return key.shape;
        }
    }
    return -1;
}

// Compares the candidate held in packed_, typeIds_ and typed.flags with one key of a typed shape.
// Each tile's packed placement must be in the key, and the shape tile named by the rank in its low
// bits must have the same type and flag words.
bool ObjectShapes::typedMatches(const Key& key, const TypedObjectTiles& typed) const {
    const Shape& shape = shapes_[static_cast<std::size_t>(key.shape)];
    const std::size_t words = typed.flagWords;
    // Placements are distinct within each of the two, and as many: each found is a
    // correspondence.
    const uint64_t* first = keyTiles_.data() + key.tilesAt;
    const uint64_t* last = first + shape.size;
    const int32_t* types = types_.data() + shape.typesAt;
    const uint64_t* flags = flags_.data() + shape.flagsAt;
    for (std::size_t i = 0; i < packed_.size(); ++i) {
        const uint64_t wanted = packed_[i] << kTypedRankBits;
        const uint64_t* found = std::lower_bound(first, last, wanted);
        if (found == last || (*found >> kTypedRankBits) != packed_[i]) {
            return false;
        }
        const auto rank = static_cast<std::size_t>(*found & ((uint64_t{1} << kTypedRankBits) - 1));
        if (types[rank] != typeIds_[i]) {
            return false;
        }
        for (std::size_t w = 0; w < words; ++w) {
            if (flags[rank * words + w] != typed.flags[i * words + w]) {
                return false;
            }
        }
    }
    return true;
}

// Adds a typed shape after a missed lookup, copying its flags and type ids to the flat stores. It
// adds a key for each object tile that ties for least value and packs, so a later copy of the
// object meets its packed placements under one of the keys, whichever tied tile it picked as
// reference.
int32_t ObjectShapes::addTypedShape(const StepGraph& graph, const Rule& rule,
                                    const CensusObject& candidate, ObjectScratch& scratch,
                                    const Shape& probe) {
    const TypedObjectTiles& typed = scratch.typed;
    const std::size_t m = candidate.tiles.size();
    Shape shape = probe;
    shape.objectTiles = static_cast<int32_t>(m);
    shape.flagsAt = flags_.size();
    flags_.insert(flags_.end(), typed.flags.begin(), typed.flags.end());
    shape.typesAt = types_.size();
    types_.insert(types_.end(), typeIds_.begin(), typeIds_.end());
    const auto id = static_cast<int32_t>(shapes_.size());
    const uint64_t least = *std::min_element(values_.begin(), values_.end());
    for (std::size_t reference = 0; reference < m; ++reference) {
        // packRelative refills packed_ for each reference, so after this loop packed_ holds the
        // last keyed reference's placements, not the lookup's.
        if (values_[reference] != least || !packRelative(candidate.tiles, reference)) {
            continue;
        }
        keyBuffer_.resize(m);
        for (std::size_t i = 0; i < m; ++i) {
            // Each entry is the packed placement shifted up, with the tile's index in the low
            // bits; that index selects its type and flags in the stores filled above.
            keyBuffer_[i] = packed_[i] << kTypedRankBits | i;
        }
        addKey(hashOf(shape, typed.flags, typed.hashes.data()), id, keyBuffer_);
    }
    // The check and the sighting run once per shape; every later match takes shape.alone and the
    // kept sighting.
    shape.alone = evolvesAloneOnWorld(graph, rule, candidate, typed, scratch, shape.tilesWithRing);
    if (shape.alone) {
        shape.sighting = static_cast<int32_t>(sightings_.size());
        sightings_.push_back(
            sightTypedObject(candidate, placements_, typed, shape.tilesWithRing, scratch));
    }
    shapes_.push_back(std::move(shape));
    return id;
}

// Types each object tile, using the graph's cached type when typesOn has a non-negative one and
// typeOf otherwise. The first tile of least referenceValue becomes the reference. Objects with
// more than kMostTypedTiles tiles, or whose tiles do not pack relative to it, are checked every
// time; when alone, their sighting goes to unkept_ under remembered = -2 - index.
bool ObjectShapes::typedEvolvesAlone(const StepGraph& graph, const Rule& rule,
                                     const CensusObject& candidate, ObjectScratch& scratch,
                                     int32_t& remembered) {
    const std::size_t m = candidate.tiles.size();
    TypedObjectTiles& typed = scratch.typed;
    flagsOfObject(candidate, typed);
    typeIds_.resize(m);
    typed.hashes.resize(m);
    values_.resize(m);
    const std::vector<int32_t>& typeOfTile = tileTypes_.typesOn(graph);
    std::size_t reference = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const auto tile = static_cast<std::size_t>(candidate.tiles[i]);
        const int32_t type =
            typeOfTile[tile] >= 0 ? typeOfTile[tile] : tileTypes_.typeOf(graph, candidate.tiles[i]);
        typeIds_[i] = type;
        typed.hashes[i] = tileTypes_.hash(type);
        values_[i] = referenceValue(typed, i);
        // Strict less keeps the earliest of tied tiles. addTypedShape keys every tied tile, so any
        // tie finds the same shape.
        reference = values_[i] < values_[reference] ? i : reference;
    }
    if (m > kMostTypedTiles || !packRelative(candidate.tiles, reference)) {
        int32_t tilesWithRing = 0;
        const bool alone =
            evolvesAloneOnWorld(graph, rule, candidate, typed, scratch, tilesWithRing);
        if (alone) {
            remembered = -2 - static_cast<int32_t>(unkept_.size());
            unkept_.push_back(
                sightTypedObject(candidate, placements_, typed, tilesWithRing, scratch));
        }
        return alone;
    }
    const Shape probe = probeOf(rule, candidate, m, true);
    int32_t found = findShape(probe, hashOf(probe, typed.flags, typed.hashes.data()),
                              [&](const Key& key) { return typedMatches(key, typed); });
    if (found < 0) {
        found = addTypedShape(graph, rule, candidate, scratch, probe);
    }
    remembered = found;
    return shapes_[static_cast<std::size_t>(found)].alone;
}

// Writes into packed_ each tile's placement as seen from the reference tile's frame, in the order
// of `tiles`. It returns false as soon as one placement does not fit packPlacement, leaving
// packed_ partly written.
bool ObjectShapes::packRelative(const std::vector<int32_t>& tiles, std::size_t reference) {
    const PlacementFrame frame(placements_[static_cast<std::size_t>(tiles[reference])]);
    packed_.resize(tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!packPlacement(frame.relative(placements_[static_cast<std::size_t>(tiles[i])]),
                           packed_[i])) {
            return false;
        }
    }
    return true;
}

// Mixes the rule and shape fields with a sum of one term per tile. The hash therefore does not
// depend on the order of the tiles, but it does depend on the reference that packed them. Flag
// words per tile are flags.size() divided by the tile count. tileHashes is null on the cluster
// path.
uint64_t ObjectShapes::hashOf(const Shape& shape, const std::vector<uint64_t>& flags,
                              const uint64_t* tileHashes) const {
    const auto words = flags.size() / packed_.size();
    uint64_t hash = splitMix64Output(uint64_t{shape.birth} << 32 | shape.survive) ^
                    splitMix64Output(uint64_t{shape.typed ? 1U : 0U} << 40 |
                                     static_cast<uint64_t>(shape.period) << 16 |
                                     static_cast<uint64_t>(shape.kind) << 8 |
                                     static_cast<uint64_t>(shape.size));
    for (std::size_t i = 0; i < packed_.size(); ++i) {
        uint64_t tileFlags = 0;
        for (std::size_t w = 0; w < words; ++w) {
            tileFlags = tileFlags * 0x9E3779B97F4A7C15ULL + flags[i * words + w];
        }
        const uint64_t tileHash = tileHashes != nullptr ? tileHashes[i] : 0;
        // Multiplication binds before xor, so the placement is xored with the tile hash and the
        // flag fold, each scaled by its own constant.
        hash += splitMix64Output(packed_[i] ^ tileHash * 0xBF58476D1CE4E5B9ULL ^
                                 tileFlags * 0xD6E8FEB86659FD93ULL);
    }
    return hash;
}

// Compares the cluster in packed_ and scratch with one key of an untyped shape. A first pass maps
// each cluster tile to a shape tile by placement and stores the map in rankOf_. A second pass
// requires that each tile counts exactly the shape tiles its image counts, with equal weights.
bool ObjectShapes::matches(const Key& key, const ObjectScratch& scratch) {
    const Shape& shape = shapes_[static_cast<std::size_t>(key.shape)];
    const std::size_t n = packed_.size();
    const std::size_t words = scratch.flagWords;
    const std::vector<uint64_t>& flags = scratch.localFlags;
    uint64_t used = 0;
    const uint64_t* first = keyTiles_.data() + key.tilesAt;
    const uint64_t* last = first + shape.size;
    const uint64_t* shapeFlags = flags_.data() + shape.flagsAt;
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t wanted = packed_[i] << kRankBits;
        const uint64_t* found = std::lower_bound(first, last, wanted);
        if (found == last || (*found >> kRankBits) != packed_[i]) {
            return false;
        }
        const uint64_t rank = *found & ((uint64_t{1} << kRankBits) - 1);
        // lower_bound finds only the first entry with a placement, so two cluster tiles on one
        // placement land on one rank and are refused here.
        if ((used >> rank & 1) != 0) {
            return false;
        }
        used |= uint64_t{1} << rank;
        for (std::size_t w = 0; w < words; ++w) {
            if (shapeFlags[rank * words + w] != flags[i * words + w]) {
                return false;
            }
        }
        rankOf_[i] = static_cast<int32_t>(rank);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto rank = static_cast<std::size_t>(rankOf_[i]);
        // Bit s of counts[rank] is set when shape tile rank counts shape tile s; weights is an n
        // by n table with rows by rank.
        const uint64_t counts = shape.counts[rank];
        uint64_t seen = 0;
        for (uint32_t e = scratch.firstCounted[i]; e < scratch.firstCounted[i + 1]; ++e) {
            const auto s =
                static_cast<uint32_t>(rankOf_[static_cast<std::size_t>(scratch.counted[e].first)]);
            const uint64_t bit = uint64_t{1} << s;
            if ((counts & bit) == 0 || shape.weights[rank * n + s] != scratch.counted[e].second) {
                return false;
            }
            seen |= bit;
        }
        // A shape tile counted in the shape but not by the candidate leaves seen short of counts.
        if (seen != counts) {
            return false;
        }
    }
    return true;
}

// Builds an untyped shape from the cluster in scratch. Its counted lists become, per local tile, a
// bitmask and a weight row, which kMostTiles keeps within 64 bits. Keys are then added for each
// least-value reference that packs, as in addTypedShape.
int32_t ObjectShapes::addShape(const Rule& rule, const CensusObject& candidate,
                               ObjectScratch& scratch, uint32_t birth, uint32_t survive) {
    const std::vector<int32_t>& local = scratch.localTiles;
    const std::size_t n = local.size();
    Shape shape;
    shape.birth = birth;
    shape.survive = survive;
    shape.kind = candidate.kind;
    shape.period = candidate.period;
    shape.size = static_cast<int32_t>(n);
    shape.objectTiles = static_cast<int32_t>(candidate.tiles.size());
    shape.tilesWithRing = static_cast<int32_t>(n);
    shape.flagsAt = flags_.size();
    flags_.insert(flags_.end(), scratch.localFlags.begin(), scratch.localFlags.end());
    shape.counts.assign(n, 0);
    shape.weights.assign(n * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (uint32_t e = scratch.firstCounted[i]; e < scratch.firstCounted[i + 1]; ++e) {
            const auto j = static_cast<std::size_t>(scratch.counted[e].first);
            shape.counts[i] |= uint64_t{1} << j;
            shape.weights[i * n + j] = scratch.counted[e].second;
        }
    }
    const auto id = static_cast<int32_t>(shapes_.size());
    for (std::size_t reference = 0; reference < n; ++reference) {
        if (scratch.tileValue[reference] != scratch.leastValue || !packRelative(local, reference)) {
            continue;
        }
        keyBuffer_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            keyBuffer_[i] = packed_[i] << kRankBits | i;
        }
        addKey(hashOf(shape, scratch.localFlags, nullptr), id, keyBuffer_);
    }
    shape.alone = clusterEvolvesAlone(rule, candidate.period, scratch);
    if (shape.alone) {
        // Most shapes met are objects: their form is made now, from the cluster at hand.
        shape.sighting = static_cast<int32_t>(sightings_.size());
        sightings_.push_back(sightCluster(candidate, placements_, scratch));
    }
    shapes_.push_back(std::move(shape));
    return id;
}

// Handles clusters kept out of the table because they are too big or cannot be packed: the check
// runs every time, and an alone cluster's sighting goes to unkept_ under an id of -2 or below.
bool ObjectShapes::checkUnkept(const Rule& rule, const CensusObject& candidate,
                               ObjectScratch& scratch, int32_t& remembered) {
    const bool alone = clusterEvolvesAlone(rule, candidate.period, scratch);
    if (alone) {
        remembered = -2 - static_cast<int32_t>(unkept_.size());
        unkept_.push_back(sightCluster(candidate, placements_, scratch));
    }
    return alone;
}

// Answers whether the candidate evolves alone. It notes under the candidate's first tile what
// sightObjects needs: -1, a shape id, or -2 - k for the kth entry of unkept_. The note is reset to
// -1 first, so a later candidate with the same first tile replaces an earlier note.
bool ObjectShapes::evolvesAlone(const StepGraph& graph, const Rule& rule,
                                const CensusObject& candidate, ObjectScratch& scratch) {
    if (shapeOfFirstTile_.size() != graph.tileCount()) {
        shapeOfFirstTile_.assign(graph.tileCount(), -1);
    }
    const int32_t firstTile = candidate.tiles.front();
    firstTilesChecked_.push_back(firstTile);
    int32_t& remembered = shapeOfFirstTile_[static_cast<std::size_t>(firstTile)];
    remembered = -1;
    // Distinct placements let the object be typed by its own tiles and neighbourhoods without
    // building its cluster.
    if (distinct_ || clusterPlacementsDistinct(graph, placements_, candidate.tiles)) {
        return typedEvolvesAlone(graph, rule, candidate, scratch, remembered);
    }
    buildCluster(graph, candidate, scratch);
    valueClusterTiles(scratch);
    const std::vector<int32_t>& local = scratch.localTiles;
    const std::size_t n = local.size();
    if (n > kMostTiles) {
        return checkUnkept(rule, candidate, scratch, remembered);
    }
    std::size_t reference = 0;
    // The first local tile of least value becomes the reference. addShape keys every tied tile, so
    // any tie finds the same shape.
    while (scratch.tileValue[reference] != scratch.leastValue) {
        ++reference;
    }
    if (!packRelative(local, reference)) {
        return checkUnkept(rule, candidate, scratch, remembered);
    }
    const Shape probe = probeOf(rule, candidate, n, false);
    // matches writes the tile-to-shape map into rankOf_, one slot per local tile.
    rankOf_.resize(n);
    int32_t found = findShape(probe, hashOf(probe, scratch.localFlags, nullptr),
                              [&](const Key& key) { return matches(key, scratch); });
    if (found < 0) {
        found = addShape(rule, candidate, scratch, probe.birth, probe.survive);
    }
    remembered = found;
    return shapes_[static_cast<std::size_t>(found)].alone;
}

// Turns one run's objects, after evolvesAlone has seen the run's candidates, into entries of
// `sightings`. It then clears the first-tile notes and unkept_ for the next run.
void ObjectShapes::sightObjects(const std::vector<CensusObject>& objects, const StepGraph& graph,
                                ObjectScratch& scratch, RunSightings& sightings) {
    sightings.objects.reserve(sightings.objects.size() + objects.size());
    for (const CensusObject& object : objects) {
        const int32_t id = object.tiles.front() < static_cast<int32_t>(shapeOfFirstTile_.size())
                               ? shapeOfFirstTile_[static_cast<std::size_t>(object.tiles.front())]
                               : -1;
        // The sighting is moved out of unkept_, so each one can be handed on only once.
        if (id <= -2) {
            sightings.addOwn(std::move(unkept_[static_cast<std::size_t>(-2 - id)]));
            continue;
        }
        Shape* shape = id < 0 ? nullptr : &shapes_[static_cast<std::size_t>(id)];
        // The candidates checked with one first tile are a piece and the cluster it starts,
        // told apart by their size.
        if (!shape || shape->kind != object.kind || shape->period != object.period ||
            shape->objectTiles != static_cast<int32_t>(object.tiles.size())) {
            sightings.addOwn(sightObject(object, placements_, graph, scratch));
            continue;
        }
        // A shape with no kept sighting gets one now, from this object, and later objects of the
        // shape share it.
        if (shape->sighting < 0) {
            shape->sighting = static_cast<int32_t>(sightings_.size());
            sightings_.push_back(sightObject(object, placements_, graph, scratch));
        }
        // Uses the first tile listed at phase 0, or the object's first tile when phase 0 lists
        // none.
        const int32_t firstTile =
            object.phases[0].empty() ? object.tiles.front() : object.phases[0].front();
        sightings.objects.push_back(
            {&sightings_[static_cast<std::size_t>(shape->sighting)], firstTile});
    }
    // Only the notes this run wrote are reset, so clearing costs as much as the run, not as much
    // as the tile count.
    for (const int32_t tile : firstTilesChecked_) {
        shapeOfFirstTile_[static_cast<std::size_t>(tile)] = -1;
    }
    firstTilesChecked_.clear();
    unkept_.clear();
}

}  // namespace quorvel

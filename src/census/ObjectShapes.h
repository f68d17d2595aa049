// The shapes a census worker has met, so that an object congruent to one met before, with the
// same ring, the same weights and the same phases, takes that one's check and code without
// stepping alone again or minimising a canonical form. Most objects are a few common small
// still lifes, so most lookups hit.
//
// Where every tile of an object's cluster has a place of its own (always on the genuine
// patch), a shape is found by its object tiles alone: their placements relative to one of
// them, each packed into one word, with each tile's phase flags and neighbourhood type (the
// placements of the tiles it counts and that count it, relative to it, with the weights). Equal
// keys give a correspondence between the object tiles under which flags and neighbourhoods
// are equal, so a rigid motion maps one object with its ring onto the other with every count
// that touches the object, and the code and the check are the same. A lookup so costs a few
// words a live tile, whatever the ring.
//
// Elsewhere (the quorvel patch puts several tiles at one place) a shape is found by its whole
// cluster: the placements of its tiles and ring, verified by the flags and by whom each tile
// counts with what weight; clusters of more than 24 tiles with ring, which seldom come back,
// are not kept there.
//
// The reference is a tile of least value by what a congruence keeps; a shape keeps a key for
// each such tile, so an object hits whichever of them comes first in it.
//
// Memory: per shape its flags and its tiles' types (or, for a cluster, whom each tile counts
// and the weights: at most 24 tiles, so at most 16 + 24 bytes a tile), 8 bytes a tile for each
// of its keys, and its code and form when it evolves alone; per graph, 4 bytes a tile of the
// world for the types.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "automaton/Rule.h"
#include "automaton/StepGraph.h"
#include "census/ObjectCode.h"
#include "census/Objects.h"
#include "census/TileTypes.h"
#include "geometry/Lattice.h"

namespace quorvel {

class ObjectShapes {
  public:
    // `placements` (the world's) must outlive the shapes, and the graphs asked about too.
    // `distinct` says that no two tiles of the world share a place (placementsDistinct), so
    // that no cluster needs checking for it.
    explicit ObjectShapes(const std::vector<Placement>& placements, bool distinct = false);

    // evolvesAlone, answered from the shape when it was met before under the same sums.
    bool evolvesAlone(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                      ObjectScratch& scratch);
    // sightObject for each of a run's objects, all of them checked by evolvesAlone above
    // since the last call (in findObjects' order: an object is the last candidate checked
    // with its first tile), into `sightings`: an object of a kept shape as the address of the
    // shape's sighting, which lives as long as these shapes.
    void sightObjects(const std::vector<CensusObject>& objects, const StepGraph& graph,
                      ObjectScratch& scratch, RunSightings& sightings);

    // Shapes kept, for tests.
    std::size_t shapeCount() const { return shapes_.size(); }

  private:
    struct Shape {
        uint32_t birth = 0;
        uint32_t survive = 0;
        ObjectKind kind = ObjectKind::Still;
        int32_t period = 1;
        // Made from the object tiles and their types, or from the whole cluster.
        bool typed = false;
        // The tiles the key places: the object tiles, or the cluster's.
        int32_t size = 0;
        int32_t objectTiles = 0;
        int32_t tilesWithRing = 0;
        bool alone = false;
        // Its sighting in sightings_ once made, -1 before.
        int32_t sighting = -1;
        // Per tile placed, in the order of the object that made it: its flags (`words` a
        // tile) at flags_[flagsAt...]; for a typed shape its type at types_[typesAt + tile];
        // for a cluster, whom it counts (bit s for tile s) and with what weight (tile r's
        // weight for tile s at r * size + s).
        std::size_t flagsAt = 0;
        std::size_t typesAt = 0;
        std::vector<uint64_t> counts;
        std::vector<uint8_t> weights;
    };
    // A lookup walks the table, a key and its shape's flags and types, each held flat, so that
    // it touches a few cache lines rather than a node and a vector for each.
    struct Key {
        uint64_t hash = 0;
        int32_t shape = -1;
        // Its shape's `size` relative placements, packed and ascending, each shifted left by
        // the rank bits and or-ed with its tile's index in the shape, at keyTiles_[tilesAt...].
        uint32_t tilesAt = 0;
    };
    // What a shape met before must agree on with a candidate of this size (its object tiles
    // when typed, else its cluster's), before its key is compared.
    static Shape probeOf(const Rule& rule, const CensusObject& candidate, std::size_t size,
                         bool typed);
    // The shape of the first key with this hash that agrees with the probe and that
    // matches(key) accepts, or -1.
    template <typename Matches>
    int32_t findShape(const Shape& probe, uint64_t hash, const Matches& matches) const;
    // Adds a key of `shape` with these tiles (made as Key's, sorted here).
    void addKey(uint64_t hash, int32_t shape, std::vector<uint64_t>& tiles);
    // The first slot to look at for `hash`; the keys of one hash follow in the slots after it,
    // up to an empty one.
    std::size_t slotOf(uint64_t hash) const { return static_cast<std::size_t>(hash) & slotMask_; }

    // Packs the placements of `tiles` (a cluster's, or an object's) relative to its tile
    // `reference` into packed_ (packPlacement); false when a coordinate does not fit, and such
    // a cluster is never kept, only checked and coded as usual.
    bool packRelative(const std::vector<int32_t>& tiles, std::size_t reference);
    // A key's hash: the probe's fields, and each tile's packed placement (packed_), flags
    // (`flags`, as many words a tile for every tile) and, for a typed shape, neighbourhood
    // hash.
    uint64_t hashOf(const Shape& shape, const std::vector<uint64_t>& flags,
                    const uint64_t* tileHashes) const;
    // Whether the cluster in scratch (local tiles, edges, flags) and packed_ is the shape of
    // `key` under the correspondence its placements give, which it leaves in rankOf_.
    bool matches(const Key& key, const ObjectScratch& scratch);
    // A new shape of the cluster in scratch, built and valued, with its keys, its check and,
    // when it evolves alone, its sighting.
    int32_t addShape(const Rule& rule, const CensusObject& candidate, ObjectScratch& scratch,
                     uint32_t birth, uint32_t survive);
    // evolvesAlone by the object tiles and their types, with the shape into `remembered`.
    bool typedEvolvesAlone(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                           ObjectScratch& scratch, int32_t& remembered);
    bool typedMatches(const Key& key, const TypedObjectTiles& typed) const;
    int32_t addTypedShape(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                          ObjectScratch& scratch, const Shape& probe);
    // The check of a cluster that is not kept, and its sighting when it evolves alone, kept
    // until sightObjects as unkept_[-2 - remembered].
    bool checkUnkept(const Rule& rule, const CensusObject& candidate, ObjectScratch& scratch,
                     int32_t& remembered);

    const std::vector<Placement>& placements_;
    const bool distinct_;
    TileTypes tileTypes_;
    std::vector<Shape> shapes_;
    std::vector<Key> keys_;
    std::vector<uint64_t> keyTiles_;
    // Open addressing: each slot a key's index or -1, at most half of them used.
    std::vector<int32_t> keySlots_ = std::vector<int32_t>(1024, -1);
    std::size_t slotMask_ = 1023;
    std::vector<uint64_t> flags_;
    std::vector<int32_t> types_;
    // Per tile of the world: the shape of the last candidate checked with it as its first
    // tile, -2 - i for unkept_[i], -1 otherwise; and those tiles.
    std::vector<int32_t> shapeOfFirstTile_;
    std::vector<int32_t> firstTilesChecked_;
    // Buffers of one lookup.
    std::vector<uint64_t> packed_;
    std::vector<uint64_t> keyBuffer_;
    std::vector<int32_t> rankOf_;
    std::vector<int32_t> typeIds_;
    std::vector<uint64_t> values_;
    // The sightings of the candidates since the last sightObjects that are not kept as shapes.
    std::vector<ObjectSighting> unkept_;
    // The shapes' sightings: a deque, so that each stays where it is while the census runs and
    // reads them.
    std::deque<ObjectSighting> sightings_;
};

}  // namespace quorvel

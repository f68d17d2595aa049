// The shapes a census worker has met, so that an object congruent to one met before, with the
// same ring, the same weights between its tiles and the same phases, takes that one's check
// and code without stepping alone again or minimising a canonical form. Most objects are a
// few common small still lifes, so most lookups hit.
//
// A shape is found by an exact key: the placements of an object's tiles and ring relative to
// one of its tiles, each packed into one word, with each tile's phase flags. A hit is verified
// in full: the placements give a correspondence between the two clusters, and under it every
// tile's flags and whom it counts with what weight must be equal. Then a rigid motion maps one
// cluster onto the other with the same behaviour, and the canonical form, the code and the
// check (functions of exactly that and the rule) are the same. The reference is a tile of
// least value by what a congruence keeps; a shape keeps a key for each such tile, so an
// object hits whichever of them comes first in it. A cluster with two tiles in one place
// never matches (two tiles would take one tile of the shape), and clusters of more than 24
// tiles with ring, which seldom come back, are not kept: their check and sighting are made at
// once from the cluster built for the lookup, as are a new shape's.
//
// Memory: per shape its flags, whom each tile counts and the weights (at most 24 tiles with
// ring, so at most 16 + 24 bytes a tile), 8 bytes a cluster tile for each of its keys, and its
// code and form when it evolves alone.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "automaton/Rule.h"
#include "automaton/StepGraph.h"
#include "census/ObjectCode.h"
#include "census/Objects.h"
#include "geometry/Lattice.h"

namespace quorvel {

class ObjectShapes {
  public:
    // `placements` (the world's) must outlive the shapes.
    explicit ObjectShapes(const std::vector<Placement>& placements);

    // evolvesAlone, answered from the shape when it was met before under the same sums.
    bool evolvesAlone(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                      ObjectScratch& scratch);
    // sightObject for each of a run's objects, all of them checked by evolvesAlone above
    // since the last call (in findObjects' order: an object is the last candidate checked
    // with its first tile).
    void sightObjects(const std::vector<CensusObject>& objects, const StepGraph& graph,
                      ObjectScratch& scratch, std::vector<ObjectSighting>& sightings);

    // Shapes kept, for tests.
    std::size_t shapeCount() const { return shapes_.size(); }

  private:
    struct Shape {
        uint32_t birth = 0;
        uint32_t survive = 0;
        ObjectKind kind = ObjectKind::Still;
        int32_t period = 1;
        int32_t size = 0;
        int32_t objectTiles = 0;
        bool alone = false;
        bool sighted = false;
        // Per tile of the cluster, in the order of the object that made it: its flags
        // (`words` a tile), whom it counts (bit s for tile s) and with what weight (tile r's
        // weight for tile s at r * size + s).
        std::vector<uint64_t> flags;
        std::vector<uint64_t> counts;
        std::vector<uint8_t> weights;
        ObjectSighting sighting;
    };
    struct Key {
        uint64_t hash = 0;
        int32_t shape = -1;
        // The next key with the same hash, or -1.
        int32_t next = -1;
        // Relative placements, packed and ascending, each shifted left by 6 and or-ed with
        // its tile's index in the shape.
        std::vector<uint64_t> tiles;
    };

    // Packs the cluster's placements relative to its tile `reference` into packed_; false
    // when a coordinate does not fit.
    bool packRelative(const std::vector<int32_t>& local, std::size_t reference);
    uint64_t hashOf(const Shape& shape, const std::vector<uint64_t>& flags) const;
    // Whether the cluster in scratch (local tiles, edges, flags) and packed_ is the shape of
    // `key` under the correspondence its placements give, which it leaves in rankOf_.
    bool matches(const Key& key, const ObjectScratch& scratch);
    // A new shape of the cluster in scratch, built and valued, with its keys, its check and,
    // when it evolves alone, its sighting.
    int32_t addShape(const Rule& rule, const CensusObject& candidate, ObjectScratch& scratch,
                     uint32_t birth, uint32_t survive);
    // The check of a cluster that is not kept, and its sighting when it evolves alone, kept
    // until sightObjects as unkept_[-2 - remembered].
    bool checkUnkept(const Rule& rule, const CensusObject& candidate, ObjectScratch& scratch,
                     int32_t& remembered);

    const std::vector<Placement>& placements_;
    std::vector<Shape> shapes_;
    std::vector<Key> keys_;
    std::unordered_map<uint64_t, int32_t> firstKey_;
    // Per tile of the world: the shape of the last candidate checked with it as its first
    // tile, -2 - i for unkept_[i], -1 otherwise; and those tiles.
    std::vector<int32_t> shapeOfFirstTile_;
    std::vector<int32_t> firstTilesChecked_;
    // Buffers of one lookup.
    std::vector<uint64_t> packed_;
    std::vector<int32_t> rankOf_;
    // The sightings of the candidates since the last sightObjects that are not kept as shapes.
    std::vector<ObjectSighting> unkept_;
};

}  // namespace quorvel

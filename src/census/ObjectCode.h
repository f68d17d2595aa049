// An object's code, the same wherever the object stands, however it is turned or mirrored.
// The canonical form places the object's tiles relative to one of them (exact lattice
// arithmetic, so a rigid motion leaves it unchanged), each with its live flag at each phase,
// and says how the object counts and is counted: where every tile of its cluster has a place
// of its own, by each object tile's neighbourhood (the placements of the tiles it counts and
// that count it, relative to it, with the weights), which fixes the ring; elsewhere by the
// ring's placements and the weights with which the whole cluster counts itself. It is the
// least such form over every choice of that tile among the object tiles of least value by
// what a congruence keeps and every cyclic shift of the phases. The code is short: a prefix
// with the kind, period and live count, then a 64-bit hash of the form. Forms are kept beside
// codes so that a census can refuse two forms on one code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automaton/StepGraph.h"
#include "census/Objects.h"
#include "census/TileTypes.h"
#include "geometry/Lattice.h"

namespace quorvel {

// Two layouts, told apart by their first value.
// Where the cluster has a place for each tile, the object's own tiles with their
// neighbourhoods, which fix the ring and every count that touches the object: [-1, period,
// object tiles, then per tile in ascending placement order: turn, mirror and the four shift
// coordinates; then per tile one word of phase flags per 31 phases (bit k: live at phase k);
// then per tile the hash of its neighbourhood as two values (high, low)]. A hash names one
// neighbourhood: every neighbourhood is noted by its hash before a form names it
// (noteNeighbourhood), which refuses a second one with the same hash.
// Otherwise the whole cluster: [period, tiles with ring, then per tile in ascending placement
// order its placement as above; then per tile its flags as above; then per tile its count of
// counted tiles within the cluster and (index, weight) pairs].
// The placements come first, so that most references lose on them alone.
using CanonicalForm = std::vector<int32_t>;

struct ObjectSighting {
    ObjectKind kind = ObjectKind::Still;
    int32_t period = 1;
    int32_t minAlive = 0;
    int32_t maxAlive = 0;
    int32_t tilesWithRing = 0;
    // A tile of the object live at the run's last step (its first tile when none is).
    int32_t firstTile = 0;
    // "s7_0123456789abcdef", "p2_12_...", "c1_9_..." for a constellation (period, most live).
    std::string code;
    std::shared_ptr<const CanonicalForm> form;
};

// A run's objects as a census tallies them, in the run's order. Most are of a shape the
// worker has met before, whose sighting its shapes keep for as long as the census runs: such an
// object is that sighting's address and its own first tile, so that handing it on copies
// neither a code nor a form. The others carry their own sighting, in `own`, in order.
struct RunSightings {
    struct Object {
        // Null for the next of `own`.
        const ObjectSighting* kept = nullptr;
        int32_t firstTile = 0;
    };
    std::vector<Object> objects;
    std::vector<ObjectSighting> own;

    void clear() {
        objects.clear();
        own.clear();
    }
    // An object that carries its own sighting, next in `own`.
    void addOwn(ObjectSighting sighting) {
        objects.push_back({nullptr, sighting.firstTile});
        own.push_back(std::move(sighting));
    }
    // Every object's sighting, copied whole, with its first tile.
    std::vector<ObjectSighting> whole() const;
};

ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph);
// The same with a worker's buffers.
ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph, ObjectScratch& scratch);
// The same for the object whose cluster scratch holds, built and valued (buildCluster,
// valueClusterTiles), so that a worker that has the cluster already builds it once.
ObjectSighting sightCluster(const CensusObject& object, const std::vector<Placement>& placements,
                            ObjectScratch& scratch);
// The canonical form of that cluster, of the given period, into `form`.
void canonicalFormOfCluster(const std::vector<Placement>& placements, int32_t period,
                            ObjectScratch& scratch, CanonicalForm& form);
// The sighting of an object whose cluster has a place for each tile, from its tiles' flags and
// neighbourhoods and the size of its cluster, without its ring.
ObjectSighting sightTypedObject(const CensusObject& object,
                                const std::vector<Placement>& placements,
                                const TypedObjectTiles& typed, int32_t tilesWithRing,
                                ObjectScratch& scratch);
// The object's tiles' phase flags into typed.flags and typed.flagWords.
void flagsOfObject(const CensusObject& object, TypedObjectTiles& typed);

// A form read back for drawing: each tile's relative placement and live flag per phase, its
// ring's tiles with them, dead at every phase.
struct CanonicalTile {
    Placement placement;
    std::vector<bool> liveAtPhase;
};
std::vector<CanonicalTile> tilesOfForm(const CanonicalForm& form);

}  // namespace quorvel

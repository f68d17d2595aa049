// The ash of a settled run split into objects. The tiles live at some phase of one period are
// grouped into clusters: two of them belong together when one counts the other or a third
// tile counts both, so nothing outside a cluster can ever feel it. A cluster whose tiles are
// one piece (each piece: tiles joined by counting each other directly) is an object. A
// cluster of several pieces is split into them when every piece, stepped alone, does exactly
// what it does in the run; otherwise the pieces need each other and the cluster is kept whole
// as a constellation. Every object is checked by stepping it alone on its tiles and ring.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "automaton/Rule.h"
#include "automaton/StepGraph.h"
#include "census/TileTypes.h"
#include "geometry/Lattice.h"

namespace quorvel {

enum class ObjectKind { Still, Oscillator, Constellation };

// "still", "oscillator", "constellation".
const char* objectKindName(ObjectKind kind);

struct CensusObject {
    ObjectKind kind = ObjectKind::Still;
    // The object's own period, a divisor of the run's.
    int32_t period = 1;
    // Tiles live at some phase, ascending.
    std::vector<int32_t> tiles;
    // Tiles outside the object that count one of its tiles, ascending; dead at every phase.
    // Left empty by a finder asked for no rings: a census needs an object's ring only when it
    // meets its shape for the first time, and makes it then.
    std::vector<int32_t> ring;
    // phases[k]: the object's live tiles k steps after the run's last step, ascending;
    // `period` of them.
    std::vector<std::vector<int32_t>> phases;
};

// Whether a tile with live-face sum `sum` lives after a step under `rule`.
bool nextAlive(const Rule& rule, bool alive, int32_t sum);

// The objects of a run whose live set at the run's last step and the following steps repeats
// with period phases.size(): phases[k] is the live set k steps after it, ascending. Ordered by
// their smallest tile. Throws when an object does not evolve alone as in the run, which the
// grouping rules out; it guards the grouping, not the input.
std::vector<CensusObject> findObjects(const StepGraph& graph, const Rule& rule,
                                      const std::vector<std::vector<int32_t>>& phases);

// Buffers kept between runs: the per-tile ones have an entry per tile of the world, -1 (or 0)
// between calls, so a run's cost follows its live tiles, not the world's size.
struct ObjectScratch {
    std::vector<int32_t> ashIndex;
    std::vector<uint8_t> tileMarks;
    // The grouping's: the ash, its two partitions and what each tile and piece falls in.
    std::vector<int32_t> ash;
    std::vector<int32_t> addedTiles;
    std::vector<int32_t> feelers;
    // Per tile of the world, -1 between calls: a ring tile's index in the alone check.
    std::vector<int32_t> ringIndex;
    std::vector<int32_t> felt;
    std::vector<int32_t> clusterParent;
    std::vector<int32_t> pieceParent;
    std::vector<uint64_t> phaseBits;
    std::vector<uint8_t> ashState;
    std::vector<int32_t> ashSince;
    std::vector<int32_t> numberOfRoot;
    std::vector<int32_t> pieceOf;
    std::vector<int32_t> clusterOf;
    std::vector<int32_t> pieceStart;
    std::vector<int32_t> pieceIndices;
    std::vector<int32_t> clusterStart;
    std::vector<int32_t> clusterPieces;
    std::vector<int32_t> wholeIndices;
    std::vector<int32_t> ring;
    std::vector<int32_t> clusterRing;
    std::vector<CensusObject> spareObjects;
    // The cluster of the last candidate built (buildCluster): its tiles and ring ascending,
    // whom each counts among them, each tile's phase flags (flagWords words a tile, bit k of
    // word k / 64 for phase k; a ring tile's are all 0) and, once valued (valueClusterTiles),
    // each object tile's value by what a congruence keeps, kNoValue for ring tiles. The alone
    // check, the shape lookup and the canonical form all read it, so it is built once.
    std::vector<int32_t> localTiles;
    std::vector<uint32_t> firstCounted;
    // Only its first firstCounted[n] entries are the cluster's: it only grows.
    std::vector<std::pair<int32_t, uint8_t>> counted;
    std::size_t flagWords = 1;
    std::vector<uint64_t> localFlags;
    static constexpr uint64_t kNoValue = ~uint64_t{0};
    std::vector<uint8_t> objectTile;
    std::vector<uint64_t> ownValue;
    std::vector<uint64_t> tileValue;
    uint64_t leastValue = kNoValue;
    std::vector<uint8_t> alive;
    std::vector<uint8_t> next;
    std::vector<int32_t> ringSums;
    // The canonical form's: the reference tiles, the flags in form words, the placements
    // relative to a reference and their order, and the form built for each reference.
    struct FormBuffers {
        std::vector<std::size_t> references;
        std::vector<uint32_t> flags;
        std::vector<uint32_t> shifted;
        std::vector<uint32_t> leastShifted;
        std::vector<Placement> relative;
        std::vector<uint64_t> sortKeys;
        std::vector<uint64_t> orderedKeys;
        std::vector<uint64_t> bestKeys;
        std::vector<std::size_t> order;
        std::vector<int32_t> ranks;
        std::vector<int32_t> ranked;
        std::vector<int32_t> form;
        std::vector<int32_t> least;
        std::vector<uint64_t> values;
    } form;
    // An object's tiles with their flags and neighbourhoods' hashes, for its form where its
    // cluster has a place for each tile, and a neighbourhood when made for one object alone.
    TypedObjectTiles typed;
    std::vector<NeighbourEntry> neighbourBuffer;
};
std::vector<CensusObject> findObjects(const StepGraph& graph, const Rule& rule,
                                      const std::vector<std::vector<int32_t>>& phases,
                                      ObjectScratch& scratch);

// Whom each of the n tiles local[0..n) counts among them, with what weight: tile i's entries
// (index among them, weight) are scratch.counted[firstCounted[i], firstCounted[i + 1]).
// scratch.ashIndex must hold each local tile's index, -1 for every other tile.
void countLocally(const StepGraph& graph, const int32_t* local, std::size_t n,
                  ObjectScratch& scratch);

// Whether a candidate object (tiles, ring, period and phases filled in, its phases those of
// the run restricted to its tiles) evolves alone as in the run: stepped from its phase 0 with
// every tile but its own and its ring's dead, it goes through its phases for a period and
// back, the ring staying dead.
bool evolvesAlone(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                  ObjectScratch& scratch);

// The tiles outside `tiles` (ascending) that count one of them, ascending, into `ring`.
void ringOf(const StepGraph& graph, const std::vector<int32_t>& tiles, ObjectScratch& scratch,
            std::vector<int32_t>& ring);

// The candidate's cluster, its tiles and the ring made from them (the candidate's own ring is
// not read), into scratch (localTiles, firstCounted, counted, flagWords, localFlags);
// scratch.ashIndex is left -1 everywhere.
void buildCluster(const StepGraph& graph, const CensusObject& candidate, ObjectScratch& scratch);
// evolvesAlone on the cluster built last, of the given period.
bool clusterEvolvesAlone(const Rule& rule, int32_t period, ObjectScratch& scratch);
// evolvesAlone stepped on the world's tables, without building the cluster: the candidate's
// phases are typed.flags (flagsOfObject), its ring is found from its tiles, and the count of
// its tiles and ring goes into `tilesWithRing`. scratch.ashIndex and scratch.ringIndex must be
// -1 for every tile, and are left so.
bool evolvesAloneOnWorld(const StepGraph& graph, const Rule& rule, const CensusObject& candidate,
                         const TypedObjectTiles& typed, ObjectScratch& scratch,
                         int32_t& tilesWithRing);
// Values the object tiles of the cluster built last by what a congruence and a cyclic shift of
// the phases keep (whom each counts among the object and the ring, the weights, how often it
// lives) into scratch.tileValue, the least into scratch.leastValue.
void valueClusterTiles(ObjectScratch& scratch);
// After valueClusterTiles, values the object tiles tied at the least value once more by their
// values and those of the tiles they count (the others get kNoValue): dearer, but it leaves
// few ties, and each tie is a reference the canonical form must try.
void refineClusterValues(ObjectScratch& scratch);

// findObjects with another answer to evolvesAlone, such as one that remembers the shapes it
// has checked. It must answer as evolvesAlone would.
using AloneCheck = std::function<bool(const CensusObject& candidate)>;
std::vector<CensusObject> findObjects(const StepGraph& graph,
                                      const std::vector<std::vector<int32_t>>& phases,
                                      ObjectScratch& scratch, const AloneCheck& check);
// The same from the live set at the run's last step, ascending, the run's period and the
// tiles each of the next period - 1 steps flips (flips[k - 1] for step k; later entries are
// not read): the phases' flags follow from the flips alone, at a cost of the ash and the
// flips rather than of `period` full live sets. The objects replace those in `objects`, whose
// buffers are reused, as are those of the candidates dropped (kept in the scratch).
// Without `withRings` the objects' and the candidates' rings are left empty.
void findObjects(const StepGraph& graph, const std::vector<int32_t>& live,
                 const std::vector<std::vector<int32_t>>& flips, int32_t period,
                 ObjectScratch& scratch, const AloneCheck& check,
                 std::vector<CensusObject>& objects, bool withRings = true);

}  // namespace quorvel

/*
 * Tests the layer that turns tile placements into neighbourhood types. Placements pack into 64-bit
 * words whose order follows (orientation, c0, c1, c2, c3), and distinctness holds only on the
 * genuine patch. neighbourhoodOf must agree with a plain reading of a step graph's counted and
 * dependants tables and must not change when the whole patch moves. TileTypes gives one number per
 * distinct neighbourhood content, and the noted-neighbourhood registry rejects a second content
 * under a hash it already holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "automaton/StepGraph.h"
#include "automaton/VertexStepGraph.h"
#include "census/TileTypes.h"
#include "run/World.h"
#include "support/TestWorlds.h"

namespace quorvel {
namespace {

Placement placementOf(int orientation, LatticePoint shift) {
    Placement p;
    // Orientations 12 to 23 are the mirrored versions of turns 0 to 11.
    p.turn = static_cast<uint8_t>(orientation % 12);
    p.mirror = orientation >= 12;
    p.shift = shift;
    return p;
}

TEST(TileTypes, PackedPlacementsRoundTripInTheOrderOfTheirValues) {
    struct Case {
        int orientation;
        LatticePoint shift;
        bool packs;
    };
    // Each shift coordinate packs only if it lies in -4096 to 4095; 4096 and -4097 each make
    // packPlacement return false.
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}, true},
        {23, {4095, 4095, 4095, 4095}, true},
        {12, {-4096, -4096, -4096, -4096}, true},
        {5, {-3, 7, 0, -1}, true},
        {11, {4096, 0, 0, 0}, false},
        {13, {0, 0, 0, -4097}, false},
    };
    for (const Case& c : cases) {
        const Placement p = placementOf(c.orientation, c.shift);
        uint64_t packed = 0;
        ASSERT_EQ(packPlacement(p, packed), c.packs) << c.orientation;
        if (c.packs) {
            EXPECT_TRUE(unpackPlacement(packed) == p) << c.orientation;
        }
    }
    // The words' order is the order of (orientation, c0, c1, c2, c3).
    std::mt19937 random(7);
    // Coordinates fall in -20 to 20, well within the packable range, so every pack must succeed.
    const auto coordinate = [&random] { return static_cast<int32_t>(random() % 41) - 20; };
    std::vector<std::pair<uint64_t, Placement>> placements;
    for (int i = 0; i < 400; ++i) {
        const Placement p = placementOf(static_cast<int>(random() % 24),
                                        {coordinate(), coordinate(), coordinate(), coordinate()});
        uint64_t packed = 0;
        ASSERT_TRUE(packPlacement(p, packed));
        placements.emplace_back(packed, p);
    }
    // Sorting by packed word must also leave the (orientation, c0..c3) tuples in nondecreasing
    // order.
    std::sort(placements.begin(), placements.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto key = [](const Placement& p) {
        return std::make_tuple(orientationOf(p), p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3);
    };
    for (std::size_t i = 1; i < placements.size(); ++i) {
        EXPECT_LE(key(placements[i - 1].second), key(placements[i].second));
    }
}

TEST(TileTypes, PlacesAreDistinctOnTheGenuinePatchOnly) {
    // An empty list counts as distinct. The same shift with different orientations is still
    // distinct, but repeating a placement is not.
    EXPECT_TRUE(placementsDistinct({}));
    const Placement a = placementOf(3, {1, 2, 3, 4});
    const Placement b = placementOf(15, {1, 2, 3, 4});
    EXPECT_TRUE(placementsDistinct({a, b}));
    EXPECT_FALSE(placementsDistinct({a, b, a}));

    const World genuine = testsupport::worldOf("Delta", 3, TilingKind::Spectre);
    const World quorvel = testsupport::worldOf("Delta", 3);
    EXPECT_TRUE(placementsDistinct(genuine.tiling.placements));
    EXPECT_FALSE(placementsDistinct(quorvel.tiling.placements));
    // Every cluster of the genuine patch has a place for each tile; on the quorvel patch
    // some clusters do not, and some (where no tile lies over another) do.
    const StepGraph genuineGraph = buildStepGraph(genuine.faces, 1);
    const StepGraph quorvelGraph = buildStepGraph(quorvel.faces, 1);
    int withPlaces = 0;
    int withoutPlaces = 0;
    // Every tile's one-step cluster must be distinct on the genuine patch. The quorvel patch must
    // have at least one tile of each kind.
    for (int32_t tile = 0; tile < static_cast<int32_t>(genuine.tiling.size()); ++tile) {
        EXPECT_TRUE(clusterPlacementsDistinct(genuineGraph, genuine.tiling.placements, {tile}));
        const bool distinct =
            clusterPlacementsDistinct(quorvelGraph, quorvel.tiling.placements, {tile});
        (distinct ? withPlaces : withoutPlaces) += 1;
    }
    EXPECT_GT(withPlaces, 0);
    EXPECT_GT(withoutPlaces, 0);
}

// Per tile its neighbours as (relative placement, weight counted, weight counting), read
// from the graph's two tables separately, with composePlacements.
std::vector<std::tuple<uint64_t, int, int>> plainNeighbourhood(
    const StepGraph& graph, const std::vector<Placement>& placements, int32_t tile) {
    // Neighbours are merged by tile from both tables. A neighbour found in only one table keeps 0
    // as its weight in the other.
    std::map<int32_t, std::pair<int, int>> weights;
    const auto t = static_cast<std::size_t>(tile);
    // The tables are laid out in compressed rows: tile t's entries run from start[t] up to
    // start[t+1].
    for (uint32_t e = graph.counted->start[t]; e < graph.counted->start[t + 1]; ++e) {
        weights[graph.counted->tiles[e]].first = graph.counted->weights[e];
    }
    for (uint32_t e = graph.dependants->start[t]; e < graph.dependants->start[t + 1]; ++e) {
        weights[graph.dependants->tiles[e]].second = graph.dependants->weights[e];
    }
    // Composing the inverse of the tile's own placement with each neighbour's placement cancels
    // any motion that was applied to the whole patch.
    const Placement undo = inversePlacement(placements[t]);
    std::vector<std::tuple<uint64_t, int, int>> entries;
    for (const auto& [other, w] : weights) {
        uint64_t packed = 0;
        EXPECT_TRUE(packPlacement(
            composePlacements(undo, placements[static_cast<std::size_t>(other)]), packed));
        entries.emplace_back(packed, w.first, w.second);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(TileTypes, TypesNumberNeighbourhoodsByContentOnEveryGraph) {
    const World world = testsupport::worldOf("Delta", 4, TilingKind::Spectre);
    const std::vector<Placement>& placements = world.tiling.placements;
    struct Case {
        const char* name;
        StepGraph graph;
    };
    const std::vector<Case> cases = {
        {"faces, weight 1", buildStepGraph(world.faces, 1)},
        {"faces, weight 2", buildStepGraph(world.faces, 2)},
        {"vertices", buildVertexStepGraph(world.tiling, 1)},
    };
    // The whole patch turned, mirrored and shifted: the same neighbourhoods.
    Placement motion = placementOf(17, {2, -5, 1, 3});
    std::vector<Placement> moved;
    for (const Placement& p : placements) {
        moved.push_back(composePlacements(motion, p));
    }
    TileTypes types(placements);
    std::map<int32_t, std::vector<std::tuple<uint64_t, int, int>>> contentOfType;
    std::map<std::vector<std::tuple<uint64_t, int, int>>, int32_t> typeOfContent;
    std::vector<NeighbourEntry> entries;
    std::vector<NeighbourEntry> movedEntries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int32_t> typesOfGraph;
        for (int32_t tile = 0; tile < static_cast<int32_t>(placements.size()); ++tile) {
            const auto plain = plainNeighbourhood(c.graph, placements, tile);
            // neighbourhoodOf refills the reused entries vector with one entry per neighbour, in
            // the plain reading's sorted packed order.
            neighbourhoodOf(c.graph, placements, tile, entries);
            std::vector<std::tuple<uint64_t, int, int>> made;
            for (const NeighbourEntry& e : entries) {
                made.emplace_back(e.packed, e.counted, e.counting);
            }
            ASSERT_EQ(made, plain) << "tile " << tile;
            neighbourhoodOf(c.graph, moved, tile, movedEntries);
            EXPECT_TRUE(movedEntries == entries) << "tile " << tile;

            // Asking for the same tile twice must return the same type number.
            const int32_t type = types.typeOf(c.graph, tile);
            ASSERT_EQ(types.typeOf(c.graph, tile), type);
            ASSERT_EQ(types.entryCount(type), entries.size());
            EXPECT_TRUE(std::equal(entries.begin(), entries.end(), types.entries(type)));
            EXPECT_EQ(types.hash(type), hashOfNeighbourhood(entries.data(), entries.size()));
            // Numbered, it is noted, so that a form may name it by its hash.
            EXPECT_TRUE(notedNeighbourhood(types.hash(type)) == entries) << "tile " << tile;
            // One number for one content, across the graphs too.
            const auto [known, added] = contentOfType.emplace(type, plain);
            EXPECT_EQ(known->second, plain) << "tile " << tile;
            const auto [numbered, first] = typeOfContent.emplace(plain, type);
            EXPECT_EQ(numbered->second, type) << "tile " << tile;
            typesOfGraph.insert(type);
        }
        // Each graph must split the patch into more than one type.
        EXPECT_GT(typesOfGraph.size(), 1u);
    }
}

TEST(TileTypes, NotedNeighbourhoodsRefuseASecondOneWithTheSameHash) {
    // Made-up entries under made-up hashes: no patch gives these.
    const uint64_t hash = 0x0123456789ABCDEFULL;
    const std::vector<NeighbourEntry> first = {{5, 1, 1}, {9, 2, 0}};
    std::vector<NeighbourEntry> second = first;
    // The second neighbourhood differs from the first only in the counting weight of its last
    // entry.
    second[1].counting = 2;
    noteNeighbourhood(hash, first.data(), first.size());
    // The same one again is no conflict.
    noteNeighbourhood(hash, first.data(), first.size());
    EXPECT_TRUE(notedNeighbourhood(hash) == first);
    // Both the full two-entry list and the one-entry prefix conflict with what is already noted.
    // The prefix differs in length even though its single entry matches.
    for (const std::size_t count : {std::size_t{2}, std::size_t{1}}) {
        try {
            noteNeighbourhood(hash, second.data(), count);
            ADD_FAILURE() << "a second neighbourhood of " << count << " entries was noted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Two tile neighbourhoods share the hash " + std::to_string(hash));
        }
    }
    // A rejected note leaves the first neighbourhood in place.
    EXPECT_TRUE(notedNeighbourhood(hash) == first);
    // Asking for a hash that was never noted throws.
    EXPECT_THROW(notedNeighbourhood(hash + 1), std::logic_error);
}

}  // namespace
}  // namespace quorvel

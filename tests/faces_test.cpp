/*
 * Checks that edge keys round each endpoint coordinate to millionths and ignore edge direction,
 * and that the face graph's slot tables come out as expected. Slot j of a tile covers the edge
 * from vertex j to vertex j+1 and holds the index of the tile that shares that edge, or -1 when no
 * tile does. Hand-made fixtures, fixed tables from the real patches and a plain reference builder
 * each supply expected tables. The slotsOf and tilingOf helpers turn a FaceGraph or a
 * reference::Tiling into nested vectors, so that whole tables compare with a single EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "Reference.h"
#include "faces/EdgeKey.h"
#include "faces/FaceGraph.h"
#include "parallel/WorkerPool.h"
#include "support/TestWorlds.h"
#include "tiling/Patch.h"

namespace {

using namespace quorvel;

using Slots = std::vector<std::vector<int32_t>>;

// Copies each reference tile's neighbours vector in tile order, so the result has as many rows as
// the tiling has tiles.
Slots slotsOf(const reference::Tiling& tiling) {
    Slots slots;
    for (const reference::Tile& tile : tiling) {
        slots.push_back(tile.neighbours);
    }
    return slots;
}

Slots slotsOf(const FaceGraph& graph) {
    Slots slots;
    for (std::size_t tile = 0; tile < graph.tileCount(); ++tile) {
        slots.emplace_back(graph.slotsOf(tile), graph.slotsOf(tile) + FaceGraph::kSlotsPerTile);
    }
    return slots;
}

// Only the label and the polygon are set on each tile; buildFaceGraphPlain fills in the neighbours
// afterwards.
reference::Tiling tilingOf(const std::vector<Polygon>& polygons) {
    reference::Tiling tiling;
    for (const Polygon& polygon : polygons) {
        reference::Tile tile;
        tile.label = "Test";
        tile.polygon = polygon;
        tiling.push_back(tile);
    }
    return tiling;
}

// --- Edge keys --------------------------------------------------------------------------

struct KeyCase {
    Vec2 a;
    Vec2 b;
    const char* key;
};

// Each coordinate is multiplied by 1e6 and rounded, and the smaller endpoint comes first. For
// example, (1.5, -0.866...) becomes 1500000,-866025, which sorts after (1,0) at 1000000,0. In the
// last row, 2.5 rounds to 3, -2.5 to -3, and both -0.4 and -0.0 round to 0.
TEST(EdgeKey, ExampleRows) {
    const KeyCase cases[] = {
        {{0, 0}, {1, 0}, "0,0,1000000,0"},
        {{1, 0}, {0, 0}, "0,0,1000000,0"},
        {{0, 1}, {0, 0}, "0,0,0,1000000"},
        {{1.5, -0.8660254037844386}, {1, 0}, "1000000,0,1500000,-866025"},
        {{0.0000025, -0.0000025}, {-0.0000004, -0.0}, "0,0,3,-3"},
    };
    for (const KeyCase& c : cases) {
        // Each key is checked with its endpoints in both orders, which shows that the key does not
        // depend on the edge's direction.
        EXPECT_EQ(edgeKey(c.a, c.b), c.key) << c.key;
        EXPECT_EQ(edgeKey(c.b, c.a), c.key) << c.key;
    }
}

TEST(EdgeKey, OrdersEndpointsByRoundedIntegersOnly) {
    // Unrounded, 0.0000001 > 0.00000004, but both round to 0, so y decides the order.
    EXPECT_EQ(edgeKey({0.0000001, 5}, {0.00000004, 1}), "0,1000000,0,5000000");
    // A zero-length edge still produces a four-number key, with the same point repeated.
    EXPECT_EQ(edgeKey({2, 3}, {2, 3}), "2000000,3000000,2000000,3000000");
}

// Every value is compared against std::llround of v * 1e6, including large values such as 1e12,
// whose product of 1e18 still fits in int64. The value 1e300 / 1e290 is computed at run time
// rather than written as a literal.
TEST(EdgeKey, RoundingMatchesLlroundHalvesAwayFromZero) {
    const double values[] = {0.0,          -0.0,
                             0.0000004,    -0.0000004,
                             0.0000005,    -0.0000005,
                             0.0000025,    -0.0000025,
                             0.0000035,    -0.0000035,
                             1.0000005,    -1.0000015,
                             123.4567895,  0.49999999999999994e-6,
                             1e12,         -1e12,
                             4.5e9,        -4503599627.3704975,
                             1e300 / 1e290};
    for (const double v : values) {
        EXPECT_EQ(quantiseCoordinate(v), std::llround(v * 1000000.0)) << v;
    }
    // Halfway products of exactly representable inputs go away from zero.
    for (int32_t k = -20; k <= 20; ++k) {
        const double half = (k + 0.5) / 64.0;  // exact in binary; times 1e6 ends in .5
        const double product = half * 1000000.0;
        // This assertion guards the premise of the loop: if the product were not exactly halfway,
        // the rounding checks below would prove nothing.
        ASSERT_EQ(product, std::floor(product) + 0.5) << k;  // the product is exactly halfway
        EXPECT_EQ(quantiseCoordinate(half), std::llround(product)) << k;
        // Spells out the rule directly: add 0.5 to a positive product or subtract 0.5 from a
        // negative one, then truncate. For k = 0, 0.5 / 64 = 0.0078125 and the product 7812.5
        // gives 7813; for k = -1 the product -7812.5 gives -7813.
        EXPECT_EQ(quantiseCoordinate(half), product > 0 ? static_cast<int64_t>(product + 0.5)
                                                        : static_cast<int64_t>(product - 0.5))
            << k;
    }
    // Negative zero and small negative values must print as "0" and not "-0", so that text keys
    // cannot differ only by the sign of zero.
    EXPECT_EQ(std::to_string(quantiseCoordinate(-0.0)), "0");
    EXPECT_EQ(std::to_string(quantiseCoordinate(-0.0000004)), "0");
}

struct NoiseCase {
    double x;
    double noisyX;
    bool match;
};

// Builds two triangles that share the edge from (x,0) to (1,1), walked in opposite directions.
// They pair only when x and noisyX quantise to the same integer.
TEST(EdgeKey, NoiseMatchesUnlessItStraddlesAHalf) {
    const NoiseCase cases[] = {
        {0.3, 0.1 + 0.2, true},               // 0.30000000000000004
        {0.0000025, 0.00000250000001, true},  // both round up to 3
        {0.7071067811865476, 0.7071067811865475, true},
        {0.0000025, 0.0000024999999, false},    // 2.5 goes to 3, 2.4999999 to 2
        {-0.0000025, -0.0000024999999, false},  // -3 against -2
        {1.0000005, 1.0000004999999, false},
    };
    for (const NoiseCase& c : cases) {
        const bool same = edgeKey({c.x, 0}, {1, 1}) == edgeKey({1, 1}, {c.noisyX, 0});
        EXPECT_EQ(same, c.match) << c.x << " vs " << c.noisyX;
        const Slots slots =
            faceSlotsOf({{{c.x, 0}, {1, 1}, {0, 1}}, {{1, 1}, {c.noisyX, 0}, {2, 0}}});
        // Slot 0 is the shared edge in both triangles. When the two keys differ, neither triangle
        // names the other and both slots stay -1.
        EXPECT_EQ(slots[0][0], c.match ? 1 : -1) << c.x << " vs " << c.noisyX;
        EXPECT_EQ(slots[1][0], c.match ? 0 : -1) << c.x << " vs " << c.noisyX;
    }
}

// --- Face graph on hand-made tilings ----------------------------------------------------

TEST(FaceGraph, EmptyAndSimpleTilings) {
    // Empty input gives no slots, and a lone square has no neighbours, so all four of its slots
    // are -1.
    EXPECT_TRUE(faceSlotsOf({}).empty());
    EXPECT_TRUE(buildFaceGraph(Tiling{}).slots.empty());
    EXPECT_EQ(faceSlotsOf({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), (Slots{{-1, -1, -1, -1}}));
}

struct FixtureCase {
    const char* name;
    std::vector<Polygon> polygons;
    Slots slots;
};

TEST(FaceGraph, HandMadeFixtures) {
    const Polygon unitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // In the notch case, the square's edges 0, 1 and 3 match the octagon's edges 4, 3 and 5, while
    // its edge 2 meets nothing. Partial overlap and the T-junction both have collinear edges whose
    // endpoints differ, so those edges do not match. In the degenerate polygon, edges 0 and 1 run
    // (0,0)-(1,0) and back, share a key, and so each names tile 0 itself.
    const FixtureCase cases[] = {
        {"shared edge, opposite directions",
         {unitSquare, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}},
         {{-1, 1, -1, -1}, {-1, -1, -1, 0}}},
        {"shared edge, same direction",
         {unitSquare, {{1, 0}, {1, 1}, {2, 1}, {2, 0}}},
         {{-1, 1, -1, -1}, {0, -1, -1, -1}}},
        {"three consecutive edges around a notch",
         {{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
          {{1, 1}, {2, 1}, {2, 3}, {1, 3}}},
         {{-1, -1, -1, 1, 1, 1, -1, -1}, {0, 0, -1, 0}}},
        {"partial overlap",
         {unitSquare, {{1, 0.5}, {2, 0.5}, {2, 1.5}, {1, 1.5}}},
         {{-1, -1, -1, -1}, {-1, -1, -1, -1}}},
        {"T-junction",
         {{{0, 0}, {2, 0}, {2, 1}, {0, 1}},
          {{0, 1}, {1, 1}, {1, 2}, {0, 2}},
          {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
         {{-1, -1, -1, -1}, {-1, 2, -1, -1}, {-1, -1, -1, 1}}},
        {"degenerate polygon names itself",
         {{{0, 0}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}}},
         {{0, 0, -1, -1, -1}}},
    };
    // Every fixture must give the same table from faceSlotsOf and from the plain reference
    // builder.
    for (const FixtureCase& c : cases) {
        EXPECT_EQ(faceSlotsOf(c.polygons), c.slots) << c.name;
        reference::Tiling plain = tilingOf(c.polygons);
        reference::buildFaceGraphPlain(plain);
        EXPECT_EQ(slotsOf(plain), c.slots) << c.name << " (plain reference)";
    }
}

// An n-gon of its own around `centre`; when `edge` >= 0, that edge runs from `from` to `to`.
Polygon polygonAround(Vec2 centre, int32_t edge, Vec2 from, Vec2 to) {
    // Builds an octagon of unit radius. The test places centres 10 apart, so only the edges it
    // overwrites can coincide with edges of other tiles.
    const int32_t n = 8;
    Polygon polygon;
    for (int32_t k = 0; k < n; ++k) {
        const double angle = (k * 2.0 * 3.141592653589793) / n;
        polygon.push_back({centre.x + std::cos(angle), centre.y + std::sin(angle)});
    }
    // Overwriting vertices edge and edge+1 forces that one edge to run from `from` to `to`,
    // leaving the other edges regular.
    if (edge >= 0) {
        polygon[static_cast<std::size_t>(edge)] = from;
        polygon[static_cast<std::size_t>((edge + 1) % n)] = to;
    }
    return polygon;
}

TEST(FaceGraph, ThreeEntryGroupNamesTheLastAndTheNextToLast) {
    const Vec2 p = {-50, -50};
    const Vec2 q = {-50, -49};
    std::vector<Polygon> polygons;
    for (int32_t t = 0; t < 10; ++t) {
        const Vec2 centre = {10.0 * t, 0};
        // Tiles 0, 5 and 9 carry the shared edge, at edges 4, 2 and 7 respectively; all other
        // tiles are plain octagons.
        const int32_t edge = t == 0 ? 4 : t == 5 ? 2 : t == 9 ? 7 : -1;
        // Tile 5 walks the edge from q to p, which still gives the same key.
        polygons.push_back(t == 5 ? polygonAround(centre, edge, q, p)
                                  : polygonAround(centre, edge, p, q));
    }
    // The expected table encodes a rule: every entry in the group except the last names the last
    // entry, in tile order, and the last entry names the next-to-last.
    Slots expected(10, std::vector<int32_t>(8, -1));
    expected[0][4] = 9;
    expected[5][2] = 9;
    expected[9][7] = 5;
    EXPECT_EQ(faceSlotsOf(polygons), expected);

    // The same three keys, entered as a group of four: a fourth entry takes over as "last".
    polygons[7] = polygonAround({70, 0}, 1, p, q);
    expected[0][4] = 9;
    expected[5][2] = 9;
    expected[7][1] = 9;
    // Tile 9 is still the last entry, but it now names tile 7, which has become the next-to-last.
    expected[9][7] = 7;
    EXPECT_EQ(faceSlotsOf(polygons), expected);
}

// --- Face graph on the real tilings -----------------------------------------------------

Slots realSlots(const std::string& root, int32_t depth, TilingKind kind = TilingKind::Quorvel) {
    // Expands a patch from the root label to the given depth, then builds its face graph.
    return slotsOf(buildFaceGraph(expandPatch(root, depth, kind)));
}

// Converts each tile label to its name, keeping tile order.
std::vector<std::string> labelsOf(const Tiling& tiling) {
    std::vector<std::string> labels;
    for (const TileLabel label : tiling.labels) {
        labels.push_back(tileLabelName(label));
    }
    return labels;
}

// At depth 0, Gamma has two tiles with 14 slots each. Gamma1's edges 6 to 9 meet Gamma2, and
// Gamma2's edges 0, 1, 12 and 13 meet Gamma1. Both tiling kinds must give this same table.
TEST(FaceGraphReal, GammaDepthZeroSharesFourEdges) {
    for (const TilingKind kind : {TilingKind::Quorvel, TilingKind::Spectre}) {
        const Tiling tiling = expandPatch("Gamma", 0, kind);
        EXPECT_EQ(labelsOf(tiling), (std::vector<std::string>{"Gamma1", "Gamma2"}));
        const Slots expected = {
            {-1, -1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1},
            {0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0},
        };
        EXPECT_EQ(slotsOf(buildFaceGraph(tiling)), expected) << tilingName(kind);
    }
}

// The same nine labels and the same slot table are expected for both tiling kinds at depth 1.
TEST(FaceGraphReal, DeltaDepthOneSlotTable) {
    const std::vector<std::string> labels = {"Xi", "Delta", "Xi",     "Phi",   "Sigma",
                                             "Pi", "Phi",   "Gamma1", "Gamma2"};
    const Slots expected = {
        {7, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1},
        {8, 8, 0, 0, 0, -1, -1, 2, 2, 2, 3, 3, 8, 8},
        {1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 3, 3},
        {1, 1, 2, 2, 2, -1, -1, -1, -1, -1, -1, 4, 4, 4},
        {8, 8, 3, 3, 3, -1, -1, 5, 5, 5, 6, 6, 8, 8},
        {4, 4, 4, -1, -1, -1, -1, -1, -1, -1, -1, 6, 6, 6},
        {4, 4, 5, 5, 5, -1, -1, -1, -1, -1, -1, 7, 8, 8},
        {-1, -1, -1, 0, 0, 0, 8, 8, 8, 8, 6, -1, -1, -1},
        {7, 7, 1, 1, 1, 1, 4, 4, 4, 4, 6, 6, 7, 7},
    };
    for (const TilingKind kind : {TilingKind::Quorvel, TilingKind::Spectre}) {
        const Tiling tiling = expandPatch("Delta", 1, kind);
        EXPECT_EQ(labelsOf(tiling), labels);
        EXPECT_EQ(slotsOf(buildFaceGraph(tiling)), expected) << tilingName(kind);
    }
}

struct FigureCase {
    int32_t depth;
    std::size_t slots;
    std::size_t named;
    int64_t slotSum;
};

// These are summary figures rather than full tables. Each slot count is 14 per tile: 994 is 71
// tiles and 7826 is 559 tiles. The slot sum includes the -1 entries.
TEST(FaceGraphReal, DeltaFigures) {
    const FigureCase cases[] = {{2, 994, 802, 33212}, {3, 7826, 7478, 3249636}};
    for (const FigureCase& c : cases) {
        std::size_t slots = 0;
        std::size_t named = 0;
        int64_t slotSum = 0;
        for (const std::vector<int32_t>& tileSlots : realSlots("Delta", c.depth)) {
            slots += tileSlots.size();
            for (const int32_t slot : tileSlots) {
                named += slot >= 0 ? 1 : 0;
                slotSum += slot;
            }
        }
        EXPECT_EQ(slots, c.slots) << "depth " << c.depth;
        EXPECT_EQ(named, c.named) << "depth " << c.depth;
        EXPECT_EQ(slotSum, c.slotSum) << "depth " << c.depth;
    }
}

// At every depth from 0 to 3, and for both tiling kinds, each root other than Gamma and Delta must
// give exactly Delta's slot table.
TEST(FaceGraphReal, EveryRootButGammaGivesDeltaSlots) {
    for (const TilingKind kind : {TilingKind::Quorvel, TilingKind::Spectre}) {
        for (int32_t depth = 0; depth <= 3; ++depth) {
            const Slots delta = realSlots("Delta", depth, kind);
            for (const std::string& root : testsupport::kRootLabels) {
                if (root != "Gamma" && root != "Delta") {
                    EXPECT_EQ(realSlots(root, depth, kind), delta) << root << " depth " << depth;
                }
            }
        }
    }
}

// On both patches: quorvel's, where most groups are crowded, and the Spectre tiling, keyed
// exactly (alone and on several threads), against the plain reading's rounded text keys
// (which still agree there).
TEST(FaceGraphReal, MatchesPlainReference) {
    struct Case {
        TilingKind kind;
        int32_t shallowest;
        int32_t deepest;
        std::vector<std::string> roots;
    };
    const std::vector<std::string> allRoots(testsupport::kRootLabels.begin(),
                                            testsupport::kRootLabels.end());
    // Spectre depths 5 and 6 are checked only from the Delta and Gamma roots.
    const Case cases[] = {{TilingKind::Quorvel, 0, 3, allRoots},
                          {TilingKind::Spectre, 0, 4, allRoots},
                          {TilingKind::Spectre, 5, 6, {"Delta", "Gamma"}}};
    for (const Case& c : cases) {
        for (const std::string& root : c.roots) {
            for (int32_t depth = c.shallowest; depth <= c.deepest; ++depth) {
                SCOPED_TRACE(std::string(tilingName(c.kind)) + " " + root + " depth " +
                             std::to_string(depth));
                const Tiling tiling = expandPatch(root, depth, c.kind);
                // The reference is built from the tiling's outlines alone, wrapped by tilingOf.
                reference::Tiling plain = tilingOf(testsupport::outlinesOf(tiling));
                reference::buildFaceGraphPlain(plain);
                const auto expected = slotsOf(plain);
                EXPECT_EQ(slotsOf(buildFaceGraph(tiling)), expected);
                // Supertiles split between threads, each with a table of open edges: the
                // same slots.
                if (c.kind == TilingKind::Spectre && depth >= 5) {
                    // With 2, 3 and 7 threads, the pool splits the work differently each time, but
                    // the slots must still match.
                    for (const std::size_t threads : {2, 3, 7}) {
                        WorkerPool pool(threads);
                        EXPECT_EQ(slotsOf(buildFaceGraph(tiling, &pool)), expected)
                            << threads << " threads";
                    }
                }
            }
        }
    }
}

}  // namespace

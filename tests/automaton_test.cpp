/*
 * Tests the tile automaton end to end: the per-tile random stream that seeds a population, the
 * step rule on small hand-made worlds, the step graph built from face slots, the vertex
 * neighbourhood graph and the text form of sum-set rules. Most checks compare an Automaton, in
 * every step mode and thread count listed in kStepConfigs, against the stepping in the reference
 * namespace. Both advance one step at a time, and after each step they must agree on alive flags,
 * ages, live count, largest age and the list of flipped tiles. Face graphs of expanded patches are
 * built once per kind and depth by patchFaces and shared by the tests. Hand-made worlds come from
 * flatFixture, which pads each tile's slot list with -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Reference.h"
#include "automaton/Automaton.h"
#include "automaton/Seeding.h"
#include "automaton/StepGraph.h"
#include "automaton/VertexStepGraph.h"
#include "run/RunPipeline.h"
#include "support/TestWorlds.h"

namespace quorvel {
namespace {

// ---- Seeding ----

TEST(TileUniform, SeedOneGivesTheKnownValuesForTheFirstSixTiles) {
    // The uniforms of tiles 0 to 5 under seed 1. They are compared with exact equality, so any
    // change to the mixing or to the bit-to-double step changes at least one of them.
    const double expected[] = {0.5665615751722809,  0.13259515855226434, 0.6474806325420278,
                               0.37245078886659466, 0.4831176326625798,  0.3771493705547767};
    for (uint64_t j = 0; j < 6; ++j) {
        // EXPECT_EQ on doubles is deliberate: the stream must reproduce bit for bit, not merely
        // approximately.
        EXPECT_EQ(tileUniform(j, 1), expected[j]) << "tile " << j;
    }
}

// Each stage is checked on its own, so a change to how index and seed form the input fails
// different assertions from a change to the output mixing.
TEST(TileUniform, MixStepsMatchSplitMix64) {
    EXPECT_EQ(tileMixInput(0, 1), 0x9E3779B97F4A7C16ULL);
    EXPECT_EQ(splitMix64Output(tileMixInput(0, 1)), 0x910A2DEC89025CC1ULL);
    // The first output of SplitMix64 from state 0.
    EXPECT_EQ(splitMix64Output(tileMixInput(0, 0)), 0xE220A8397B1DCDAFULL);
    // A uniform keeps the top 53 bits of the 64-bit output (the shift by 11) and scales them by
    // 2^-53. The result therefore lies in [0, 1) and is never 1.
    EXPECT_EQ(tileUniform(0, 1), static_cast<double>(0x910A2DEC89025CC1ULL >> 11) * 0x1.0p-53);
    // Index, seed and increment wrap modulo 2^64.
    EXPECT_EQ(tileMixInput(1, ~uint64_t{0}), 7918u + 0x9E3779B97F4A7C15ULL);
}

// 559 tiles, seed 1 and density 0.42 are the run's defaults. The threaded seeding must give
// identical vectors, so a tile's state depends only on its index and the seed, never on the thread
// that seeds it.
TEST(SeedPopulation, DefaultRunStartsWith248LiveTilesAgedOne) {
    const Population population = seedPopulation(559, 1, 0.42);
    // Shared between threads, the tiles are seeded alike.
    WorkerPool pool(3);
    // Three workers split the 559 tiles. Equality with the single-threaded result shows the split
    // leaves no trace in the output.
    const Population threaded = seedPopulation(559, 1, 0.42, &pool);
    EXPECT_EQ(threaded.alive, population.alive);
    EXPECT_EQ(threaded.age, population.age);
    int32_t live = 0;
    for (std::size_t j = 0; j < 559; ++j) {
        // A tile is alive exactly when the density is strictly greater than its uniform. A live
        // tile starts at age 1 and a dead one at age 0.
        EXPECT_EQ(population.alive[j] != 0, 0.42 > tileUniform(j, 1)) << "tile " << j;
        EXPECT_EQ(population.age[j], population.alive[j] != 0 ? 1u : 0u) << "tile " << j;
        live += population.alive[j];
    }
    // 248 of the 559 tiles start alive, about 44 percent for a density of 0.42.
    EXPECT_EQ(live, 248);
    // These follow from the uniforms tested above, with density 0.42. Tile 0 has 0.567, which is
    // not below 0.42, so it is dead. Tile 1 has 0.133 and is alive. Tile 2 has 0.647 and is dead,
    // tile 3 has 0.372 and is alive, tile 4 has 0.483 and is dead, and tile 5 has 0.377 and is
    // alive.
    const uint8_t firstSix[] = {0, 1, 0, 1, 0, 1};
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(population.alive[j], firstSix[j]) << "tile " << j;
    }
}

// Under the strict rule, density 0 can never exceed a uniform in [0, 1), so every tile is dead.
// Density 1 always exceeds it, so every tile is alive at age 1.
TEST(SeedPopulation, DensityZeroGivesNoneAndOneGivesAllAndBuffersAreReused) {
    Population population = seedPopulation(559, 1, 0.42);
    for (const double density : {0.0, 1.0}) {
        // The same Population, sized 559 beforehand, is refilled in place. Its vectors must come
        // back at exactly 100 entries, neither kept at 559 nor appended to.
        seedPopulationInto(population, 100, 1, density);
        ASSERT_EQ(population.alive.size(), 100u);
        ASSERT_EQ(population.age.size(), 100u);
        for (std::size_t j = 0; j < 100; ++j) {
            EXPECT_EQ(population.alive[j], density == 1.0 ? 1 : 0) << "density " << density;
            EXPECT_EQ(population.age[j], density == 1.0 ? 1u : 0u) << "density " << density;
        }
    }
}

// ---- The rule on small hand-made worlds ----

// Tiles whose slots are the given ones (the rest -1), alive as given with age 1.
struct Fixture {
    FaceGraph faces;
    Population population;
};

// Declared here because fixture needs it, while its definition sits with the step-graph tests
// further down.
FaceGraph flatFixture(const std::vector<std::vector<int32_t>>& named);

// `alive` needs one entry per tile in `slots`; this helper does not check it. Ages are set to 1
// for live tiles and 0 for dead ones, as seeding sets them.
Fixture fixture(const std::vector<std::vector<int32_t>>& slots, const std::vector<bool>& alive) {
    Fixture made{flatFixture(slots), {}};
    for (const bool live : alive) {
        made.population.alive.push_back(live ? 1 : 0);
        made.population.age.push_back(live ? 1 : 0);
    }
    return made;
}

// Runs one step both ways, the plain reading and the Automaton, checks that they agree and
// hands back the plain result.
Fixture stepBothWays(const Fixture& start, const Rule& rule) {
    // The plain copy is stepped in place by the reference. The Automaton gets its own step graph,
    // built from the starting faces at the rule's face weight.
    Fixture plain = start;
    reference::stepAutomatonPlain(plain.faces, rule, plain.population);
    Automaton automaton(
        std::make_shared<const StepGraph>(buildStepGraph(start.faces, rule.faceWeight)), rule,
        start.population);
    automaton.step();
    // Any disagreement is reported here, but the plain result is still returned so the caller's
    // own checks run too.
    EXPECT_EQ(automaton.population().alive, plain.population.alive);
    EXPECT_EQ(automaton.population().age, plain.population.age);
    // The plain result is handed back so that a caller can chain calls and step on from the
    // reference state.
    return plain;
}

bool aliveAt(const Fixture& world, std::size_t tile) {
    return world.population.alive[tile] != 0;
}

uint32_t ageAt(const Fixture& world, std::size_t tile) {
    return world.population.age[tile];
}

// Tile 0 names tile 1 in three of its slots and tile 1 names tile 0 in three. Tile 0's sum is its
// slot count capped at the face weight: min(weight, 3).
TEST(StepAutomaton, OneNeighbourAcrossThreeFacesAddsItsCappedFaceCount) {
    // Tile 0 (dead) shares three faces with live tile 1; tile 0 is born exactly when `birth`
    // equals its sum.
    const Fixture start = fixture({{1, -1, 1, 1}, {0, 0, 0}}, {false, true});
    struct Case {
        int32_t faceWeight;
        int32_t sum;
    };
    // Weights 1, 2 and 3 give sums 1, 2 and 3. Weights 4 and 6 both stay at 3, because only three
    // slots name the neighbour.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{6, 3}}) {
        for (int32_t birth = 0; birth <= 4; ++birth) {
            // Survival spans 0 to 14, so live tile 1 survives whatever happens. Only tile 0's
            // birth depends on `birth`, and it happens exactly when birth equals the capped sum.
            const Fixture after = stepBothWays(start, Rule{birth, 0, 14, c.faceWeight});
            EXPECT_EQ(aliveAt(after, 0), birth == c.sum)
                << "weight " << c.faceWeight << " birth " << birth;
        }
    }
}

// Rule{3,1,1,1} keeps the tile, since sum 1 is in 1-1. Rule{3,1,1,2} raises the sum to 2, which
// falls outside 1-1, so the tile dies. Rule{3,2,2,2} keeps it again, since sum 2 is in 2-2.
TEST(StepAutomaton, SelfNamedSlotsCountLikeAnyOther) {
    // A live tile naming itself in two slots: sum 1 at weight 1, 2 at weight 2.
    const Fixture start = fixture({{0, 0, -1}}, {true});
    EXPECT_TRUE(aliveAt(stepBothWays(start, Rule{3, 1, 1, 1}), 0));
    EXPECT_FALSE(aliveAt(stepBothWays(start, Rule{3, 1, 1, 2}), 0));
    EXPECT_TRUE(aliveAt(stepBothWays(start, Rule{3, 2, 2, 2}), 0));
}

// Under B0/S0-0 every tile with sum 0 is born or kept. Dead isolated tile 0 is born at age 1, and
// live isolated tile 1 survives and ages to 2.
TEST(StepAutomaton, BirthZeroBearsIsolatedTilesAndSurviveMinZeroKeepsThem) {
    // Tiles 0 and 1 have no neighbours at all; tile 2 is dead beside live tile 3.
    const Fixture start = fixture({{-1, -1}, {-1}, {3}, {2}}, {false, true, false, false});
    const Fixture bornAndKept = stepBothWays(start, Rule{0, 0, 0, 1});
    EXPECT_TRUE(aliveAt(bornAndKept, 0));
    EXPECT_EQ(ageAt(bornAndKept, 0), 1u);
    EXPECT_TRUE(aliveAt(bornAndKept, 1));
    EXPECT_EQ(ageAt(bornAndKept, 1), 2u);
    // Tile 2 and 3 start with sum 0: both are born.
    EXPECT_TRUE(aliveAt(bornAndKept, 2));
    EXPECT_TRUE(aliveAt(bornAndKept, 3));

    // With surviveMin 1 the isolated live tile dies, and an isolated dead one is still born.
    const Fixture swapped = stepBothWays(start, Rule{0, 1, 14, 1});
    EXPECT_TRUE(aliveAt(swapped, 0));
    EXPECT_FALSE(aliveAt(swapped, 1));
    EXPECT_EQ(ageAt(swapped, 1), 0u);
}

// Under B1/S1-1 both tiles read the population from before the step. Live tile 0 sees sum 0 and
// dies, while dead tile 1 sees sum 1 and is born.
TEST(StepAutomaton, BirthsAndDeathsInOneStepNeverSeeEachOther) {
    // Tile 0 (live) and tile 1 (dead) are neighbours; B1/S1-1 kills 0 (sum 0) and bears 1
    // (sum 1). Had 1's birth been seen, 0 would survive; had 0's death been seen, 1 would not
    // be born.
    Fixture world = stepBothWays(fixture({{1}, {0}}, {true, false}), Rule{1, 1, 1, 1});
    EXPECT_FALSE(aliveAt(world, 0));
    EXPECT_TRUE(aliveAt(world, 1));
    EXPECT_EQ(ageAt(world, 0), 0u);
    EXPECT_EQ(ageAt(world, 1), 1u);
    // And back again: they keep trading places.
    world = stepBothWays(world, Rule{1, 1, 1, 1});
    EXPECT_TRUE(aliveAt(world, 0));
    EXPECT_FALSE(aliveAt(world, 1));

    // With birth 0, a dead tile beside a dying one is not born in the same step; both are
    // born in the next.
    Fixture pair = stepBothWays(fixture({{1}, {0}}, {false, true}), Rule{0, 1, 14, 1});
    EXPECT_FALSE(aliveAt(pair, 0));
    EXPECT_FALSE(aliveAt(pair, 1));
    pair = stepBothWays(pair, Rule{0, 1, 14, 1});
    EXPECT_TRUE(aliveAt(pair, 0));
    EXPECT_TRUE(aliveAt(pair, 1));
}

// In `lone`, tile 1 starts dead and isolated, so birth 0 bears it at step 1. Tile 0, alive from
// the start, is still the oldest, which keeps maxAge equal to s + 1.
TEST(StepAutomaton, AgesCountStepsAliveForSurvivorsAndStartAtOneForNewborns) {
    // Tile 0 lives alone under S0: age s + 1 after step s. Tile 1 blinks under B0/S1 alone:
    // born at odd steps with age 1, dead at even steps.
    const Fixture lone = fixture({{-1}, {-1}}, {true, false});
    const Fixture blink = fixture({{-1}}, {false});
    Automaton survivor(std::make_shared<const StepGraph>(buildStepGraph(lone.faces, 1)),
                       Rule{0, 0, 0, 1}, lone.population);
    Automaton blinker(std::make_shared<const StepGraph>(buildStepGraph(blink.faces, 1)),
                      Rule{0, 1, 14, 1}, blink.population);
    // Both automata step together for six steps, checking ages after every step. The blinker's
    // only tile flips each time, so changedTiles is {0} at every step.
    for (uint32_t s = 1; s <= 6; ++s) {
        survivor.step();
        blinker.step();
        EXPECT_EQ(survivor.age(0), s + 1);
        EXPECT_EQ(survivor.maxAge(), s + 1);
        EXPECT_EQ(blinker.alive(0), s % 2 == 1);
        EXPECT_EQ(blinker.age(0), s % 2 == 1 ? 1u : 0u);
        EXPECT_EQ(blinker.changedTiles(), std::vector<int32_t>{0});
    }
}

// A Gamma leaf expands to two tiles, and each names the other in four slots. Seed 1 gives uniforms
// 0.567 and 0.133, so only tile 1 starts alive.
TEST(StepAutomaton, GammaAtDepthZeroDiesOutInOneStep) {
    const World world = testsupport::worldOf("Gamma", 0);
    ASSERT_EQ(world.faces.tileCount(), 2u);
    EXPECT_EQ(std::count(world.faces.slotsOf(0), world.faces.slotsOf(0) + 14, 1), 4);
    EXPECT_EQ(std::count(world.faces.slotsOf(1), world.faces.slotsOf(1) + 14, 0), 4);
    const Population seeded = seedPopulation(2, 1, 0.42);
    EXPECT_EQ(seeded.alive, (std::vector<uint8_t>{0, 1}));
    // Tile 0 has sum 1 (four faces capped at 1) and stays dead; tile 1 has sum 0 and dies.
    Automaton automaton(std::make_shared<const StepGraph>(buildStepGraph(world.faces, 1)), Rule{},
                        seeded);
    automaton.step();
    EXPECT_FALSE(automaton.alive(0));
    EXPECT_FALSE(automaton.alive(1));
    EXPECT_EQ(automaton.liveCount(), 0);
    EXPECT_EQ(automaton.maxAge(), 0u);
    // Only tile 1 flipped (alive to dead). Tile 0 was dead before and after, so it is not listed.
    EXPECT_EQ(automaton.changedTiles(), std::vector<int32_t>{1});
    // At weight 4 the four shared faces add 4, so birth 4 bears tile 0.
    const Fixture weighted = stepBothWays(Fixture{world.faces, seeded}, Rule{4, 2, 3, 4});
    EXPECT_TRUE(aliveAt(weighted, 0));
}

// ---- The automaton against the plain step on the old fat tiles ----

// The fat tiles' plain reading and the Automaton agree when the Automaton starts mid-run,
// from ages grown by plain steps.
TEST(Automaton, StartedMidRunMatchesTheFatTilesPlainSteps) {
    struct Case {
        Rule rule;
        uint64_t seed;
        double density;
        int32_t warmUpSteps;
    };
    const Case cases[] = {
        {{3, 2, 3, 1}, 2, 0.42, 4}, {{2, 1, 4, 2}, 3, 0.5, 7}, {{0, 0, 14, 3}, 5, 0.3, 2}};
    for (const int32_t depth : {2, 4}) {
        const World world = testsupport::worldOf("Delta", depth);
        for (const Case& c : cases) {
            SCOPED_TRACE("depth " + std::to_string(depth) + " seed " + std::to_string(c.seed));
            // The reference's fat tiles are seeded and stepped on their own. The Automaton starts
            // only from their state after the warm-up.
            reference::Tiling plain = reference::fatTiling(world);
            reference::seedPopulationPlain(plain, c.seed, c.density);
            const auto step = [&] {
                reference::stepAutomatonPlain(plain, c.rule.birth, c.rule.surviveMin,
                                              c.rule.surviveMax, c.rule.faceWeight);
            };
            for (int32_t s = 0; s < c.warmUpSteps; ++s) {
                step();
            }
            // The warmed-up alive flags and ages are copied tile by tile in index order. This
            // index order is the one the Automaton's step graph uses.
            Population grown;
            for (const reference::Tile& tile : plain) {
                grown.alive.push_back(tile.alive ? 1 : 0);
                grown.age.push_back(tile.age);
            }
            Automaton automaton(
                std::make_shared<const StepGraph>(buildStepGraph(world.faces, c.rule.faceWeight)),
                c.rule, grown);
            // ASSERT stops the case at the first mismatch, so one divergence reports one tile
            // rather than every later step.
            for (int32_t s = 1; s <= 60; ++s) {
                step();
                automaton.step();
                for (std::size_t i = 0; i < plain.size(); ++i) {
                    ASSERT_EQ(automaton.alive(i), plain[i].alive) << "step " << s << " tile " << i;
                    ASSERT_EQ(automaton.age(i), plain[i].age) << "step " << s << " tile " << i;
                }
            }
        }
    }
}

// ---- The step graph ----

FaceGraph flatFixture(const std::vector<std::vector<int32_t>>& named) {
    // Tile t's slots occupy entries t * kSlotsPerTile onward. A named list fills the first slots
    // of its tile, and the rest stay -1, meaning no neighbour.
    FaceGraph faces;
    faces.slots.assign(named.size() * FaceGraph::kSlotsPerTile, -1);
    for (std::size_t tile = 0; tile < named.size(); ++tile) {
        std::copy(
            named[tile].begin(), named[tile].end(),
            faces.slots.begin() + static_cast<std::ptrdiff_t>(tile * FaceGraph::kSlotsPerTile));
    }
    return faces;
}

using Entries = std::vector<std::pair<int32_t, int32_t>>;

// The neighbourhood is stored as flat arrays. The entries of `tile` run from start[tile] up to
// start[tile + 1], and each pairs a neighbour from `tiles` with its weight from `weights`, in
// stored order.
Entries entriesOf(const Neighbourhood& neighbourhood, std::size_t tile) {
    Entries entries;
    for (uint32_t k = neighbourhood.start[tile]; k < neighbourhood.start[tile + 1]; ++k) {
        entries.emplace_back(neighbourhood.tiles[k], neighbourhood.weights[k]);
    }
    return entries;
}

// `counted` lists, for each tile, the tiles its slots name, with the slot count capped at the
// weight. `dependants` is the reverse relation. At weight 2, tile 0 counts tile 2 as min(2, 3) = 2
// and tile 2 counts tile 0 as min(2, 2) = 2, so both directions agree. At weight 3 they become 3
// and 2, and the graph is no longer symmetric.
TEST(StepGraph, CountsEachNamedTileOnceWithItsSlotsCappedAndSharesASymmetricRelation) {
    // Tile 0 names tile 2 in three slots, tile 1 in one and itself in two; tiles 1 and 2 name
    // tile 0 once and twice. From weight 3 on, 0 counts 2 for more than 2 counts 0.
    const FaceGraph faces = flatFixture({{2, 1, 2, 0, -1, 2, 0}, {0}, {0, 0}});
    struct Case {
        int32_t faceWeight;
        bool symmetric;
        Entries counted0;
        Entries counted2;
        Entries dependants0;
        Entries dependants2;
    };
    // dependants0 lists who names tile 0: itself twice, tile 1 once and tile 2 twice. dependants2
    // holds only tile 0, with its three slots capped.
    const Case cases[] = {
        {1, true, {{0, 1}, {1, 1}, {2, 1}}, {{0, 1}}, {{0, 1}, {1, 1}, {2, 1}}, {{0, 1}}},
        {2, true, {{0, 2}, {1, 1}, {2, 2}}, {{0, 2}}, {{0, 2}, {1, 1}, {2, 2}}, {{0, 2}}},
        {3, false, {{0, 2}, {1, 1}, {2, 3}}, {{0, 2}}, {{0, 2}, {1, 1}, {2, 2}}, {{0, 3}}},
        {6, false, {{0, 2}, {1, 1}, {2, 3}}, {{0, 2}}, {{0, 2}, {1, 1}, {2, 2}}, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("weight " + std::to_string(c.faceWeight));
        const StepGraph graph = buildStepGraph(faces, c.faceWeight);
        ASSERT_EQ(graph.tileCount(), 3u);
        EXPECT_EQ(graph.faceWeight, c.faceWeight);
        EXPECT_EQ(graph.symmetric(), c.symmetric);
        EXPECT_EQ(entriesOf(*graph.counted, 0), c.counted0);
        EXPECT_EQ(entriesOf(*graph.counted, 1), (Entries{{0, 1}}));
        EXPECT_EQ(entriesOf(*graph.counted, 2), c.counted2);
        EXPECT_EQ(entriesOf(*graph.dependants, 0), c.dependants0);
        EXPECT_EQ(entriesOf(*graph.dependants, 1), (Entries{{0, 1}}));
        EXPECT_EQ(entriesOf(*graph.dependants, 2), c.dependants2);
    }
}

// Tile 0 names tile 1 but tile 1 names nobody. Tile 1 therefore has one dependant while tile 0 has
// none, which is what makes the graph not symmetric.
TEST(StepGraph, OneSidedNamingIsNotSymmetricAndAFaceWeightBelowOneIsRefused) {
    const StepGraph graph = buildStepGraph(flatFixture({{1}, {}}), 1);
    EXPECT_FALSE(graph.symmetric());
    EXPECT_EQ(entriesOf(*graph.dependants, 0), Entries{});
    EXPECT_EQ(entriesOf(*graph.dependants, 1), (Entries{{0, 1}}));
    // Face weights 0 and -3 must both be refused with a runtime_error whose message quotes the
    // weight. Acceptance is a failure.
    for (const int32_t weight : {0, -3}) {
        try {
            buildStepGraph(flatFixture({{1}, {0}}), weight);
            ADD_FAILURE() << "weight " << weight << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Face weight must be at least 1: " + std::to_string(weight));
        }
    }
}

// The face graphs the differential tests run on, built once each.
const FaceGraph& patchFaces(TilingKind kind, int32_t depth) {
    // Each graph is built on first request and then kept for the rest of the test run. Returning a
    // reference into the map is sound because std::map never moves its nodes when more are
    // inserted.
    static std::map<std::pair<TilingKind, int32_t>, FaceGraph> built;
    auto found = built.find({kind, depth});
    if (found == built.end()) {
        found = built
                    .emplace(std::make_pair(kind, depth),
                             testsupport::faceGraphOfPatch("Delta", depth, kind))
                    .first;
    }
    return found->second;
}

// The expected entries are recounted here directly from the slots. Spectre's depth-5 patch must
// give a symmetric graph at every weight, and quorvel's depth-3 patch a non-symmetric one.
TEST(StepGraph, MatchesAPlainRecountOfTheSlotsOnBothPatches) {
    struct Case {
        TilingKind kind;
        int32_t depth;
        bool symmetric;
    };
    // Built alone and on three threads, which split the tiles between them.
    WorkerPool threePool(3);
    for (const Case c : {Case{TilingKind::Spectre, 5, true}, Case{TilingKind::Quorvel, 3, false}}) {
        const FaceGraph& faces = patchFaces(c.kind, c.depth);
        // Weights 3 and 1 are also built on three threads. The results must match the
        // single-threaded recount entry for entry.
        for (const auto& [weight, pool] : {std::pair<int32_t, WorkerPool*>{1, nullptr},
                                           {2, nullptr},
                                           {3, &threePool},
                                           {6, nullptr},
                                           {1, &threePool}}) {
            SCOPED_TRACE(std::string(tilingName(c.kind)) + " depth " + std::to_string(c.depth) +
                         " weight " + std::to_string(weight) + (pool ? " threads 3" : ""));
            const StepGraph graph = buildStepGraph(faces, weight, pool);
            EXPECT_EQ(graph.symmetric(), c.symmetric);
            ASSERT_EQ(graph.tileCount(), faces.tileCount());
            std::vector<Entries> dependants(faces.tileCount());
            for (std::size_t tile = 0; tile < faces.tileCount(); ++tile) {
                // std::map keeps named tiles in ascending order, so the expected counted entries
                // are sorted by tile id. The graph must store them in that order too.
                std::map<int32_t, int32_t> slotsNaming;
                for (std::size_t j = 0; j < FaceGraph::kSlotsPerTile; ++j) {
                    if (faces.slotsOf(tile)[j] >= 0) {
                        ++slotsNaming[faces.slotsOf(tile)[j]];
                    }
                }
                Entries counted;
                for (const auto& named : slotsNaming) {
                    // The weight of an entry is the number of slots naming that tile, capped at
                    // the face weight.
                    counted.emplace_back(named.first, std::min(weight, named.second));
                    dependants[static_cast<std::size_t>(named.first)].emplace_back(
                        static_cast<int32_t>(tile), std::min(weight, named.second));
                }
                ASSERT_EQ(entriesOf(*graph.counted, tile), counted) << "tile " << tile;
            }
            // Dependants were appended while tiles were visited in ascending order, so each
            // expected list is also sorted by the dependant's id.
            for (std::size_t tile = 0; tile < faces.tileCount(); ++tile) {
                ASSERT_EQ(entriesOf(*graph.dependants, tile), dependants[tile]) << "tile " << tile;
            }
        }
    }
}

// ---- The Automaton against the plain reading of the slots ----

struct StepConfig {
    int32_t threads;
    StepMode mode;
    // Birth-rank table size before compaction; 2 compacts every few steps.
    std::size_t minRankTable;
};

// Every way of stepping must give the same run. A threshold of 64 tiles a thread splits even
// small patches.
constexpr StepConfig kStepConfigs[] = {
    {1, StepMode::Auto, 0},  {1, StepMode::Dense, 2}, {1, StepMode::Sparse, 2},
    {2, StepMode::Auto, 2},  {3, StepMode::Auto, 0},  {2, StepMode::Sparse, 0},
    {3, StepMode::Dense, 2},
};
// Passed as the per-thread tile share in every StepTuning. Below it, the depth tests expect small
// patches to stay on one thread.
constexpr std::size_t kSmallThreadShare = 64;

// Indexes the names by the enum's value. This needs Auto, Dense and Sparse to convert to 0, 1 and
// 2 in that order.
std::string describe(const StepConfig& config) {
    const char* modes[] = {"auto", "dense", "sparse"};
    return std::to_string(config.threads) + " threads " + modes[static_cast<int>(config.mode)] +
           " rank table " + std::to_string(config.minRankTable);
}

// Builds one Automaton per kStepConfigs entry, in that order, all sharing one step graph. Index k
// of the result matches kStepConfigs[k], which describe uses for the trace.
std::vector<std::unique_ptr<Automaton>> automataFor(const std::shared_ptr<const StepGraph>& graph,
                                                    const Rule& rule, const Population& start) {
    std::vector<std::unique_ptr<Automaton>> automata;
    for (const StepConfig& config : kStepConfigs) {
        automata.push_back(std::make_unique<Automaton>(
            graph, rule, start, config.threads,
            StepTuning{config.mode, kSmallThreadShare, config.minRankTable}));
    }
    return automata;
}

// Checks one automaton against the plain population and the plain flips; false at the first
// difference, which it reports.
bool agreesWithPlain(const Automaton& automaton, const Population& plain,
                     const std::vector<int32_t>& changed, int64_t steps) {
    // The live count and largest age are recomputed from the plain population, so the Automaton's
    // running totals are checked against a fresh count.
    int32_t live = 0;
    uint32_t maxAge = 0;
    for (std::size_t tile = 0; tile < plain.alive.size(); ++tile) {
        live += plain.alive[tile];
        maxAge = std::max(maxAge, plain.age[tile]);
    }
    // Both the population() snapshot and the per-tile accessors are checked, since they may be
    // kept apart.
    const Population population = automaton.population();
    for (std::size_t tile = 0; tile < plain.alive.size(); ++tile) {
        if (population.alive[tile] != plain.alive[tile] ||
            population.age[tile] != plain.age[tile] ||
            automaton.alive(tile) != (plain.alive[tile] != 0) ||
            automaton.age(tile) != plain.age[tile]) {
            ADD_FAILURE() << "step " << steps << " tile " << tile << ": alive "
                          << int{population.alive[tile]} << " vs " << int{plain.alive[tile]}
                          << ", age " << population.age[tile] << " vs " << plain.age[tile];
            // Stops at the first differing tile, so a broken configuration reports one line per
            // step.
            return false;
        }
    }
    // The EXPECTs report each summary mismatch. The returned value repeats those comparisons so
    // the caller can stop stepping this automaton.
    EXPECT_EQ(automaton.aliveFlags(), plain.alive) << "step " << steps;
    EXPECT_EQ(automaton.stepsDone(), steps);
    EXPECT_EQ(automaton.liveCount(), live) << "step " << steps;
    EXPECT_EQ(automaton.maxAge(), maxAge) << "step " << steps;
    EXPECT_EQ(automaton.changedTiles(), changed) << "step " << steps;
    return automaton.aliveFlags() == plain.alive && automaton.stepsDone() == steps &&
           automaton.liveCount() == live && automaton.maxAge() == maxAge &&
           automaton.changedTiles() == changed;
}

// Steps the plain reading and every automaton side by side, from `plain` as it stands.
template <typename StepPlain>
void expectSameRunsAs(StepPlain stepPlain, Population plain,
                      const std::vector<std::unique_ptr<Automaton>>& automata, int32_t steps) {
    // An automaton that has disagreed once is never stepped again. A single divergence then yields
    // one failure instead of one at every later step.
    std::vector<bool> agreeing(automata.size(), true);
    for (std::size_t k = 0; k < automata.size(); ++k) {
        SCOPED_TRACE(describe(kStepConfigs[k]));
        // Before any step, changedTiles must be empty and stepsDone 0.
        agreeing[k] = agreesWithPlain(*automata[k], plain, {}, 0);
    }
    std::vector<int32_t> changed;
    for (int32_t step = 1; step <= steps; ++step) {
        // Flipped tiles are collected by comparing against a snapshot, in ascending index order.
        // The Automaton's changedTiles must use the same order.
        const std::vector<uint8_t> before = plain.alive;
        stepPlain(plain);
        changed.clear();
        for (std::size_t tile = 0; tile < before.size(); ++tile) {
            if (before[tile] != plain.alive[tile]) {
                changed.push_back(static_cast<int32_t>(tile));
            }
        }
        for (std::size_t k = 0; k < automata.size(); ++k) {
            if (agreeing[k]) {
                SCOPED_TRACE(describe(kStepConfigs[k]));
                automata[k]->step();
                agreeing[k] = agreesWithPlain(*automata[k], plain, changed, step);
            }
        }
    }
}

void expectSameRuns(const FaceGraph& faces, const Rule& rule, const Population& plain,
                    const std::vector<std::unique_ptr<Automaton>>& automata, int32_t steps) {
    // Steps the reference over the face slots. expectSameRunsAs takes any plain step, which lets
    // the vertex tests reuse it with another neighbourhood.
    expectSameRunsAs(
        [&](Population& population) { reference::stepAutomatonPlain(faces, rule, population); },
        plain, automata, steps);
}

struct PatchCase {
    TilingKind kind;
    int32_t depth;
    int32_t steps;
};

struct RunCase {
    int32_t birth;
    int32_t surviveMin;
    int32_t surviveMax;
    uint64_t seed;
    double density;
    // Plain steps before the automata (re)start, so that they start from grown ages.
    int32_t warmUpSteps;
};

// Every patch is run at face weights 1, 2, 3 and 6. Each run also uses every configuration in
// kStepConfigs, so step modes, thread counts and rank-table sizes must all give the same run.
TEST(Automaton, MatchesThePlainReadingStepByStepInEveryModeAndThreadCount) {
    const PatchCase patches[] = {
        {TilingKind::Quorvel, 2, 120}, {TilingKind::Quorvel, 3, 120}, {TilingKind::Quorvel, 4, 60},
        {TilingKind::Quorvel, 5, 25},  {TilingKind::Spectre, 5, 25},
    };
    // Settling (B3/S2-3, B4/S3-6), busy (B2/S2-3, B2/S1-4), births from nothing (B0/S0-3),
    // every tile trading places (B1/S1-1), and births outside the survival range (B2/S3-4,
    // B0/S1-4), where a tile whose sum stays put flips back by its own change alone.
    const RunCase runs[] = {
        {3, 2, 3, 1, 0.42, 0}, {2, 2, 3, 2, 0.42, 3}, {2, 1, 4, 3, 0.3, 0}, {0, 0, 3, 4, 0.2, 0},
        {1, 1, 1, 5, 0.5, 2},  {4, 3, 6, 6, 0.8, 0},  {2, 3, 4, 7, 0.4, 0}, {0, 1, 4, 8, 0.1, 1},
    };
    for (const PatchCase& patch : patches) {
        const FaceGraph& faces = patchFaces(patch.kind, patch.depth);
        // One step graph per weight is shared by all runs at that weight. Each rule's face weight
        // is set to the graph's.
        for (const int32_t weight : {1, 2, 3, 6}) {
            const auto graph = std::make_shared<const StepGraph>(buildStepGraph(faces, weight));
            std::vector<std::unique_ptr<Automaton>> automata;
            for (const RunCase& run : runs) {
                const Rule rule{run.birth, run.surviveMin, run.surviveMax, weight};
                SCOPED_TRACE(std::string(tilingName(patch.kind)) + " depth " +
                             std::to_string(patch.depth) + " B" + std::to_string(rule.birth) +
                             "/S" + std::to_string(rule.surviveMin) + "-" +
                             std::to_string(rule.surviveMax) + " weight " + std::to_string(weight) +
                             " seed " + std::to_string(run.seed));
                Population start = seedPopulation(faces.tileCount(), run.seed, run.density);
                // Warm-up steps are plain, so runs with a warm-up restart the automata from ages
                // above 1.
                for (int32_t s = 0; s < run.warmUpSteps; ++s) {
                    reference::stepAutomatonPlain(faces, rule, start);
                }
                // The first run constructs the automata, every later one restarts them.
                if (automata.empty()) {
                    automata = automataFor(graph, rule, start);
                } else {
                    for (const std::unique_ptr<Automaton>& automaton : automata) {
                        automaton->restart(rule, start);
                    }
                }
                for (std::size_t k = 0; k < automata.size(); ++k) {
                    const int32_t threads = kStepConfigs[k].threads;
                    // On patches of depth 3 or more the requested thread count is used. Smaller
                    // patches run on one thread whatever was asked.
                    EXPECT_EQ(automata[k]->threadCount(), patch.depth >= 3 ? threads : 1)
                        << describe(kStepConfigs[k]);
                }
                expectSameRuns(faces, rule, start, automata, patch.steps);
            }
        }
    }
}

// Depth 6 of the genuine patch, 272791 tiles, well past any cache: a run as quorvel-view steps
// it (one thread, the step mode chosen per step) against the plain reading, for a settling and
// a busy rule at two face weights.
TEST(Automaton, MatchesThePlainReadingOnTheGenuinePatchAtDepthSix) {
    // Only one automaton, with the constructor's defaults, is built here. Thirty steps on this
    // size is the bound kept for this test.
    const FaceGraph& faces = patchFaces(TilingKind::Spectre, 6);
    for (const int32_t weight : {1, 2}) {
        const auto graph = std::make_shared<const StepGraph>(buildStepGraph(faces, weight));
        for (const Rule rule : {Rule{3, 2, 3, weight}, Rule{2, 2, 3, weight}}) {
            SCOPED_TRACE("B" + std::to_string(rule.birth) + " weight " + std::to_string(weight));
            const Population start = seedPopulation(faces.tileCount(), 1, 0.42);
            std::vector<std::unique_ptr<Automaton>> automata;
            automata.push_back(std::make_unique<Automaton>(graph, rule, start));
            expectSameRuns(faces, rule, start, automata, 30);
        }
    }
}

// Under B0/S0-0 a live self-naming tile counts itself (sum 1) and dies, and a dead one has sum 0
// and is born. Isolated tiles are born at the first step if dead and then survive with sum 0.
TEST(Automaton, KeepsAgesRightOverThousandsOfStepsWhileBirthRanksAreCompacted) {
    // Every third tile names itself and blinks under B0/S0-0 (alive, it counts itself and
    // dies; dead, its sum is 0 and it is born); the others are isolated and, once alive, live
    // for ever. Each step opens a birth rank and the old ones empty, so the rank table fills
    // and is compacted many times under the still tiles' growing ages.
    std::vector<std::vector<int32_t>> named(300);
    for (std::size_t tile = 0; tile < named.size(); tile += 3) {
        named[tile] = {static_cast<int32_t>(tile)};
    }
    const FaceGraph faces = flatFixture(named);
    const Rule rule{0, 0, 0, 1};
    const auto graph = std::make_shared<const StepGraph>(buildStepGraph(faces, 1));
    const Population start = seedPopulation(faces.tileCount(), 9, 0.5);
    // 3000 steps with every configuration. Configurations with a rank table of 2 compact it over
    // and over.
    expectSameRuns(faces, rule, start, automataFor(graph, rule, start), 3000);
}

// Fixed figures for the default rule on quorvel's depth-3 patch with the default seeding. At step
// 1 largest age 2 means some seeded tile survived. At step 120 largest age 115 means no tile
// survived all 120 steps; the oldest was born at step 6.
TEST(Automaton, DefaultRunReportsTheKnownStepFiguresInEveryMode) {
    const FaceGraph& faces = patchFaces(TilingKind::Quorvel, 3);
    const auto graph = std::make_shared<const StepGraph>(buildStepGraph(faces, 1));
    const Population start = seedPopulation(faces.tileCount(), 1, 0.42);
    for (const std::unique_ptr<Automaton>& automaton : automataFor(graph, Rule{}, start)) {
        struct Expected {
            int32_t step;
            int32_t live;
            uint32_t maxAge;
        };
        // Steps accumulate across checkpoints, so the checkpoints must be listed in ascending step
        // order.
        for (const Expected expected : {Expected{1, 171, 2}, {5, 135, 6}, {120, 30, 115}}) {
            while (automaton->stepsDone() < expected.step) {
                automaton->step();
            }
            EXPECT_EQ(automaton->liveCount(), expected.live) << "step " << expected.step;
            EXPECT_EQ(automaton->maxAge(), expected.maxAge) << "step " << expected.step;
        }
    }
}

// The graph is built at face weight 2 for two tiles. A one-tile population or a rule of weight 1
// must be refused, both by the constructor and by restart, with the quoted message.
TEST(Automaton, RefusesAPopulationOrRuleThatDoesNotFitTheGraph) {
    const auto graph =
        std::make_shared<const StepGraph>(buildStepGraph(flatFixture({{1}, {0}}), 2));
    const Population fits = seedPopulation(2, 1, 0.5);
    const Population tooFew = seedPopulation(1, 1, 0.5);
    const Rule atTwo{3, 2, 3, 2};
    const Rule atOne{3, 2, 3, 1};
    struct Case {
        const Rule* rule;
        const Population* start;
        std::string message;
    };
    const Case cases[] = {
        {&atTwo, &tooFew, "Population of 1 tiles for a step graph of 2"},
        {&atOne, &fits, "Rule of face weight 1 for a step graph of face weight 2"},
    };
    // A valid automaton exists first so that restart can be tried with each bad case. A refused
    // restart is expected to throw before any state changes matter here.
    Automaton automaton(graph, atTwo, fits);
    for (const Case& c : cases) {
        for (const bool restart : {false, true}) {
            try {
                if (restart) {
                    automaton.restart(*c.rule, *c.start);
                } else {
                    Automaton refused(graph, *c.rule, *c.start);
                }
                ADD_FAILURE() << c.message << " accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
    }
}

// ---- Set rules ----

TEST(Rule, ReadsSetsAndWritesThemCanonically) {
    // The canonical form sorts counts, merges duplicates and overlaps, drops leading zeros and
    // writes runs as ranges. For example, "B5,2/S4,3,1" becomes "B2,5/S1,3-4", with the run 3 and
    // 4 written 3-4 and the single count 1 standing alone.
    const std::pair<const char*, const char*> cases[] = {
        {"B3/S2-3", "B3/S2-3"},   {"B5,2/S4,3,1", "B2,5/S1,3-4"}, {"B/S0", "B/S0"},
        {"B/S", "B/S"},           {"B0-15/S", "B0-15/S"},         {"B1,2,3/S7-7", "B1-3/S7"},
        {"B1-3,2-5/S", "B1-5/S"}, {"B03/S002", "B3/S2"},          {"B15,0/S14", "B0,15/S14"},
    };
    for (const auto& [text, canonical] : cases) {
        const Rule rule(parseSumSets(text), 1);
        EXPECT_EQ(ruleText(rule), canonical) << text;
        // Rewriting the canonical text must give the same text back, so the canonical form is a
        // fixed point.
        EXPECT_EQ(ruleText(Rule(parseSumSets(canonical), 1)), canonical) << canonical;
    }
    // Bit n is set for count n. B2,5 sets bits 2 and 5, giving 0b100100, and S1,3,4 sets bits 1, 3
    // and 4, giving 0b11010.
    EXPECT_EQ(parseSumSets("B2,5/S1,3-4").birth, 0b100100u);
    EXPECT_EQ(parseSumSets("B2,5/S1,3-4").survive, 0b11010u);
    // The range form reads as the summary always wrote it, a one-count range included.
    EXPECT_EQ(ruleText(Rule{3, 2, 2, 1}), "B3/S2-2");
    EXPECT_EQ(ruleText(Rule{0, 0, 14, 1}), "B0/S0-14");
    // The range reading a set rule carries for readers of ranges, -1 without one.
    const Rule ranged(parseSumSets("B2/S1-4"), 1);
    EXPECT_EQ(std::make_tuple(ranged.birth, ranged.surviveMin, ranged.surviveMax),
              std::make_tuple(2, 1, 4));
    for (const char* text : {"B2,5/S1", "B2/S1,3", "B/S1", "B2/S"}) {
        const Rule unranged(parseSumSets(text), 1);
        EXPECT_EQ(std::make_tuple(unranged.birth, unranged.surviveMin, unranged.surviveMax),
                  std::make_tuple(-1, -1, -1))
            << text;
    }
    // The largest count a rule names, or -1 when it names none at all.
    EXPECT_EQ(largestCountOf(Rule(parseSumSets("B/S"), 1)), -1);
    EXPECT_EQ(largestCountOf(Rule(parseSumSets("B2,9/S1"), 1)), 9);
    // Same sums in the other form are another rule: the census keeps them apart.
    EXPECT_TRUE(Rule(parseSumSets("B3/S2-3"), 1) != (Rule{3, 2, 3, 1}));
    EXPECT_TRUE(sumSetsOf(Rule(parseSumSets("B3/S2-3"), 1)) == sumSetsOf(Rule{3, 2, 3, 1}));
    EXPECT_TRUE(ruleOrderLess(Rule{3, 2, 3, 1}, Rule(parseSumSets("B3/S2-3"), 1)));
    EXPECT_TRUE(ruleOrderLess(Rule(parseSumSets("B2,5/S"), 1), Rule{3, 0, 0, 1}));
    EXPECT_TRUE(ruleOrderLess(Rule{3, 1, 5, 1}, Rule{3, 2, 3, 1}));
}

// Each reason either states the expected shape or quotes the text left where reading stopped. An
// empty quote means the input ended there.
TEST(Rule, RefusesMalformedTextWithItsReason) {
    const std::string shape = "expected B<counts>/S<counts>, such as B3/S2-3 or B2,5/S1,3-4";
    const std::pair<const char*, std::string> cases[] = {
        {"", shape},
        {"b3/s2", shape},
        {"B3", shape},
        {"B3;S2", shape},
        {"B3/2", shape},
        {"B3/S2-", "expected a count at \"\""},
        {"B3/S-2", "expected a count at \"-2\""},
        {"B3/S2,,3", "expected a count at \",3\""},
        {"B3/S2,", "expected a comma and a count at \",\""},
        {"B 3/S2", "expected a count at \" 3\""},
        {"B3/S2/", "expected a comma and a count at \"/\""},
        {"B3/S2-3;B2/S1", "expected a comma and a count at \";B2/S1\""},
        {"B3/S3-2", "descending range 3-2"},
        {"B16/S", "count 16 beyond 15"},
        {"B3/S99999999999999999999", "count 99999999999999999999 beyond 15"},
        {"B+3/S2", "expected a count at \"+3\""},
    };
    for (const auto& [text, reason] : cases) {
        try {
            parseSumSets(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), reason) << text;
        }
    }
}

// Each rule text gets its own seed, counting up from 1, at weights 1 and 2 on both patches.
TEST(Automaton, SetRulesMatchThePlainReadingStepByStepOnBothPatches) {
    const PatchCase patches[] = {{TilingKind::Quorvel, 3, 60}, {TilingKind::Spectre, 4, 60}};
    // B36/S23-like gaps, an empty birth set, births from nothing with gaps in survival, and
    // parities, where a tile whose sum moves by one always flips.
    const char* rules[] = {"B2,5/S1,3-4", "B/S0", "B0,3/S2-3,5", "B1,3,5,7/S0,2,4,6", "B3,6/S2-3"};
    for (const PatchCase& patch : patches) {
        const FaceGraph& faces = patchFaces(patch.kind, patch.depth);
        for (const int32_t weight : {1, 2}) {
            const auto graph = std::make_shared<const StepGraph>(buildStepGraph(faces, weight));
            uint64_t seed = 1;
            for (const char* text : rules) {
                const Rule rule(parseSumSets(text), weight);
                SCOPED_TRACE(std::string(tilingName(patch.kind)) + " " + text + " weight " +
                             std::to_string(weight));
                const Population start = seedPopulation(faces.tileCount(), seed++, 0.4);
                expectSameRuns(faces, rule, start, automataFor(graph, rule, start), patch.steps);
            }
        }
    }
}

// ---- Vertex neighbourhood ----

TEST(VertexStepGraph, MatchesThePairwiseReadingIsSymmetricAndHoldsTheFaceNeighbours) {
    // Small patches, since the plain vertex reading is pairwise. Quorvel stops at depth 1 because
    // at depth 2 its tiles coincide and the vertex graph is refused (see below).
    const PatchCase patches[] = {{TilingKind::Spectre, 0, 0}, {TilingKind::Spectre, 1, 0},
                                 {TilingKind::Spectre, 2, 0}, {TilingKind::Spectre, 3, 0},
                                 {TilingKind::Quorvel, 0, 0}, {TilingKind::Quorvel, 1, 0}};
    for (const PatchCase& patch : patches) {
        for (const std::string root : {"Delta", "Gamma"}) {
            SCOPED_TRACE(std::string(tilingName(patch.kind)) + " " + root + " depth " +
                         std::to_string(patch.depth));
            const Tiling tiling = expandPatch(root, patch.depth, patch.kind);
            const FaceGraph faces = buildFaceGraph(tiling);
            // The weight passed is 2 and the graph keeps it as faceWeight, yet every vertex entry
            // is expected to carry weight 1.
            const StepGraph graph = buildVertexStepGraph(tiling, 2);
            const std::vector<std::vector<int32_t>> plain =
                reference::vertexNeighboursPlain(tiling);
            ASSERT_EQ(graph.tileCount(), tiling.size());
            EXPECT_TRUE(graph.symmetric());
            EXPECT_EQ(graph.faceWeight, 2);
            std::size_t largest = 0;
            for (std::size_t tile = 0; tile < tiling.size(); ++tile) {
                const Neighbourhood& counted = *graph.counted;
                const std::vector<int32_t> tiles(counted.tiles.begin() + counted.start[tile],
                                                 counted.tiles.begin() + counted.start[tile + 1]);
                // The plain lists are sorted. The graph's entries must match them exactly, and the
                // binary searches below depend on that order.
                EXPECT_EQ(tiles, plain[tile]) << "tile " << tile;
                for (uint32_t k = counted.start[tile]; k < counted.start[tile + 1]; ++k) {
                    EXPECT_EQ(counted.weights[k], 1) << "tile " << tile;
                }
                for (const int32_t other : tiles) {
                    const std::vector<int32_t>& back = plain[static_cast<std::size_t>(other)];
                    EXPECT_TRUE(
                        std::binary_search(back.begin(), back.end(), static_cast<int32_t>(tile)))
                        << tile << " and " << other;
                }
                const int32_t* slots = faces.slotsOf(tile);
                for (std::size_t j = 0; j < FaceGraph::kSlotsPerTile; ++j) {
                    // Every tile sharing a face with this one must also appear among its vertex
                    // neighbours. Only the tile's own slots are exempt.
                    if (slots[j] >= 0 && slots[j] != static_cast<int32_t>(tile)) {
                        EXPECT_TRUE(std::binary_search(tiles.begin(), tiles.end(), slots[j]))
                            << "face neighbour " << slots[j] << " of " << tile;
                    }
                }
                largest = std::max(largest, tiles.size());
            }
            // countBound is exactly the largest vertex neighbour count in this tiling.
            EXPECT_EQ(graph.countBound, static_cast<int32_t>(largest));
        }
    }
}

// The genuine patch at depth 4: 5.19 distinct face neighbours a tile on average and 6.09
// vertex neighbours, at most 7 either way; 440 tiles with 7 face neighbours, 1590 with 7
// vertex neighbours.
TEST(VertexStepGraph, GenuinePatchAtDepthFourHasTheKnownNeighbourCounts) {
    // 4401 tiles at depth 4 of the Spectre patch.
    const Tiling tiling = expandPatch("Delta", 4, TilingKind::Spectre);
    const StepGraph vertex = buildVertexStepGraph(tiling, 1);
    const StepGraph face = buildStepGraph(buildFaceGraph(tiling), 1);
    struct Counts {
        std::size_t entries = 0;
        std::size_t largest = 0;
        std::size_t withSeven = 0;
    };
    const auto countsOf = [](const Neighbourhood& n) {
        Counts counts;
        for (std::size_t tile = 0; tile < n.tileCount(); ++tile) {
            const std::size_t count = n.start[tile + 1] - n.start[tile];
            counts.entries += count;
            counts.largest = std::max(counts.largest, count);
            counts.withSeven += count == 7 ? 1 : 0;
        }
        return counts;
    };
    const Counts v = countsOf(*vertex.counted);
    const Counts f = countsOf(*face.counted);
    ASSERT_EQ(tiling.size(), 4401u);
    // The average neighbour count is compared at two decimals: entries divided by 4401, times 100,
    // rounded. For example, 609 means 6.09.
    EXPECT_EQ(std::lround(100.0 * static_cast<double>(v.entries) / 4401.0), 609);
    EXPECT_EQ(std::lround(100.0 * static_cast<double>(f.entries) / 4401.0), 519);
    EXPECT_EQ(v.largest, 7u);
    EXPECT_EQ(f.largest, 7u);
    EXPECT_EQ(v.withSeven, 1590u);
    EXPECT_EQ(f.withSeven, 440u);
    EXPECT_EQ(vertex.countBound, 7);
    // The face graph's bound is 14 even though its largest distinct neighbour count is 7, while
    // the vertex graph's bound is that count.
    EXPECT_EQ(face.countBound, 14);
}

TEST(VertexStepGraph, RefusesQuorvelsCoincidingTilesAndSetRulesBeyondTheBound) {
    try {
        // Quorvel's depth-2 patch has coinciding tiles, so tile 0 meets more than 15 others at
        // vertices. Building the vertex graph must fail with the quoted message.
        buildVertexStepGraph(expandPatch("Delta", 2, TilingKind::Quorvel), 1);
        ADD_FAILURE() << "built a vertex graph of coinciding tiles";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Vertex neighbourhood: tile 0 shares vertices with more than 15 tiles, more "
                  "than a sum can count");
    }
    const StepGraph graph = buildVertexStepGraph(expandPatch("Delta", 3, TilingKind::Spectre), 1);
    // The vertex graph of Spectre's depth-3 patch has a largest neighbour count of 7, so a set
    // rule naming 7 fits.
    EXPECT_NO_THROW(checkRuleFits(Rule(parseSumSets("B7/S0"), 1), graph));
    // Range rules are clamped, never refused.
    EXPECT_NO_THROW(checkRuleFits(Rule{14, 0, 14, 1}, graph));
    try {
        // Naming 8 exceeds that largest count of 7, so this set rule must be refused with the
        // quoted message.
        checkRuleFits(Rule(parseSumSets("B2/S1,8"), 1), graph);
        ADD_FAILURE() << "accepted a count of 8";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Rule B2/S1,8 names 8, beyond the largest neighbour count of this world, 7");
    }
}

TEST(Automaton, VertexRunsMatchThePlainReadingOnBothPatches) {
    const PatchCase patches[] = {{TilingKind::Quorvel, 1, 30}, {TilingKind::Spectre, 3, 80}};
    const Rule rules[] = {Rule{}, Rule{2, 2, 3, 1}, Rule(parseSumSets("B2,5/S1,3-4"), 1),
                          Rule(parseSumSets("B0,3/S2-3,5"), 1)};
    for (const PatchCase& patch : patches) {
        const Tiling tiling = expandPatch("Delta", patch.depth, patch.kind);
        // One vertex graph per patch is shared by all four rules. Its face weight of 1 matches
        // each rule's.
        const auto graph = std::make_shared<const StepGraph>(buildVertexStepGraph(tiling, 1));
        const std::vector<std::vector<int32_t>> plain = reference::vertexNeighboursPlain(tiling);
        uint64_t seed = 3;
        for (const Rule& rule : rules) {
            SCOPED_TRACE(std::string(tilingName(patch.kind)) + " " + ruleText(rule));
            const Population start = seedPopulation(tiling.size(), seed++, 0.42);
            expectSameRunsAs(
                [&](Population& population) {
                    // Steps the plain reading over pairwise vertex neighbour lists instead of face
                    // slots, through the same side-by-side comparison.
                    reference::stepVertexPlain(plain, rule, population);
                },
                start, automataFor(graph, rule, start), patch.steps);
        }
    }
}

}  // namespace
}  // namespace quorvel

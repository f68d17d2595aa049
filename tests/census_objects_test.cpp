/*
 * Tests the census's object finding and coding by recomputing what the census worker reports in
 * independent ways. `samples()` builds four sample censuses once; each one runs every plan
 * position through one `CensusWorker` and keeps only the settled runs, with their phases, objects
 * and sightings. The tests replay those runs with fresh automata and check several things: that
 * objects add up to each live set, evolve alone and have the right rings; that equal codes mean
 * rigid motions; that forms read back as their objects; and that the remembered-shape path agrees
 * with `findObjects` and `sightObject`. A fixture runs the census command in process to check
 * object CSV files, shards, merging, summaries and error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "automaton/Automaton.h"
#include "automaton/Population.h"
#include "automaton/Seeding.h"
#include "automaton/StepGraph.h"
#include "automaton/VertexStepGraph.h"
#include "census/CensusDriver.h"
#include "census/CensusPlan.h"
#include "census/CensusWorker.h"
#include "census/Gallery.h"
#include "census/ObjectCode.h"
#include "census/ObjectShapes.h"
#include "census/ObjectTable.h"
#include "census/Objects.h"
#include "run/World.h"
#include "support/FileText.h"
#include "support/InProcessRun.h"
#include "support/TempDirTest.h"
#include "support/TestWorlds.h"

namespace quorvel {
namespace {

using testsupport::readFile;
using testsupport::splitLines;
using TileSet = std::vector<int32_t>;

// Packs a placement's turn, mirror and four shift components into an ordered tuple. Placements can
// then be keys of `std::set` and `std::map` and compare exactly: two keys are equal only when all
// six fields are equal.
auto keyOf(const Placement& p) {
    return std::make_tuple(p.turn, p.mirror, p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3);
}
using PlacementKey = decltype(keyOf(Placement{}));

// Splits a line on commas with `getline`, with no quoting. A trailing comma adds no empty last
// field, and an empty line gives no fields at all.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// Returns the indices of set flags in ascending order, because they are pushed while `t` rises;
// for example `{0,1,0,1}` gives `{1,3}`. Later `binary_search` calls and equality checks against
// other sorted tile sets rely on that order.
TileSet liveTiles(const std::vector<uint8_t>& alive) {
    TileSet live;
    for (std::size_t t = 0; t < alive.size(); ++t) {
        if (alive[t]) {
            live.push_back(static_cast<int32_t>(t));
        }
    }
    return live;
}

// Every listed tile must be below `tileCount`, because tiles index the vectors directly. Listed
// tiles get alive 1 and age 1; every other tile stays dead with age 0. Duplicate tiles only set
// the same entry twice.
Population populationOf(std::size_t tileCount, const TileSet& live) {
    Population population{std::vector<uint8_t>(tileCount, 0), std::vector<uint32_t>(tileCount, 0)};
    for (const int32_t tile : live) {
        population.alive[static_cast<std::size_t>(tile)] = 1;
        population.age[static_cast<std::size_t>(tile)] = 1;
    }
    return population;
}

// One settled census run with the worker's view of it.
struct SettledRun {
    // The plan's run: rule, seed and density, used again to replay it.
    CensusRun run;
    // The worker's outcome for the run, with the steps it took and the period it found.
    RunResult result;
    // The worker's live sets for each phase of the period, sorted tile indices.
    std::vector<TileSet> phases;
    std::vector<CensusObject> objects;
    // Parallel to `objects`: the tests read `sightings[i]` as the sighting of `objects[i]`.
    std::vector<ObjectSighting> sightings;
};

// A sample census over rules and weights on one world, every settled run kept.
struct Sample {
    std::string name;
    World world;
    // Step graphs keyed by face weight, shared by the worker and by every later replay.
    StepGraphs graphs;
    std::vector<SettledRun> settled;
    // Runs dropped because they ended unsettled or extinct.
    int32_t unsettledOrExtinct = 0;
};

// `rules`, when given, is a --rule list in place of the births and survive maxima, and
// `vertex` steps the vertex neighbourhood.
Sample sampleOf(const std::string& name, const World& world, const std::string& births,
                const std::string& surviveMaxes, const std::string& seeds,
                const std::string& rules = "", bool vertex = false) {
    Sample sample{name, world, {}, {}, 0};
    // The lists are parsed from the same text a command line would give, so each sample reads like
    // a census invocation.
    CensusLists lists;
    lists.births = parseIntList("--birth", births);
    lists.surviveMaxes = parseIntList("--survive-max", surviveMaxes);
    if (!rules.empty()) {
        lists.ruleSets = parseRuleList("--rule", rules);
    }
    // Face weights are always 1 and 2, so every sample has a graph under both weights; some tests
    // look up `graphs.at(1)` and `graphs.at(2)`.
    lists.faceWeights = parseIntList("--face-weight", "1,2");
    lists.seeds = parseSeedList("--seed", seeds);
    const CensusPlan plan(lists);
    // One graph per weight of the plan. `vertex` builds it from the tiling's vertex neighbourhood;
    // otherwise it is built from the faces.
    for (const int32_t weight : plan.weights()) {
        sample.graphs.emplace(weight, std::make_shared<const StepGraph>(
                                          vertex ? buildVertexStepGraph(sample.world.tiling, weight)
                                                 : buildStepGraph(sample.world.faces, weight)));
    }
    // As a census makes its workers: told whether tiles share places, so that the genuine
    // patch takes the lookup by object tiles without checking each cluster.
    CensusWorker worker(sample.graphs, &sample.world.tiling.placements,
                        placementsDistinct(sample.world.tiling.placements));
    // Every position of the plan runs once, in order, on the same worker.
    for (uint64_t position = 0; position < plan.runCount(); ++position) {
        SettledRun settled{plan.runAt(position), {}, {}, {}, {}};
        // Each run is capped at 400 steps.
        settled.result = worker.run(settled.run, 400);
        // Runs without a period must leave the worker with no objects; they are counted and
        // skipped, so `settled` holds only runs that have a period.
        if (settled.result.outcome == Outcome::Unsettled ||
            settled.result.outcome == Outcome::Extinct) {
            EXPECT_TRUE(worker.objects().empty());
            ++sample.unsettledOrExtinct;
            continue;
        }
        // Taken before the next run, because the same worker is reused for every position.
        settled.phases = worker.phases();
        settled.objects = worker.objects();
        settled.sightings = worker.takeSightings().whole();
        sample.settled.push_back(std::move(settled));
    }
    return sample;
}

// A function-local static, built on first use and shared by every test. The costly census runs
// therefore happen once per test binary. Several tests depend on the order: `samples()[0]` is the
// Spectre depth-4 sample.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> made = [] {
        std::vector<Sample> list;
        // Births 3, survive maxima 3 and 4, seeds 1 to 6.
        list.push_back(sampleOf("spectre-d4", testsupport::worldOf("Delta", 4, TilingKind::Spectre),
                                "3", "3,4", "1-6"));
        // The default tiling kind at depth 3, with two births and two survive maxima.
        list.push_back(
            sampleOf("quorvel-d3", testsupport::worldOf("Delta", 3), "2,3", "3,5", "1-4"));
        // Set rules, on faces and on vertex neighbours.
        list.push_back(sampleOf("spectre-d4-sets",
                                testsupport::worldOf("Delta", 4, TilingKind::Spectre), "3", "3",
                                "1-3", "B3,6/S2-3;B3/S1,3"));
        // The same rules as a rule list, stepped on vertex neighbours (`vertex` is true).
        list.push_back(sampleOf("spectre-d4-vertex",
                                testsupport::worldOf("Delta", 4, TilingKind::Spectre), "3", "3",
                                "1-3", "B3,6/S2-3;B3/S2-4", true));
        return list;
    }();
    return made;
}

// The run's own live sets of one period after its last step, from a fresh automaton.
std::vector<TileSet> phasesOfRun(const Sample& sample, const SettledRun& settled) {
    // The graph the run used, looked up by its face weight.
    const std::shared_ptr<const StepGraph>& graph = sample.graphs.at(settled.run.rule.faceWeight);
    // Seeded from the run's own seed and density, so stepping `stepsRun` times reaches the state
    // where the worker stopped.
    Automaton automaton(graph, settled.run.rule,
                        seedPopulation(graph->tileCount(), settled.run.seed, settled.run.density));
    for (int32_t step = 0; step < settled.result.stepsRun; ++step) {
        automaton.step();
    }
    std::vector<TileSet> phases;
    // Phase 0 is the state after `stepsRun` steps, and each later phase is one more step. With
    // period 3, the phases are the states at `stepsRun`, `stepsRun+1` and `stepsRun+2`.
    for (int32_t k = 0; k < settled.result.period; ++k) {
        if (k > 0) {
            automaton.step();
        }
        phases.push_back(liveTiles(automaton.aliveFlags()));
    }
    return phases;
}

// For each settled run, the test checks three things: the worker's phases match a replay; the
// objects partition every phase without overlap; and each object, seeded alone, repeats its own
// phases. It also checks that each ring is exactly the dead tiles whose counted neighbours include
// the object.
TEST(CensusObjects, AddUpToTheRunAndEvolveAloneOnTheWholePatch) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        std::map<ObjectKind, int> kinds;
        // Each sample must settle more than four runs, so that the checks below have something to
        // check.
        ASSERT_GT(sample.settled.size(), 4u);
        for (const SettledRun& settled : sample.settled) {
            SCOPED_TRACE("seed " + std::to_string(settled.run.seed) + " birth " +
                         std::to_string(settled.run.rule.birth) + " weight " +
                         std::to_string(settled.run.rule.faceWeight));
            // An independent replay, so the worker's phases are checked against a fresh automaton
            // and not against themselves.
            const std::vector<TileSet> phases = phasesOfRun(sample, settled);
            ASSERT_EQ(settled.phases, phases);
            const std::shared_ptr<const StepGraph>& graph =
                sample.graphs.at(settled.run.rule.faceWeight);
            // For run phase `k`, each object gives its phase `k` mod its own period. For example,
            // an object of period 2 in a run of period 6 gives its phases 0,1,0,1,0,1.
            for (std::size_t k = 0; k < phases.size(); ++k) {
                TileSet sum;
                for (const CensusObject& object : settled.objects) {
                    const TileSet& part = object.phases[k % object.phases.size()];
                    sum.insert(sum.end(), part.begin(), part.end());
                }
                std::sort(sum.begin(), sum.end());
                // After sorting, two equal neighbours mean one tile was claimed by two objects.
                EXPECT_EQ(std::adjacent_find(sum.begin(), sum.end()), sum.end()) << "overlap";
                // The union must equal the run's live set, so every live tile belongs to some
                // object.
                EXPECT_EQ(sum, phases[k]) << "phase " << k;
            }
            for (const CensusObject& object : settled.objects) {
                ++kinds[object.kind];
                // An object's period must divide the run's period.
                EXPECT_EQ(phases.size() % object.phases.size(), 0u);
                // The `Still` kind is given exactly to the period-1 objects that are not
                // constellations.
                EXPECT_EQ(object.kind == ObjectKind::Still,
                          object.period == 1 && object.kind != ObjectKind::Constellation);
                // Alone on the whole patch, every other tile dead, with the run's automaton.
                Automaton alone(graph, settled.run.rule,
                                populationOf(graph->tileCount(), object.phases[0]));
                // Steps through one full run period; at `k` equal to the run's period, the object
                // must be back at its phase 0.
                for (std::size_t k = 1; k <= phases.size(); ++k) {
                    alone.step();
                    ASSERT_EQ(liveTiles(alone.aliveFlags()),
                              object.phases[k % object.phases.size()])
                        << "object of tile " << object.tiles.front() << " at step " << k;
                }
                // The ring is exactly the dead tiles that count the object.
                TileSet ring;
                // Neighbours are stored by offsets: the tiles counted by `t` are `tiles[start[t]]`
                // up to but not including `tiles[start[t+1]]`.
                const Neighbourhood& counted = *graph->counted;
                for (std::size_t t = 0; t < graph->tileCount(); ++t) {
                    // `object.tiles` must be sorted for `binary_search`.
                    const bool inObject = std::binary_search(
                        object.tiles.begin(), object.tiles.end(), static_cast<int32_t>(t));
                    // The loop is skipped for object tiles. A dead tile joins the ring at its
                    // first counted neighbour inside the object, and the `break` adds it only
                    // once; the ring comes out ascending because `t` rises.
                    for (uint32_t e = counted.start[t]; e < counted.start[t + 1] && !inObject;
                         ++e) {
                        if (std::binary_search(object.tiles.begin(), object.tiles.end(),
                                               counted.tiles[e])) {
                            ring.push_back(static_cast<int32_t>(t));
                            break;
                        }
                    }
                }
                EXPECT_EQ(ring, object.ring);
            }
        }
        // Each sample must yield at least one still life and one oscillator.
        EXPECT_GT(kinds[ObjectKind::Still], 0);
        EXPECT_GT(kinds[ObjectKind::Oscillator], 0);
    }
}

// The rigid motions that take object a onto object b (tiles onto tiles, ring onto ring, each
// phase onto a phase of b in order), found with exact lattice arithmetic.
int motionsBetween(const std::vector<Placement>& placements, const CensusObject& a,
                   const CensusObject& b) {
    // Placement keys of a tile set, as a set: the order of the tiles does not matter and duplicate
    // placements collapse.
    const auto keys = [&placements](const TileSet& tiles) {
        std::set<PlacementKey> set;
        for (const int32_t t : tiles) {
            set.insert(keyOf(placements[static_cast<std::size_t>(t)]));
        }
        return set;
    };
    // Placement keys after applying `motion` to each tile's placement.
    const auto moved = [&placements](const Placement& motion, const TileSet& tiles) {
        std::set<PlacementKey> set;
        for (const int32_t t : tiles) {
            set.insert(keyOf(composePlacements(motion, placements[static_cast<std::size_t>(t)])));
        }
        return set;
    };
    // Objects of different periods have no matching phases, so no motion counts.
    if (a.period != b.period) {
        return 0;
    }
    int motions = 0;
    // Composing a target tile's placement with this inverse gives a motion that carries `a`'s
    // first tile onto that target. Trying every tile of `b` covers every motion that sends
    // `a.tiles[0]` onto some tile of `b`.
    const Placement undo = inversePlacement(placements[static_cast<std::size_t>(a.tiles[0])]);
    for (const int32_t target : b.tiles) {
        const Placement motion =
            composePlacements(placements[static_cast<std::size_t>(target)], undo);
        // Tiles must map onto tiles and ring onto ring, as sets, before the phases are compared.
        if (moved(motion, a.tiles) != keys(b.tiles) || moved(motion, a.ring) != keys(b.ring)) {
            continue;
        }
        // The phases of `b` may start elsewhere in its cycle, so every shift is tried. The result
        // counts (target, shift) pairs, so an oscillator that matches under two shifts counts
        // twice.
        for (int32_t shift = 0; shift < a.period; ++shift) {
            bool phasesMatch = true;
            for (int32_t k = 0; k < a.period && phasesMatch; ++k) {
                phasesMatch = moved(motion, a.phases[static_cast<std::size_t>(k)]) ==
                              keys(b.phases[static_cast<std::size_t>((k + shift) % a.period)]);
            }
            motions += phasesMatch ? 1 : 0;
        }
    }
    return motions;
}

// Within each sample, one code must always come with one canonical form, and no two codes with the
// same form. Objects that share a code under one face weight must be rigid motions of each other.
TEST(CensusObjects, EqualCodesAreRigidMotionsAndDifferentFormsDifferentCodes) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const std::vector<Placement>& placements = sample.world.tiling.placements;
        // Keyed by face weight and code, because the motion check only compares objects on one
        // graph.
        std::map<std::pair<int32_t, std::string>, const CensusObject*> firstOfCode;
        std::map<std::string, CanonicalForm> formOfCode;
        std::set<CanonicalForm> forms;
        int pairs = 0;
        for (const SettledRun& settled : sample.settled) {
            for (std::size_t i = 0; i < settled.objects.size(); ++i) {
                // `sightings` is parallel to `objects`, so index `i` names the same object in
                // both.
                const ObjectSighting& sighting = settled.sightings[i];
                forms.insert(*sighting.form);
                // `emplace` keeps the first form for a code, so a repeated code is compared with
                // the form it first had.
                const auto [known, added] = formOfCode.emplace(sighting.code, *sighting.form);
                EXPECT_TRUE(known->second == *sighting.form) << sighting.code;
                const auto [first, isFirst] =
                    firstOfCode.emplace(std::make_pair(settled.run.rule.faceWeight, sighting.code),
                                        &settled.objects[i]);
                // The motion check is costly, so at most 400 repeated codes are checked per
                // sample.
                if (!isFirst && pairs < 400) {
                    ++pairs;
                    EXPECT_GT(motionsBetween(placements, *first->second, settled.objects[i]), 0)
                        << sighting.code;
                }
            }
        }
        // Each code has one form (checked above), so equal counts mean no form sits under two
        // codes.
        EXPECT_EQ(forms.size(), formOfCode.size()) << "two forms on one code";
        EXPECT_GT(pairs, 0);
    }
}

// The first still life of the first sample with at least `size` live tiles.
const CensusObject& stillLifeOf(const Sample& sample, std::size_t size, Rule& rule) {
    // Runs and objects are scanned in order; the first still life with at least `size` tiles is
    // returned, and its run's rule is written to `rule`. The reference stays valid because the
    // samples are static.
    for (const SettledRun& settled : sample.settled) {
        for (const CensusObject& object : settled.objects) {
            if (object.kind == ObjectKind::Still && object.tiles.size() >= size) {
                rule = settled.run.rule;
                return object;
            }
        }
    }
    // Thrown when no run of the sample has a still life that large.
    throw std::runtime_error("no still life in the sample");
}

TEST(CensusObjects, HandMadeStillLifes) {
    const Sample& sample = samples()[0];
    const std::vector<Placement>& placements = sample.world.tiling.placements;
    Rule rule;
    // A still life of at least 3 tiles, together with the rule that made it.
    const CensusObject& still = stillLifeOf(sample, 3, rule);
    const StepGraph& graph = *sample.graphs.at(rule.faceWeight);
    const std::string code = sightObject(still, placements, graph).code;

    // The same cluster found elsewhere in the patch and seeded alone there: one code.
    std::map<PlacementKey, int32_t> tileAt;
    // Placement key to tile index; `emplace` keeps the first tile if two tiles share a placement.
    for (std::size_t t = 0; t < placements.size(); ++t) {
        tileAt.emplace(keyOf(placements[t]), static_cast<int32_t>(t));
    }
    const Placement undo = inversePlacement(placements[static_cast<std::size_t>(still.tiles[0])]);
    int congruentPlaces = 0;
    // Each candidate motion carries the still life's first tile onto tile `u`.
    for (std::size_t u = 0; u < placements.size(); ++u) {
        if (static_cast<int32_t>(u) == still.tiles[0]) {
            continue;
        }
        const Placement motion = composePlacements(placements[u], undo);
        // Looks up the tile at each moved placement and drops misses. An image shorter than the
        // still life means part of it fell outside the patch.
        const auto imageOf = [&](const TileSet& tiles) {
            TileSet image;
            for (const int32_t t : tiles) {
                const auto found = tileAt.find(
                    keyOf(composePlacements(motion, placements[static_cast<std::size_t>(t)])));
                if (found != tileAt.end()) {
                    image.push_back(found->second);
                }
            }
            std::sort(image.begin(), image.end());
            return image;
        };
        const TileSet image = imageOf(still.tiles);
        if (image.size() != still.tiles.size()) {
            continue;
        }
        // The image must stay still when alone under the same rule; otherwise the place is
        // skipped.
        Automaton alone(sample.graphs.at(rule.faceWeight), rule,
                        populationOf(graph.tileCount(), image));
        alone.step();
        if (liveTiles(alone.aliveFlags()) != image) {
            continue;  // not still there
        }
        // Grouping that single still phase must give exactly one object.
        const std::vector<CensusObject> found = findObjects(graph, rule, {image});
        ASSERT_EQ(found.size(), 1u);
        if (imageOf(still.ring) != found[0].ring) {
            // Another ring (near the patch's edge, or tiles placed otherwise around it): another
            // cluster, with a code of its own.
            EXPECT_NE(sightObject(found[0], placements, graph).code, code) << "at tile " << u;
            continue;
        }
        // Same ring, so the object must share the code and be a rigid motion of the original.
        ++congruentPlaces;
        EXPECT_EQ(sightObject(found[0], placements, graph).code, code) << "at tile " << u;
        EXPECT_GT(motionsBetween(placements, still, found[0]), 0);
    }
    EXPECT_GT(congruentPlaces, 0);
    // Records the count as a property in the test's output.
    RecordProperty("congruent_places", congruentPlaces);

    // The whole patch turned, mirrored and shifted: the same graph, moved placements, so every
    // object keeps its code, mirrored ones included.
    for (int orientation = 0; orientation < 24; ++orientation) {
        Placement motion;
        motion.turn = static_cast<uint8_t>(orientation % 12);
        motion.mirror = orientation >= 12;
        motion.shift = {3, -1, 2, 5};
        std::vector<Placement> moved;
        for (const Placement& p : placements) {
            moved.push_back(composePlacements(motion, p));
        }
        for (const SettledRun& settled : sample.settled) {
            const StepGraph& runGraph = *sample.graphs.at(settled.run.rule.faceWeight);
            for (std::size_t i = 0; i < settled.objects.size(); ++i) {
                ASSERT_EQ(sightObject(settled.objects[i], moved, runGraph).code,
                          settled.sightings[i].code)
                    << "orientation " << orientation;
            }
        }
    }

    // One ring tile more: another cluster, another code (the hash too, not only the prefix).
    for (const int32_t extra : still.ring) {
        CensusObject bigger;
        bigger.tiles = still.tiles;
        bigger.tiles.insert(std::upper_bound(bigger.tiles.begin(), bigger.tiles.end(), extra),
                            extra);
        // The new ring is built from the `dependants` neighbourhood: outside tiles that depend on
        // any tile of the bigger set, sorted and without duplicates.
        const TileSet ringAndMore = [&] {
            TileSet all;
            const Neighbourhood& dependants = *graph.dependants;
            for (const int32_t t : bigger.tiles) {
                for (uint32_t e = dependants.start[static_cast<std::size_t>(t)];
                     e < dependants.start[static_cast<std::size_t>(t) + 1]; ++e) {
                    if (!std::binary_search(bigger.tiles.begin(), bigger.tiles.end(),
                                            dependants.tiles[e])) {
                        all.push_back(dependants.tiles[e]);
                    }
                }
            }
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            return all;
        }();
        bigger.ring = ringAndMore;
        // The bigger cluster has a single phase, its tiles.
        bigger.phases = {bigger.tiles};
        const std::string biggerCode = sightObject(bigger, placements, graph).code;
        // Only the text from the first underscore on is compared, so that part of the code must
        // differ, not only what comes before it.
        EXPECT_NE(biggerCode.substr(biggerCode.find('_')), code.substr(code.find('_')));
    }
}

// A form read back gives the object's tiles and ring, placed relative to one of its tiles, with
// the object's phases (shifted as the form chose) and the ring dead. The genuine patch's
// objects are coded by their own tiles and neighbourhoods, and so are those of the quorvel
// patch with a place for each tile; the others by their whole cluster.
// A sum over placements that does not depend on their order.
uint64_t placesSum(const std::vector<PlacementKey>& places) {
    // Each key's six fields are folded with the multiplier 1000003, the result is mixed, and the
    // per-key values are added with wraparound. Addition commutes, so any order of the same keys
    // gives the same sum, and a duplicate key adds twice.
    uint64_t sum = 0;
    for (const PlacementKey& key : places) {
        uint64_t h = 0;
        std::apply(
            [&h](auto... values) { ((h = h * 1000003 + static_cast<uint64_t>(values)), ...); },
            key);
        sum += (h * 0x9E3779B97F4A7C15ULL) ^ (h >> 29);
    }
    return sum;
}

// Each sighting's form is decoded and must equal the object's tiles and ring, placed relative to
// one of its tiles, with each tile's live flags per phase, rotated by some phase shift.
TEST(CensusObjects, FormsReadBackAsTheObjectWithItsRing) {
    // Per sample name: how many forms were typed (first) and how many were not (second).
    std::map<std::string, std::pair<int, int>> layouts;
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const std::vector<Placement>& placements = sample.world.tiling.placements;
        for (const SettledRun& settled : sample.settled) {
            const StepGraph& graph = *sample.graphs.at(settled.run.rule.faceWeight);
            // A few objects of each run are enough.
            for (std::size_t i = 0; i < std::min<std::size_t>(settled.objects.size(), 20); ++i) {
                const CensusObject& object = settled.objects[i];
                const CanonicalForm& form = *settled.sightings[i].form;
                // A form is typed when its first value is negative.
                const bool typed = form[0] < 0;
                // The form must be typed exactly when the cluster's placements are distinct.
                EXPECT_EQ(typed, clusterPlacementsDistinct(graph, placements, object.tiles));
                (typed ? layouts[sample.name].first : layouts[sample.name].second) += 1;
                // Decoding must give one tile per object tile and per ring tile.
                const std::vector<CanonicalTile> tiles = tilesOfForm(form);
                ASSERT_EQ(tiles.size(), object.tiles.size() + object.ring.size());
                // Live and dead tiles by placement, and the phases as rows of flags, sorted.
                std::vector<std::pair<PlacementKey, std::vector<bool>>> read;
                for (const CanonicalTile& tile : tiles) {
                    read.emplace_back(keyOf(tile.placement), tile.liveAtPhase);
                }
                std::sort(read.begin(), read.end());
                std::vector<PlacementKey> readPlaces;
                for (const auto& entry : read) {
                    readPlaces.push_back(entry.first);
                }
                // Each tile's row of flags from the object's phases, shifted below.
                TileSet all = object.tiles;
                all.insert(all.end(), object.ring.begin(), object.ring.end());
                std::vector<std::vector<bool>> rows;
                for (const int32_t t : all) {
                    std::vector<bool> live;
                    // Ring tiles appear in no phase, so their rows are all false.
                    for (const TileSet& phase : object.phases) {
                        live.push_back(std::binary_search(phase.begin(), phase.end(), t));
                    }
                    rows.push_back(live);
                }
                bool found = false;
                const uint64_t readSum = placesSum(readPlaces);
                std::vector<PlacementKey> places;
                std::vector<std::pair<PlacementKey, std::vector<bool>>> made;
                // Each object tile is tried as the reference the form might have chosen, stopping
                // at the first that fits.
                for (std::size_t r = 0; r < object.tiles.size() && !found; ++r) {
                    const Placement undo =
                        inversePlacement(placements[static_cast<std::size_t>(object.tiles[r])]);
                    places.clear();
                    for (const int32_t t : all) {
                        places.push_back(keyOf(
                            composePlacements(undo, placements[static_cast<std::size_t>(t)])));
                    }
                    // Most references are told apart by a sum over their placements, before
                    // sorting them.
                    if (placesSum(places) != readSum) {
                        continue;
                    }
                    std::vector<PlacementKey> sortedPlaces = places;
                    std::sort(sortedPlaces.begin(), sortedPlaces.end());
                    // Runs only when the placements match. Flag `k` takes phase `(k+shift)` mod
                    // the period; with period 3 and shift 1, the flags come from phases 1, 2 and
                    // 0.
                    for (int32_t shift = 0;
                         shift < object.period && !found && sortedPlaces == readPlaces; ++shift) {
                        made.clear();
                        for (std::size_t j = 0; j < all.size(); ++j) {
                            std::vector<bool> live(rows[j].size());
                            for (std::size_t k = 0; k < live.size(); ++k) {
                                live[k] =
                                    rows[j][(k + static_cast<std::size_t>(shift)) % live.size()];
                            }
                            made.emplace_back(places[j], live);
                        }
                        std::sort(made.begin(), made.end());
                        found = made == read;
                    }
                }
                EXPECT_TRUE(found) << settled.sightings[i].code;
            }
        }
    }
    // Every Spectre depth-4 object is typed; the vertex sample has typed forms, and the second
    // sample has untyped ones.
    EXPECT_GT(layouts["spectre-d4"].first, 0);
    EXPECT_EQ(layouts["spectre-d4"].second, 0);
    EXPECT_GT(layouts["spectre-d4-vertex"].first, 0);
    EXPECT_GT(layouts["quorvel-d3"].second, 0);
}

// Two different sightings made to share a code, kind and period must make the tally throw. The
// same sighting given twice must be counted twice as one distinct object.
TEST(CensusObjects, TalliesRefuseTwoFormsOnOneCode) {
    const Sample& sample = samples()[0];
    const SettledRun& settled = sample.settled[0];
    ASSERT_GE(settled.sightings.size(), 2u);
    std::vector<ObjectSighting> forged = {settled.sightings[0], settled.sightings[1]};
    // Code, kind and period are made equal; the forms stay those of two different objects.
    forged[1].code = forged[0].code;
    forged[1].kind = forged[0].kind;
    forged[1].period = forged[0].period;
    // A row with only the run set, enough for the tally to know the rule and weight.
    CensusRow row;
    row.run = settled.run;
    ObjectCensus census;
    try {
        census.add(row, forged);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Two objects share the code " + forged[0].code);
    }
    // The same object twice is counted twice.
    ObjectCensus twice;
    // Two copies of one sighting: 2 objects, 1 distinct, and the top code with a count of 2.
    twice.add(row, {settled.sightings[0], settled.sightings[0]});
    std::ostringstream summary;
    twice.writeSummary(summary);
    // The expected rule and weight are those of the first settled run of the first sample.
    EXPECT_EQ(summary.str(), "objects rule=B3/S2-3 weight=1 objects=2 distinct=1 top=" +
                                 settled.sightings[0].code + ":2\n");
}

// The worker's objects and sightings, which come from the shapes it has met, against
// findObjects and sightObject on the same phases.
TEST(CensusObjects, RememberedShapesGiveWhatTheGroupingAndTheCanonicalFormGive) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const std::vector<Placement>& placements = sample.world.tiling.placements;
        for (const SettledRun& settled : sample.settled) {
            const StepGraph& graph = *sample.graphs.at(settled.run.rule.faceWeight);
            // Recomputed with the plain grouping on the worker's phases. It must give the same
            // count, order and fields as the worker.
            const std::vector<CensusObject> plain =
                findObjects(graph, settled.run.rule, settled.phases);
            ASSERT_EQ(settled.objects.size(), plain.size());
            ASSERT_EQ(settled.sightings.size(), plain.size());
            for (std::size_t i = 0; i < plain.size(); ++i) {
                EXPECT_EQ(settled.objects[i].tiles, plain[i].tiles);
                EXPECT_EQ(settled.objects[i].ring, plain[i].ring);
                EXPECT_EQ(settled.objects[i].phases, plain[i].phases);
                EXPECT_EQ(settled.objects[i].kind, plain[i].kind);
                // The sighting recomputed by the plain coder, for comparison with the worker's.
                const ObjectSighting expected = sightObject(plain[i], placements, graph);
                const ObjectSighting& got = settled.sightings[i];
                EXPECT_EQ(got.code, expected.code);
                EXPECT_TRUE(*got.form == *expected.form) << expected.code;
                // The remaining fields are compared as one tuple.
                EXPECT_EQ(
                    std::make_tuple(got.kind, got.period, got.minAlive, got.maxAlive,
                                    got.tilesWithRing, got.firstTile),
                    std::make_tuple(expected.kind, expected.period, expected.minAlive,
                                    expected.maxAlive, expected.tilesWithRing, expected.firstTile));
            }
        }
    }
}

// The census finds objects from a run's live set and the tiles each later step flips; the
// phase flags it makes from them must be those the full live sets give, for periods on both
// sides of a 64-phase word. The check accepts every candidate, so that both see the same
// grouping whatever the live sets do.
TEST(CensusObjects, FlipsGiveWhatThePhasesGive) {
    const World world = testsupport::worldOf("Delta", 3, TilingKind::Spectre);
    // A weight-1 face graph on a Spectre depth-3 world.
    const StepGraph graph = buildStepGraph(world.faces, 1);
    const AloneCheck acceptAll = [](const CensusObject&) { return true; };
    // Periods 63, 64 and 65 straddle one 64-phase word, and 130 spans three words; 1 and 2 are the
    // small cases.
    for (const int32_t period : {1, 2, 63, 64, 65, 130}) {
        SCOPED_TRACE("period " + std::to_string(period));
        // Tiles in small clumps, each live in a pattern of its own: always, once, in runs
        // that cross phase 64, or at random.
        std::mt19937 random(static_cast<uint32_t>(period));
        std::vector<TileSet> phases(static_cast<std::size_t>(period));
        // 12 clumps of three consecutive tile indices, each starting below `tileCount - 4`.
        for (int32_t clump = 0; clump < 12; ++clump) {
            const auto first = static_cast<int32_t>(random() % (graph.tileCount() - 4));
            for (int32_t t = first; t < first + 3; ++t) {
                // Pattern 0: live in every phase. Pattern 1: only at `from`. Pattern 2: from
                // `from` to the end. Pattern 3: at random.
                const auto pattern = random() % 4;
                const auto from = static_cast<int32_t>(random() % static_cast<uint32_t>(period));
                bool any = false;
                for (int32_t k = 0; k < period; ++k) {
                    const bool live = pattern == 0   ? true
                                      : pattern == 1 ? k == from
                                      : pattern == 2 ? k >= from
                                                     : random() % 2 == 0;
                    if (live) {
                        phases[static_cast<std::size_t>(k)].push_back(t);
                        any = true;
                    }
                }
                // A random pattern can leave a tile dead throughout; it is made live in the last
                // phase, so every clump tile appears somewhere.
                if (!any) {
                    phases[static_cast<std::size_t>(period - 1)].push_back(t);
                }
            }
        }
        std::vector<TileSet> flips;
        // Clumps may overlap, so each phase is sorted and cleared of duplicates, as the set
        // operations need.
        for (TileSet& phase : phases) {
            std::sort(phase.begin(), phase.end());
            phase.erase(std::unique(phase.begin(), phase.end()), phase.end());
        }
        // `flips[k-1]` holds the tiles that differ between phases `k-1` and `k`, so phase 0 plus
        // the flips rebuilds every phase. There is no flip from the last phase back to the first.
        for (std::size_t k = 1; k < phases.size(); ++k) {
            TileSet flipped;
            std::set_symmetric_difference(phases[k - 1].begin(), phases[k - 1].end(),
                                          phases[k].begin(), phases[k].end(),
                                          std::back_inserter(flipped));
            flips.push_back(flipped);
        }
        ObjectScratch scratch;
        // The reference grouping, from the full phases.
        const std::vector<CensusObject> expected = findObjects(graph, phases, scratch, acceptAll);
        ASSERT_FALSE(expected.empty());
        // Objects left from another run, whose buffers are reused.
        std::vector<CensusObject> found(3, expected.front());
        findObjects(graph, phases[0], flips, period, scratch, acceptAll, found);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].tiles, expected[i].tiles);
            EXPECT_EQ(found[i].ring, expected[i].ring);
            EXPECT_EQ(found[i].period, expected[i].period);
            EXPECT_EQ(found[i].phases, expected[i].phases) << "object " << i;
            EXPECT_EQ(found[i].kind, expected[i].kind);
        }
    }
}

// A shape met before must not answer for a cluster that only looks like it: the same tiles and
// ring at the same places have the same key's hash under another face weight, but count each
// other with other weights; and the same shape under another rule may not stay still. Each
// case goes through one set of shapes in order and must give what the plain check and code
// give.
TEST(CensusObjects, RememberedShapesAnswerOnlyForTheSameClusterAndRule) {
    const Sample& sample = samples()[0];
    const std::vector<Placement>& placements = sample.world.tiling.placements;
    // The same placements under weights 1 and 2.
    const StepGraph& single = *sample.graphs.at(1);
    const StepGraph& doubled = *sample.graphs.at(2);
    // A still life of the weight-1 runs whose ring counts it with a weight of 2 somewhere on
    // the weight-2 graph: the same placements, another cluster.
    const CensusObject* still = nullptr;
    // The first weight-1 still life whose code differs between the two graphs.
    for (const SettledRun& settled : sample.settled) {
        for (const CensusObject& object : settled.objects) {
            if (still == nullptr && settled.run.rule.faceWeight == 1 &&
                object.kind == ObjectKind::Still &&
                sightObject(object, placements, single).code !=
                    sightObject(object, placements, doubled).code) {
                still = &object;
            }
        }
    }
    ASSERT_NE(still, nullptr);
    const Rule lasting(3, 2, 3, 1);
    // No survivors: nothing stays still.
    const Rule dying(SumSets{uint32_t{1} << 3, 0}, 1);
    // Births on no live neighbour, or on one, too: the object tiles do as before, and whether
    // it evolves alone rests on its ring, which counts it and must stay dead.
    const Rule fromNothing(SumSets{uint32_t{1} << 0 | uint32_t{1} << 3, uint32_t{3} << 2}, 1);
    // Bits 1 and 3 in the first mask (value 10); the second mask is as above.
    const Rule fromOne(SumSets{uint32_t{1} << 1 | uint32_t{1} << 3, uint32_t{3} << 2}, 1);
    struct Case {
        const char* name;
        const StepGraph* graph;
        Rule rule;
    };
    // The cases run in order on one set of shapes; each "again" case repeats an earlier graph and
    // rule, so it meets a shape already remembered.
    const std::vector<Case> cases = {
        {"weight 1", &single, lasting},
        {"weight 2, same places", &doubled, Rule(3, 2, 3, 2)},
        {"weight 1 again", &single, lasting},
        {"no survivors", &single, dying},
        {"births on none", &single, fromNothing},
        {"births on one", &single, fromOne},
        {"weight 2 again", &doubled, Rule(3, 2, 3, 2)},
    };
    // A single `ObjectShapes` for all cases, so what one case remembers is seen by the later ones.
    ObjectShapes shapes(placements);
    ObjectScratch scratch;
    std::set<std::string> codes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The remembered answer must equal the plain check on the same graph and rule.
        EXPECT_EQ(shapes.evolvesAlone(*c.graph, c.rule, *still, scratch),
                  evolvesAlone(*c.graph, c.rule, *still, scratch));
        RunSightings run;
        // Sighted through the remembered shapes into a fresh `RunSightings`; the result must match
        // `sightObject`.
        shapes.sightObjects({*still}, *c.graph, scratch, run);
        const std::vector<ObjectSighting> sightings = run.whole();
        ASSERT_EQ(sightings.size(), 1u);
        const ObjectSighting expected = sightObject(*still, placements, *c.graph);
        EXPECT_EQ(sightings[0].code, expected.code);
        EXPECT_TRUE(*sightings[0].form == *expected.form);
        codes.insert(sightings[0].code);
    }
    // Two codes: one per graph, since the still life's code differs between weights.
    EXPECT_EQ(codes.size(), 2u);
    // One shape per weight and rule: "again" found the one it had met.
    EXPECT_EQ(shapes.shapeCount(), 5u);
    // Under the rule without survivors the still life cannot evolve alone.
    EXPECT_FALSE(evolvesAlone(single, dying, *still, scratch));
}

// Runs the census command in process, writing into the fixture's temporary directory.
class CensusObjectFiles : public testsupport::TempDirTest {
  protected:
    // Adds the program name as the first argument and returns the exit status, standard output and
    // standard error.
    testrun::RunResult census(std::vector<std::string> args) {
        args.insert(args.begin(), "quorvel-census");
        std::ostringstream out;
        std::ostringstream err;
        const int status = runQuorvelCensus(args, out, err);
        return {status, out.str(), err.str()};
    }
    // A small census: Spectre depth 3, survive maxima 3 and 4, face weights 1 and 2, seeds 1 to 9,
    // 300 steps, with the extra arguments appended.
    std::vector<std::string> sample(std::vector<std::string> more) {
        std::vector<std::string> args = {"--tiling",      "spectre", "--depth",       "3",
                                         "--survive-max", "3,4",     "--face-weight", "1,2",
                                         "--seed",        "1-9",     "--steps",       "300"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // `rfind(start, 0) == 0` is a starts-with test.
    static std::vector<std::string> linesStarting(const std::string& text,
                                                  const std::string& start) {
        std::vector<std::string> lines;
        for (const std::string& line : splitLines(text)) {
            if (line.rfind(start, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(CensusObjectFiles, JobsAndMergedShardsGiveOneFileAndPlainCensusesDoNotChange) {
    // The baseline: no object output.
    const testrun::RunResult plain = census(sample({"--csv", path("plain.csv"), "--jobs", "1"}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const testrun::RunResult one =
        census(sample({"--csv", path("one.csv"), "--jobs", "1", "--objects",
                       path("one.objects.csv"), "--gallery", path("one.svg")}));
    ASSERT_EQ(one.status, 0) << one.err;
    const testrun::RunResult two = census(
        sample({"--csv", path("two.csv"), "--jobs", "2", "--objects", path("two.objects.csv")}));
    ASSERT_EQ(two.status, 0) << two.err;
    const std::string objects = readFile(path("one.objects.csv"));
    // The objects file must not depend on the number of jobs.
    EXPECT_TRUE(objects == readFile(path("two.objects.csv")));
    // Asking for objects must leave the run CSV as it was.
    EXPECT_TRUE(readFile(path("plain.csv")) == readFile(path("one.csv")));
    // Without --objects nothing is added; with it, only its own lines.
    EXPECT_TRUE(linesStarting(plain.out, "objects").empty());
    EXPECT_EQ(linesStarting(plain.out, "rule="), linesStarting(one.out, "rule="));
    const std::vector<std::string> objectLines = linesStarting(one.out, "objects rule=");
    // Four summary lines, matching two survive maxima times two face weights.
    ASSERT_EQ(objectLines.size(), 4u);
    EXPECT_EQ(objectLines[0].rfind("objects rule=B3/S2-3 weight=1 objects=", 0), 0u);
    EXPECT_EQ(linesStarting(one.out, "objects_csv="),
              std::vector<std::string>{"objects_csv=" + path("one.objects.csv")});
    // The gallery line, then the CSV line, at the end of the output.
    const std::string last = "gallery=" + path("one.svg") + "\ncsv=" + path("one.csv") + "\n";
    // `min` guards against output shorter than the expected tail.
    EXPECT_EQ(one.out.substr(one.out.size() - std::min(one.out.size(), last.size())), last)
        << "csv= stays the last line";
    const std::vector<std::string> rows = splitLines(objects);
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0], kObjectCsvHeader);
    const std::string svg = readFile(path("one.svg"));
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    // The third field of the first data row is a code; that code must appear in the SVG.
    EXPECT_NE(svg.find(split(rows[1])[2]), std::string::npos) << "the most common is drawn";

    // The same census split into two shards, each writing its own run CSV and objects file.
    for (const char* shard : {"1/2", "2/2"}) {
        const std::string name = std::string("shard") + shard[0];
        const testrun::RunResult part = census(sample(
            {"--csv", path(name + ".csv"), "--shard", shard, "--objects", path(name + ".o.csv")}));
        ASSERT_EQ(part.status, 0) << part.err;
    }
    // Merging the shard run CSVs and object files must reproduce the single run's objects file and
    // summary lines.
    const testrun::RunResult merged =
        census({"--objects", path("merged.csv"), "--summarize", path("shard1.csv"),
                path("shard2.csv"), path("shard1.o.csv"), path("shard2.o.csv")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(readFile(path("merged.csv")) == objects);
    EXPECT_EQ(linesStarting(merged.out, "rule="), linesStarting(one.out, "rule="));
    EXPECT_EQ(linesStarting(merged.out, "objects rule="), objectLines);

    // Object files alone summarise too; the same file twice does not.
    const testrun::RunResult alone = census({"--summarize", path("one.objects.csv")});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(linesStarting(alone.out, "objects rule="), objectLines);
    // The same path given twice is refused with status 1.
    const testrun::RunResult twice =
        census({"--summarize", path("shard1.o.csv"), path("shard1.o.csv")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "error: Same file given twice: " + path("shard1.o.csv") + " and " +
                             path("shard1.o.csv") + "\n");
}

TEST_F(CensusObjectFiles, MalformedObjectFilesAndRefusedCombinations) {
    const std::string header = std::string(kObjectCsvHeader) + "\n";
    // A well-formed row of 12 fields; each case below breaks one thing about it.
    const std::string good = "B3/S2-3,1,s3_67de6a8942f242b8,still,1,3,3,6,55,0.42,1,2823\n";
    struct Case {
        const char* name;
        std::string content;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"fields", header + "B3/S2-3,1,s3_67de6a8942f242b8,still,1,3,3,6,55,0.42,1\n",
         "Malformed objects row in PATH at line 2 (11 fields, not 12)"},
        {"rule", header + "B3/S3-2,1,s3_67de6a8942f242b8,still,1,3,3,6,55,0.42,1,2823\n",
         "Malformed objects row in PATH at line 2 (a field that is not a value of its column)"},
        {"kind", header + "B3/S2-3,1,s3_67de6a8942f242b8,oscillator,1,3,3,6,55,0.42,1,2823\n",
         "Malformed objects row in PATH at line 2 (values that do not fit together)"},
        {"prefix", header + "B3/S2-3,1,s4_67de6a8942f242b8,still,1,3,3,6,55,0.42,1,2823\n",
         "Malformed objects row in PATH at line 2 (values that do not fit together)"},
        {"twice", header + good + good,
         "Malformed objects row in PATH at line 3 (a code given twice for one rule and weight)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream file(path(c.name));
            file << c.content;
        }
        const testrun::RunResult run = census({"--summarize", path(c.name)});
        EXPECT_EQ(run.status, 1);
        std::string expected = c.error;
        // `PATH` in the expected message stands for the file's path.
        expected.replace(expected.find("PATH"), 4, path(c.name));
        EXPECT_EQ(run.err, "error: " + expected + "\n");
    }
    {
        std::ofstream file(path("a.csv"));
        file << header << good;
        std::ofstream other(path("b.csv"));
        other << header << "B3/S2-3,1,s3_67de6a8942f242b8,still,1,3,3,7,5,0.42,2,28\n";
    }
    // Telling object files apart reads a bounded start of regular files only.
    const testrun::RunResult endless = census({"--summarize", "/dev/zero"});
    EXPECT_EQ(endless.err, "error: Line too long in /dev/zero at line 1\n");
    const testrun::RunResult differ = census({"--summarize", path("a.csv"), path("b.csv")});
    EXPECT_EQ(differ.err,
              "error: Object s3_67de6a8942f242b8 of rule B3/S2-3 weight 1 differs between files\n");
    const testrun::RunResult drawn =
        census({"--gallery", path("g.svg"), "--summarize", path("a.csv")});
    EXPECT_EQ(drawn.err,
              "error: --gallery draws the objects of a census run, not of --summarize\n");
    const testrun::RunResult resume =
        census(sample({"--csv", path("r.csv"), "--resume", "--objects", path("o.csv")}));
    EXPECT_EQ(resume.err, "error: --resume cannot go on with --objects or --gallery\n");
    // An empty run CSV path, and an objects path whose directory does not exist.
    const testrun::RunResult unwritable =
        census(sample({"--csv", "", "--objects", path("no/such/dir.csv")}));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err,
              "error: Unable to write objects CSV: " + path("no/such/dir.csv") + "\n");
}

}  // namespace
}  // namespace quorvel

#include "automaton/StepGraph.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "automaton/Rule.h"

namespace quorvel {

namespace {

// Tile t's distinct named tiles, ascending, into `tiles`, each with the number of its slots
// naming it into `slotsNaming`; returns how many. 14 at most.
std::size_t namedTilesOf(const FaceGraph& faces, std::size_t tile,
                         int32_t (&tiles)[FaceGraph::kSlotsPerTile],
                         int32_t (&slotsNaming)[FaceGraph::kSlotsPerTile]) {
    // Neighbours across consecutive edges are mostly the same tile, so equal slots side by
    // side are counted together first; the few runs left are sorted by insertion and equal
    // ones (a tile met again further round the outline) merged.
    std::size_t runs = 0;
    const int32_t* slots = faces.slotsOf(tile);
    for (std::size_t j = 0; j < FaceGraph::kSlotsPerTile; ++j) {
        const int32_t named = slots[j];
        if (named < 0) {
            continue;
        }
        if (runs > 0 && tiles[runs - 1] == named) {
            ++slotsNaming[runs - 1];
            continue;
        }
        tiles[runs] = named;
        slotsNaming[runs] = 1;
        ++runs;
    }
    for (std::size_t run = 1; run < runs; ++run) {
        const int32_t named = tiles[run];
        const int32_t count = slotsNaming[run];
        std::size_t place = run;
        for (; place > 0 && tiles[place - 1] > named; --place) {
            tiles[place] = tiles[place - 1];
            slotsNaming[place] = slotsNaming[place - 1];
        }
        tiles[place] = named;
        slotsNaming[place] = count;
    }
    std::size_t distinct = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        if (distinct > 0 && tiles[distinct - 1] == tiles[run]) {
            slotsNaming[distinct - 1] += slotsNaming[run];
            continue;
        }
        tiles[distinct] = tiles[run];
        slotsNaming[distinct] = slotsNaming[run];
        ++distinct;
    }
    return distinct;
}

// One pass appends every row. On several threads each of the pool's parts appends its rows
// to buffers of its own, with their starts counted from the part's first row; the parts are
// then moved into place side by side, each shifting its starts by the rows before it. For
// that moment the rows are held twice, where counting the rows first and filling them in place
// would have found every tile's named tiles twice.
Neighbourhood countedOf(const FaceGraph& faces, int32_t faceWeight, WorkerPool* pool) {
    const std::size_t tileCount = faces.tileCount();
    const std::size_t parts = partsOf(pool);
    Neighbourhood counted;
    const auto weightOf = [faceWeight](int32_t slots) {
        return static_cast<uint8_t>(std::min(faceWeight, slots));
    };
    if (parts == 1) {
        int32_t tiles[FaceGraph::kSlotsPerTile];
        int32_t slotsNaming[FaceGraph::kSlotsPerTile];
        counted.start.reserve(tileCount + 1);
        // Reserved beyond what the genuine patch uses (about 5.5 a tile): untouched pages
        // cost address space only.
        counted.tiles.reserve(tileCount * 7);
        counted.weights.reserve(tileCount * 7);
        counted.start.push_back(0);
        for (std::size_t tile = 0; tile < tileCount; ++tile) {
            const std::size_t distinct = namedTilesOf(faces, tile, tiles, slotsNaming);
            for (std::size_t k = 0; k < distinct; ++k) {
                counted.tiles.push_back(tiles[k]);
                counted.weights.push_back(weightOf(slotsNaming[k]));
            }
            counted.start.push_back(static_cast<uint32_t>(counted.tiles.size()));
        }
        return counted;
    }
    counted.start.resize(tileCount + 1);
    counted.start[0] = 0;
    struct PartRows {
        UninitialisedVector<int32_t> tiles;
        UninitialisedVector<uint8_t> weights;
    };
    std::vector<PartRows> rows(parts);
    // Each part fills buffers local to its thread and moves them out at the end: parts side
    // by side in one vector would share the cache line their ends are written to.
    const auto appendRows = [&](std::size_t part, PartRows& out) {
        const PartRange range = partOf(tileCount, parts, part);
        PartRows own;
        own.tiles.reserve((range.end - range.begin) * 7);
        own.weights.reserve((range.end - range.begin) * 7);
        int32_t tiles[FaceGraph::kSlotsPerTile];
        int32_t slotsNaming[FaceGraph::kSlotsPerTile];
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            const std::size_t distinct = namedTilesOf(faces, tile, tiles, slotsNaming);
            for (std::size_t k = 0; k < distinct; ++k) {
                own.tiles.push_back(tiles[k]);
                own.weights.push_back(weightOf(slotsNaming[k]));
            }
            counted.start[tile + 1] = static_cast<uint32_t>(own.tiles.size());
        }
        out = std::move(own);
    };
    runParts(pool, [&](std::size_t part) { appendRows(part, rows[part]); });
    std::vector<std::size_t> rowsBefore(parts + 1, 0);
    for (std::size_t part = 0; part < parts; ++part) {
        rowsBefore[part + 1] = rowsBefore[part] + rows[part].tiles.size();
    }
    counted.tiles.resize(rowsBefore[parts]);
    counted.weights.resize(rowsBefore[parts]);
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(tileCount, parts, part);
        const auto shift = static_cast<uint32_t>(rowsBefore[part]);
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            counted.start[tile + 1] += shift;
        }
        PartRows& own = rows[part];
        std::copy(own.tiles.begin(), own.tiles.end(),
                  counted.tiles.begin() + static_cast<std::ptrdiff_t>(rowsBefore[part]));
        std::copy(own.weights.begin(), own.weights.end(),
                  counted.weights.begin() + static_cast<std::ptrdiff_t>(rowsBefore[part]));
        own = PartRows{};
    });
    return counted;
}

// Of tiles [begin, end): whether every entry (t, v, w) with v > t has its mirror (v, t, w),
// and how many entries have v > t and v < t.
struct SymmetryCheck {
    bool mirrored = true;
    std::size_t above = 0;
    std::size_t below = 0;
};
SymmetryCheck checkSymmetryIn(const Neighbourhood& counted, std::size_t begin, std::size_t end) {
    SymmetryCheck check;
    for (std::size_t tile = begin; tile < end && check.mirrored; ++tile) {
        const auto self = static_cast<int32_t>(tile);
        for (uint32_t k = counted.start[tile]; k < counted.start[tile + 1]; ++k) {
            const int32_t other = counted.tiles[k];
            if (other <= self) {
                check.below += other < self ? 1 : 0;
                continue;
            }
            ++check.above;
            // Rows are short (14 entries at most): a scan beats a binary search.
            const auto row = static_cast<std::size_t>(other);
            bool found = false;
            for (uint32_t m = counted.start[row]; m < counted.start[row + 1]; ++m) {
                found =
                    found || (counted.tiles[m] == self && counted.weights[m] == counted.weights[k]);
            }
            check.mirrored = check.mirrored && found;
        }
    }
    return check;
}

// Whether every entry (t, v, w) has its mirror (v, t, w). Each entry above the diagonal is
// looked up; mirrors of distinct entries are distinct entries below it, so when the two sides
// are also equally many, every entry below is some entry's mirror too.
bool isSymmetric(const Neighbourhood& counted, WorkerPool* pool) {
    std::vector<SymmetryCheck> checks(partsOf(pool));
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(counted.tileCount(), checks.size(), part);
        checks[part] = checkSymmetryIn(counted, range.begin, range.end);
    });
    SymmetryCheck all;
    for (const SymmetryCheck& check : checks) {
        all.mirrored = all.mirrored && check.mirrored;
        all.above += check.above;
        all.below += check.below;
    }
    return all.mirrored && all.above == all.below;
}

// The transpose; visiting t in ascending order keeps each tile's dependants ascending.
Neighbourhood reversed(const Neighbourhood& counted) {
    const std::size_t tileCount = counted.tileCount();
    Neighbourhood reverse;
    reverse.start.assign(tileCount + 1, 0);
    for (const int32_t other : counted.tiles) {
        ++reverse.start[static_cast<std::size_t>(other) + 1];
    }
    for (std::size_t tile = 0; tile < tileCount; ++tile) {
        reverse.start[tile + 1] += reverse.start[tile];
    }
    reverse.tiles.resize(counted.tiles.size());
    reverse.weights.resize(counted.weights.size());
    std::vector<uint32_t> cursor(reverse.start.begin(), reverse.start.end() - 1);
    for (std::size_t tile = 0; tile < tileCount; ++tile) {
        for (uint32_t k = counted.start[tile]; k < counted.start[tile + 1]; ++k) {
            const uint32_t place = cursor[static_cast<std::size_t>(counted.tiles[k])]++;
            reverse.tiles[place] = static_cast<int32_t>(tile);
            reverse.weights[place] = counted.weights[k];
        }
    }
    return reverse;
}

}  // namespace

void checkRuleFits(const Rule& rule, const StepGraph& graph) {
    const int32_t largest = largestCountOf(rule);
    if (rule.sets && largest > graph.countBound) {
        throw std::runtime_error("Rule " + ruleText(rule) + " names " + std::to_string(largest) +
                                 ", beyond the largest neighbour count of this world, " +
                                 std::to_string(graph.countBound));
    }
}

StepGraph buildStepGraph(const FaceGraph& faces, int32_t faceWeight, WorkerPool* pool) {
    if (faceWeight < 1) {
        throw std::runtime_error("Face weight must be at least 1: " + std::to_string(faceWeight));
    }
    StepGraph graph;
    graph.faceWeight = faceWeight;
    auto counted = std::make_shared<const Neighbourhood>(countedOf(faces, faceWeight, pool));
    graph.dependants = isSymmetric(*counted, pool)
                           ? counted
                           : std::make_shared<const Neighbourhood>(reversed(*counted));
    graph.counted = std::move(counted);
    return graph;
}

}  // namespace quorvel

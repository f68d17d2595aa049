#include "automaton/StepGraph.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "automaton/Rule.h"

namespace quorvel {

namespace {

// Tile t's distinct named tiles, ascending, with their capped weights, appended to `tiles` and
// `weights`.
void appendCounted(const FaceGraph& faces, std::size_t tile, int32_t faceWeight,
                   std::vector<int32_t>& tiles, std::vector<uint8_t>& weights) {
    // The named tiles sorted by insertion: 14 slots at most.
    int32_t named[FaceGraph::kSlotsPerTile];
    std::size_t namedCount = 0;
    const int32_t* slots = faces.slotsOf(tile);
    for (std::size_t j = 0; j < FaceGraph::kSlotsPerTile; ++j) {
        if (slots[j] < 0) {
            continue;
        }
        std::size_t place = namedCount++;
        for (; place > 0 && named[place - 1] > slots[j]; --place) {
            named[place] = named[place - 1];
        }
        named[place] = slots[j];
    }
    for (std::size_t run = 0; run < namedCount;) {
        std::size_t runEnd = run + 1;
        while (runEnd < namedCount && named[runEnd] == named[run]) {
            ++runEnd;
        }
        tiles.push_back(named[run]);
        weights.push_back(static_cast<uint8_t>(
            std::min<std::size_t>(static_cast<std::size_t>(faceWeight), runEnd - run)));
        run = runEnd;
    }
}

// Each part of the pool lists its own tiles' rows, then the parts are copied into place.
Neighbourhood countedOf(const FaceGraph& faces, int32_t faceWeight, WorkerPool* pool) {
    const std::size_t tileCount = faces.tileCount();
    struct Piece {
        std::vector<int32_t> tiles;
        std::vector<uint8_t> weights;
        std::vector<uint32_t> ends;  // per tile of the part, relative to the piece
        std::size_t offset = 0;
    };
    std::vector<Piece> pieces(partsOf(pool));
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(tileCount, pieces.size(), part);
        Piece& piece = pieces[part];
        piece.tiles.reserve((range.end - range.begin) * 7);
        piece.weights.reserve((range.end - range.begin) * 7);
        piece.ends.reserve(range.end - range.begin);
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            appendCounted(faces, tile, faceWeight, piece.tiles, piece.weights);
            piece.ends.push_back(static_cast<uint32_t>(piece.tiles.size()));
        }
    });
    std::size_t total = 0;
    for (Piece& piece : pieces) {
        piece.offset = total;
        total += piece.tiles.size();
    }
    Neighbourhood counted;
    counted.start.resize(tileCount + 1);
    counted.start[0] = 0;
    counted.tiles.resize(total);
    counted.weights.resize(total);
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(tileCount, pieces.size(), part);
        Piece& piece = pieces[part];
        std::copy(piece.tiles.begin(), piece.tiles.end(),
                  counted.tiles.begin() + static_cast<std::ptrdiff_t>(piece.offset));
        std::copy(piece.weights.begin(), piece.weights.end(),
                  counted.weights.begin() + static_cast<std::ptrdiff_t>(piece.offset));
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            counted.start[tile + 1] =
                static_cast<uint32_t>(piece.offset + piece.ends[tile - range.begin]);
        }
        piece = Piece{};
    });
    return counted;
}

// Whether every entry (t, v, w) has its mirror (v, t, w).
bool isSymmetricIn(const Neighbourhood& counted, std::size_t begin, std::size_t end) {
    for (std::size_t tile = begin; tile < end; ++tile) {
        for (uint32_t k = counted.start[tile]; k < counted.start[tile + 1]; ++k) {
            const auto other = static_cast<std::size_t>(counted.tiles[k]);
            const auto first = counted.tiles.begin() + counted.start[other];
            const auto last = counted.tiles.begin() + counted.start[other + 1];
            const auto mirror = std::lower_bound(first, last, static_cast<int32_t>(tile));
            if (mirror == last || *mirror != static_cast<int32_t>(tile) ||
                counted.weights[static_cast<std::size_t>(mirror - counted.tiles.begin())] !=
                    counted.weights[k]) {
                return false;
            }
        }
    }
    return true;
}

bool isSymmetric(const Neighbourhood& counted, WorkerPool* pool) {
    std::vector<uint8_t> symmetric(partsOf(pool), 0);
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(counted.tileCount(), symmetric.size(), part);
        symmetric[part] = isSymmetricIn(counted, range.begin, range.end) ? 1 : 0;
    });
    return std::all_of(symmetric.begin(), symmetric.end(), [](uint8_t yes) { return yes != 0; });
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

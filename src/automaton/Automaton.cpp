#include "automaton/Automaton.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

namespace quorvel {

namespace {

constexpr uint8_t kAliveBit = 0x10;
constexpr std::size_t kTilesPerWord = 64;

// The rule as next[alive][sum]; sums run 0..15, the most a tile's 4 sum bits hold.
using NextTable = std::array<std::array<uint8_t, 16>, 2>;

NextTable nextTable(const Rule& rule) {
    const SumSets sets = sumSetsOf(rule);
    NextTable next{};
    for (uint32_t sum = 0; sum < 16; ++sum) {
        next[0][sum] = static_cast<uint8_t>(sets.birth >> sum & 1);
        next[1][sum] = static_cast<uint8_t>(sets.survive >> sum & 1);
    }
    return next;
}

uint32_t flipMaskOf(const NextTable& next) {
    uint32_t mask = 0;
    for (uint32_t alive = 0; alive < 2; ++alive) {
        for (uint32_t sum = 0; sum < 16; ++sum) {
            if (next[alive][sum] != alive) {
                mask |= uint32_t{1} << (alive << 4 | sum);
            }
        }
    }
    return mask;
}

// Auto goes sparse when the tiles a sparse step would visit (the flips and the tiles counting
// them), times this, are fewer than all tiles: a sparse visit (a scattered mark, a scattered
// read) costs several times a tile of the dense sweep, which reads one byte in index order.
// Measured under B2/S2-3 on the genuine patch at depth 7 (1000 steps, one and two threads)
// and depth 6 (face and vertex neighbourhoods), and on quorvel's depth-5 patch: 8 beat 2, 4,
// 16 and 32 once a flip's carry took no branch (32 was best before).
constexpr std::size_t kSparseVisitCost = 8;

// Ranges a thread of a run gets on average. More balance the threads better when activity is
// uneven; each costs an outbox to every other range.
constexpr std::size_t kRangesPerThread = 4;

// Rows of at most this many dependants are carried in a fixed number of rounds. The genuine
// patch's face and vertex rows have 7 at most.
constexpr uint32_t kFixedRow = 8;
// Bytes between two ranges' sink bytes: a cache line, so threads do not share one.
constexpr std::size_t kSinkSpacing = 64;

// Below this the rank table is grown rather than compacted, so that a compaction (one pass
// over the tiles) is paid for by many steps.
std::size_t rankTableFloor(std::size_t tileCount, std::size_t minRankTable) {
    return minRankTable != 0 ? minRankTable : std::max<std::size_t>(1024, tileCount / 32);
}

}  // namespace

// A sum change for a tile of another range, applied by that range's thread.
struct SumDelta {
    int32_t tile;
    uint8_t delta;
};

struct Automaton::Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Flips decided in this range, ascending; with one range the flips go to changed_.
    std::vector<int32_t> flips;
    std::size_t flipOffset = 0;
    // Per destination range; the own entry stays empty.
    std::vector<std::vector<SumDelta>> outbox;
    // Live tiles of this range per birth rank, and the lowest rank with any (nextRank_ when
    // none lives here).
    std::vector<uint32_t> liveByRank;
    uint32_t oldestRank = 0;
    int32_t liveCount = 0;
    // A restart's scratch: the distinct ages of the range's live tiles, oldest first.
    std::vector<uint32_t> startAges;

    void advanceOldest(uint32_t nextRank) {
        while (oldestRank < nextRank && liveByRank[oldestRank] == 0) {
            ++oldestRank;
        }
    }
};

Automaton::Automaton(std::shared_ptr<const StepGraph> graph, const Rule& rule,
                     const Population& start, int32_t threads, StepTuning tuning)
    : graph_(std::move(graph)), tuning_(tuning) {
    if (!graph_ || !graph_->counted || !graph_->dependants) {
        throw std::runtime_error("Automaton needs a step graph");
    }
    const std::size_t tileCount = graph_->tileCount();
    const std::size_t minTiles = std::max<std::size_t>(1, tuning_.minTilesPerThread);
    std::size_t threadCount = 1;
    if (threads > 1 && tileCount >= 2 * minTiles) {
        threadCount = std::min(static_cast<std::size_t>(threads), tileCount / minTiles);
    }
    if (threadCount > 1) {
        pool_ = std::make_unique<WorkerPool>(threadCount);
        if (pool_->parts() == 1) {
            pool_.reset();  // the system gave no thread
        }
    }
    // Ranges of whole candidate words, several a thread, claimed in turn in each phase, so
    // that a thread whose ranges flip less takes more of them; rounding up may leave fewer
    // ranges than asked for.
    const std::size_t wanted = pool_ ? pool_->parts() * kRangesPerThread : 1;
    const std::size_t perRange = (tileCount + wanted - 1) / wanted;
    rangeTiles_ =
        std::max(kTilesPerWord, (perRange + kTilesPerWord - 1) / kTilesPerWord * kTilesPerWord);
    const std::size_t rangeCount =
        std::max<std::size_t>(1, (tileCount + rangeTiles_ - 1) / rangeTiles_);
    ranges_.resize(rangeCount);
    for (std::size_t r = 0; r < rangeCount; ++r) {
        Range& range = ranges_[r];
        range.begin = std::min(tileCount, r * rangeTiles_);
        range.end = std::min(tileCount, range.begin + rangeTiles_);
        range.outbox.resize(rangeCount);
    }
    alive_.resize(tileCount);
    // restart writes every tile's state and rank, each range's by its own thread. A sink byte
    // a range for carries of 0, each on a cache line of its own: threads write them at every
    // flip.
    state_.resize(tileCount + kSinkSpacing * rangeCount);
    std::fill(state_.begin() + static_cast<std::ptrdiff_t>(tileCount), state_.end(), 0);
    rank_.resize(tileCount);
    candidates_.resize((tileCount + kTilesPerWord - 1) / kTilesPerWord);
    // One pass over each range's rows: whether every weight is 1, and with several ranges,
    // which tiles' flips carry into another range, so that a commit checks the rows of these
    // alone (most rows stay inside their tile's range).
    const Neighbourhood& dependants = *graph_->dependants;
    crossing_.assign(rangeCount > 1 ? candidates_.size() : 0, 0);
    std::vector<uint8_t> unitRanges(rangeCount, 0);
    forEachRange([&](std::size_t index) {
        const Range& range = ranges_[index];
        if (range.begin == range.end) {
            unitRanges[index] = 1;
            return;
        }
        const auto weights = dependants.weights.begin();
        unitRanges[index] = std::all_of(weights + dependants.start[range.begin],
                                        weights + dependants.start[range.end],
                                        [](uint8_t weight) { return weight == 1; })
                                ? 1
                                : 0;
        if (crossing_.empty()) {
            return;
        }
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            bool crosses = false;
            for (uint32_t k = dependants.start[tile]; k < dependants.start[tile + 1]; ++k) {
                crosses = crosses || static_cast<std::size_t>(dependants.tiles[k]) - range.begin >=
                                         range.end - range.begin;
            }
            crossing_[tile >> 6] |= uint64_t{crosses ? 1U : 0U} << (tile & 63);
        }
    });
    unitWeights_ =
        std::all_of(unitRanges.begin(), unitRanges.end(), [](uint8_t unit) { return unit != 0; });
    restart(rule, start);
}

Automaton::~Automaton() = default;

int32_t Automaton::threadCount() const {
    return pool_ ? static_cast<int32_t>(pool_->parts()) : 1;
}

void Automaton::forEachRangeOnThreads(const std::function<void(std::size_t)>& work) {
    nextRange_.store(0, std::memory_order_relaxed);
    pool_->run([&](std::size_t) {
        for (std::size_t range = nextRange_.fetch_add(1, std::memory_order_relaxed);
             range < ranges_.size(); range = nextRange_.fetch_add(1, std::memory_order_relaxed)) {
            work(range);
        }
    });
}

void Automaton::restart(const Rule& rule, const Population& start) {
    const std::size_t tileCount = graph_->tileCount();
    if (start.alive.size() != tileCount || start.age.size() != tileCount) {
        throw std::runtime_error("Population of " + std::to_string(start.alive.size()) +
                                 " tiles for a step graph of " + std::to_string(tileCount));
    }
    if (rule.faceWeight != graph_->faceWeight) {
        throw std::runtime_error("Rule of face weight " + std::to_string(rule.faceWeight) +
                                 " for a step graph of face weight " +
                                 std::to_string(graph_->faceWeight));
    }
    rule_ = rule;
    flipMask_ = flipMaskOf(nextTable(rule_));
    stepsDone_ = 0;

    // Alive flags first, then every sum gathered from the tiles each tile counts, each range
    // by its own thread.
    forEachRange([&](std::size_t index) {
        for (std::size_t tile = ranges_[index].begin; tile < ranges_[index].end; ++tile) {
            alive_[tile] = start.alive[tile] != 0 ? 1 : 0;
        }
    });
    const Neighbourhood& counted = *graph_->counted;
    forEachRange([&](std::size_t index) {
        for (std::size_t tile = ranges_[index].begin; tile < ranges_[index].end; ++tile) {
            uint32_t sum = 0;
            for (uint32_t k = counted.start[tile]; k < counted.start[tile + 1]; ++k) {
                sum += counted.weights[k] * alive_[static_cast<std::size_t>(counted.tiles[k])];
            }
            state_[tile] = static_cast<uint8_t>(alive_[tile] << 4 | sum);
        }
    });

    // Birth ranks: one per distinct starting age, oldest first (a tile of age a was born at
    // step -a).
    // Each range lists its distinct ages, then they are merged.
    forEachRange([&](std::size_t index) {
        Range& range = ranges_[index];
        std::vector<uint32_t>& ages = range.startAges;
        ages.clear();
        const uint8_t* alive = alive_.data();
        const uint32_t* age = start.age.data();
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            if (alive[tile] != 0 && (ages.empty() || ages.back() != age[tile])) {
                ages.push_back(age[tile]);
            }
        }
        std::sort(ages.begin(), ages.end(), std::greater<uint32_t>());
        ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    });
    std::vector<uint32_t> ages;
    for (const Range& range : ranges_) {
        ages.insert(ages.end(), range.startAges.begin(), range.startAges.end());
    }
    if (ranges_.size() > 1) {
        std::sort(ages.begin(), ages.end(), std::greater<uint32_t>());
        ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    }
    nextRank_ = static_cast<uint32_t>(ages.size());
    const std::size_t capacity =
        std::max(rankTableFloor(tileCount, tuning_.minRankTable), 2 * (ages.size() + 1));
    birthStepOfRank_.assign(capacity, 0);
    rankRemap_.assign(capacity, 0);
    for (std::size_t rank = 0; rank < ages.size(); ++rank) {
        birthStepOfRank_[rank] = -static_cast<int64_t>(ages[rank]);
    }
    for (Range& range : ranges_) {
        range.liveByRank.assign(capacity, 0);
        range.liveCount = 0;
        range.oldestRank = 0;
        range.flips.clear();
        for (std::vector<SumDelta>& box : range.outbox) {
            box.clear();
        }
    }
    forEachRange([&](std::size_t index) {
        Range& range = ranges_[index];
        const uint8_t* alive = alive_.data();
        const uint32_t* age = start.age.data();
        uint32_t* rank = rank_.data();
        uint32_t* liveByRank = range.liveByRank.data();
        int32_t liveCount = 0;
        for (std::size_t tile = range.begin; tile < range.end; ++tile) {
            if (alive[tile] == 0) {
                rank[tile] = 0;
                continue;
            }
            const auto found =
                std::lower_bound(ages.begin(), ages.end(), age[tile], std::greater<uint32_t>());
            rank[tile] = static_cast<uint32_t>(found - ages.begin());
            ++liveByRank[rank[tile]];
            ++liveCount;
        }
        range.liveCount = liveCount;
        range.advanceOldest(nextRank_);
    });

    // The first step evaluates every tile: a dense sweep, or (forced sparse) all candidates.
    sparseNow_ = tuning_.mode == StepMode::Sparse;
    std::fill(candidates_.begin(), candidates_.end(), sparseNow_ ? ~uint64_t{0} : 0);
    if (sparseNow_ && tileCount % kTilesPerWord != 0) {
        candidates_.back() = (uint64_t{1} << (tileCount % kTilesPerWord)) - 1;
    }
    changed_.clear();
    finishStep();
}

std::size_t Automaton::rangeOf(std::size_t tile) const {
    return tile / rangeTiles_;
}

std::vector<int32_t>& Automaton::flipsOf(Range& range) {
    return ranges_.size() == 1 ? changed_ : range.flips;
}

Population Automaton::population() const {
    Population population;
    population.alive = alive_;
    population.age.resize(alive_.size());
    for (std::size_t tile = 0; tile < alive_.size(); ++tile) {
        population.age[tile] = age(tile);
    }
    return population;
}

void Automaton::step() {
    // Decide from the states before the step; nothing but the flip lists is written.
    forEachRange([this](std::size_t range) { runPhase(Phase::Decide, range); });
    std::size_t flipCount = 0;
    for (Range& range : ranges_) {
        range.flipOffset = flipCount;
        flipCount += flipsOf(range).size();
    }
    switch (tuning_.mode) {
        case StepMode::Dense:
            sparseNext_ = false;
            break;
        case StepMode::Sparse:
            sparseNext_ = true;
            break;
        case StepMode::Auto: {
            const std::size_t tileCount = graph_->tileCount();
            const std::size_t perFlip =
                1 + graph_->dependants->tiles.size() / std::max<std::size_t>(1, tileCount);
            sparseNext_ = flipCount * perFlip * kSparseVisitCost < tileCount;
            break;
        }
    }

    // Commit: flip, carry each flip's weights into the sums that count it, and mark what
    // the next step has to look at when it is sparse.
    ++stepsDone_;
    if (flipCount != 0) {
        if (ranges_.size() > 1) {
            changed_.resize(flipCount);
        }
        openRank();
        forEachRange([this](std::size_t range) { runPhase(Phase::Commit, range); });
    } else {
        changed_.clear();
    }
    sparseNow_ = sparseNext_;
    finishStep();
}

void Automaton::runPhase(Phase phase, std::size_t index) {
    if (index >= ranges_.size()) {
        return;  // a worker left over when the split came out coarser
    }
    Range& range = ranges_[index];
    if (phase == Phase::Decide) {
        applyInbox(range);
        decide(range);
        return;
    }
    sparseNext_ ? commitAs<true>(range) : commitAs<false>(range);
}

void Automaton::applyInbox(Range& range) {
    const auto index = static_cast<std::size_t>(&range - ranges_.data());
    for (Range& from : ranges_) {
        std::vector<SumDelta>& box = from.outbox[index];
        for (const SumDelta& change : box) {
            const auto tile = static_cast<std::size_t>(change.tile);
            state_[tile] = static_cast<uint8_t>(state_[tile] + change.delta);
            if (sparseNow_) {
                markCandidate(tile);
            }
        }
        box.clear();
    }
}

void Automaton::decide(Range& range) {
    std::vector<int32_t>& flips = flipsOf(range);
    flips.clear();
    const uint8_t* state = state_.data();
    const uint32_t mask = flipMask_;
    const auto emit = [&flips](std::size_t base, uint64_t bits) {
        while (bits != 0) {
            flips.push_back(
                static_cast<int32_t>(base + static_cast<std::size_t>(__builtin_ctzll(bits))));
            bits &= bits - 1;
        }
    };
    if (sparseNow_) {
        // Read through a local pointer: the flip list's growth could otherwise be taken to
        // move the candidate words, which a settled run scans every step.
        uint64_t* const candidates = candidates_.data();
        const std::size_t endWord = (range.end + kTilesPerWord - 1) / kTilesPerWord;
        for (std::size_t word = range.begin / kTilesPerWord; word < endWord; ++word) {
            uint64_t bits = candidates[word];
            if (bits == 0) {
                continue;
            }
            candidates[word] = 0;
            const std::size_t base = word * kTilesPerWord;
            uint64_t flipping = 0;
            do {
                const auto offset = static_cast<std::size_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                flipping |= uint64_t{(mask >> state[base + offset]) & 1} << offset;
            } while (bits != 0);
            emit(base, flipping);
        }
        return;
    }
    // Dense: a word's flips as bits, without a branch per tile, then listed.
    const std::size_t fullEnd =
        range.begin + (range.end - range.begin) / kTilesPerWord * kTilesPerWord;
    for (std::size_t base = range.begin; base < fullEnd; base += kTilesPerWord) {
        uint64_t flipping = 0;
        for (std::size_t offset = 0; offset < kTilesPerWord; ++offset) {
            flipping |= uint64_t{(mask >> state[base + offset]) & 1} << offset;
        }
        emit(base, flipping);
    }
    uint64_t flipping = 0;
    for (std::size_t tile = fullEnd; tile < range.end; ++tile) {
        flipping |= uint64_t{(mask >> state[tile]) & 1} << (tile - fullEnd);
    }
    emit(fullEnd, flipping);
}

template <bool kMark>
void Automaton::commitAs(Range& range) {
    if (ranges_.size() > 1) {
        unitWeights_ ? commit<kMark, true, true>(range) : commit<kMark, true, false>(range);
    } else {
        unitWeights_ ? commit<kMark, false, true>(range) : commit<kMark, false, false>(range);
    }
}

template <bool kMark, bool kSplit, bool kUnit>
void Automaton::commit(Range& range) {
    const std::vector<int32_t>& flips = flipsOf(range);
    const Neighbourhood& dependants = *graph_->dependants;
    const uint32_t* start = dependants.start.data();
    const int32_t* tiles = dependants.tiles.data();
    const uint8_t* weights = dependants.weights.data();
    uint8_t* state = state_.data();
    uint8_t* alive = alive_.data();
    uint32_t* rank = rank_.data();
    uint32_t* liveByRank = range.liveByRank.data();
    const uint64_t* crossing = crossing_.data();
    const uint32_t stepRank = stepRank_;
    const std::size_t begin = range.begin;
    const std::size_t length = range.end - range.begin;
    const std::size_t sink =
        alive_.size() + kSinkSpacing * static_cast<std::size_t>(&range - ranges_.data());
    int32_t births = 0;
    for (const int32_t flipped : flips) {
        const auto tile = static_cast<std::size_t>(flipped);
        const auto now = static_cast<uint8_t>(state[tile] ^ kAliveBit);
        state[tile] = now;
        alive[tile] ^= 1;
        // Births and deaths come mixed without a pattern, so neither takes a branch: a birth
        // takes 0 from its stale rank's count (any rank a tile held since the restart is
        // inside the table, which only grows), a death keeps its rank.
        const uint32_t born = (now & kAliveBit) >> 4;
        const uint32_t held = rank[tile];
        liveByRank[held] -= 1 - born;
        rank[tile] = born != 0 ? stepRank : held;
        births += static_cast<int32_t>(born);
        // +weight for a birth, -weight (mod 256) for a death: sums never leave 0..14, so the
        // alive bit is never touched.
        const auto sign = static_cast<uint8_t>(2 * born - 1);
        if (kMark) {
            markCandidate(tile);
        }
        // The row's end is read once: the compiler cannot tell it from a sum being written.
        const uint32_t first = start[tile];
        const uint32_t last = start[tile + 1];
        const bool crosses = kSplit && (crossing[tile >> 6] >> (tile & 63) & 1) != 0;
        if (!kMark && !crosses && last - first - 1 < kFixedRow) {
            // A row of 1 to kFixedRow entries in kFixedRow rounds without a branch: rows
            // differ in length from flip to flip, and a loop mispredicts its end at most of
            // them. Rounds past the row add 0 to the range's own sink byte.
            const uint32_t lastEntry = last - first - 1;
            for (uint32_t k = 0; k < kFixedRow; ++k) {
                const bool inRow = k <= lastEntry;
                const uint32_t entry = first + std::min(k, lastEntry);
                const auto other = inRow ? static_cast<std::size_t>(tiles[entry]) : sink;
                const auto delta = kUnit ? sign : static_cast<uint8_t>(weights[entry] * sign);
                state[other] = static_cast<uint8_t>(state[other] + (inRow ? delta : 0));
            }
            continue;
        }
        for (uint32_t k = first; k < last; ++k) {
            const auto other = static_cast<std::size_t>(tiles[k]);
            const auto delta = kUnit ? sign : static_cast<uint8_t>(weights[k] * sign);
            if (crosses && other - begin >= length) {
                range.outbox[rangeOf(other)].push_back({tiles[k], delta});
                continue;
            }
            state[other] = static_cast<uint8_t>(state[other] + delta);
            if (kMark) {
                markCandidate(other);
            }
        }
    }
    const auto deaths = static_cast<int32_t>(flips.size()) - births;
    liveByRank[stepRank] += static_cast<uint32_t>(births);
    range.liveCount += births - deaths;
    range.advanceOldest(nextRank_);
    if (kSplit) {
        std::copy(flips.begin(), flips.end(),
                  changed_.begin() + static_cast<std::ptrdiff_t>(range.flipOffset));
    }
}

void Automaton::openRank() {
    if (nextRank_ == birthStepOfRank_.size()) {
        compactRanks();
    }
    stepRank_ = nextRank_++;
    birthStepOfRank_[stepRank_] = stepsDone_ - 1;
    for (Range& range : ranges_) {
        range.liveByRank[stepRank_] = 0;
    }
}

void Automaton::compactRanks() {
    // Drop the ranks no live tile holds any more, renumbering the rest in order; grow when
    // that frees less than half the table.
    uint32_t kept = 0;
    for (uint32_t rank = 0; rank < nextRank_; ++rank) {
        bool held = false;
        for (const Range& range : ranges_) {
            held = held || range.liveByRank[rank] != 0;
        }
        if (!held) {
            continue;
        }
        rankRemap_[rank] = kept;
        birthStepOfRank_[kept] = birthStepOfRank_[rank];
        for (Range& range : ranges_) {
            range.liveByRank[kept] = range.liveByRank[rank];
        }
        ++kept;
    }
    for (std::size_t tile = 0; tile < alive_.size(); ++tile) {
        if (alive_[tile] != 0) {
            rank_[tile] = rankRemap_[rank_[tile]];
        }
    }
    nextRank_ = kept;
    if (2 * (static_cast<std::size_t>(kept) + 1) > birthStepOfRank_.size()) {
        const std::size_t capacity = 2 * birthStepOfRank_.size();
        birthStepOfRank_.resize(capacity);
        rankRemap_.resize(capacity);
        for (Range& range : ranges_) {
            range.liveByRank.resize(capacity);
        }
    }
    for (Range& range : ranges_) {
        range.oldestRank = 0;
        range.advanceOldest(nextRank_);
    }
}

void Automaton::finishStep() {
    liveCount_ = 0;
    uint32_t oldest = nextRank_;
    for (const Range& range : ranges_) {
        liveCount_ += range.liveCount;
        oldest = std::min(oldest, range.oldestRank);
    }
    maxAge_ = liveCount_ == 0 ? 0 : static_cast<uint32_t>(stepsDone_ - birthStepOfRank_[oldest]);
}

}  // namespace quorvel

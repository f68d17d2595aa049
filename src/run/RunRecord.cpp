/*
 * Each step XORs its flipped tiles' keys into a running hash, and steps with equal hashes are
 * chained through previousStepWithHash_. Every candidate on a chain is confirmed, either from the
 * parity of the logged flips or by a replay from the nearest checkpoint. Once a repeat is
 * confirmed, the chains and the flip log are released, and only the live counts and checkpoints go
 * on growing. start must come first, since addStep measures from the last checkpoint.
 */
#include "run/RunRecord.h"

#include <algorithm>
#include <stdexcept>

#include "run/Checkpoint.h"

namespace quorvel {

// policy_ and key_ are set before the body because start reads both.
RunRecord::RunRecord(const Automaton& start, const CheckpointPolicy& policy, LiveSetKey key)
    : policy_(policy), key_(key) {
    this->start(start);
}

void RunRecord::restart(const Automaton& start) {
    if (start.aliveFlags().size() != tileCount_) {
        throw std::logic_error("RunRecord::restart needs an automaton on a world of the same size");
    }
    liveCounts_.clear();
    work_ = 0;
    checkpoints_.clear();
    checkpointBytes_ = 0;
    hash_ = 0;
    latestStepWithHash_.clear();
    previousStepWithHash_.clear();
    period_ = Period{};
    // Moves every logged list into spareFlipLists_, which also brings flipLogEntries_ back to 0.
    dropFlipLog(flipLog_.size());
    flipLogFirst_ = 0;
    this->start(start);
}

void RunRecord::start(const Automaton& start) {
    rule_ = start.rule();
    graph_ = start.sharedGraph();
    tileCount_ = start.aliveFlags().size();
    workBetween_ = policy_.workBetween;
    const std::vector<uint8_t>& alive = start.aliveFlags();
    WorkerPool* const pool = start.pool();
    // One XOR per part, combined afterwards; XOR ignores order, so live tiles 3 and 5 give key(3)
    // ^ key(5) for any part count.
    std::vector<uint64_t> partial(partsOf(pool), 0);
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(alive.size(), partial.size(), part);
        for (std::size_t index = range.begin; index < range.end; ++index) {
            if (alive[index] != 0) {
                partial[part] ^= key_(static_cast<int32_t>(index));
            }
        }
    });
    for (const uint64_t keys : partial) {
        hash_ ^= keys;
    }
    liveCounts_.push_back(start.liveCount());
    // Step 0 is the latest step with its hash and has none before it; its checkpoint, at work 0,
    // is the one addStep first measures from.
    latestStepWithHash_.exchange(hash_, 0);
    previousStepWithHash_.push_back(-1);
    takeCheckpoint(start, 0);
}

void RunRecord::addStep(const Automaton& automaton) {
    const Automaton& now = automaton;
    // The step's number is the count of steps recorded before it, so the first addStep records
    // step 1.
    const auto step = static_cast<int32_t>(liveCounts_.size());
    liveCounts_.push_back(automaton.liveCount());
    const std::vector<int32_t>& changed = automaton.changedTiles();
    // For example, 100 flipped tiles add 164 units.
    work_ += static_cast<int64_t>(changed.size()) + kStepWork;

    if (period_.length == 0) {
        std::vector<int32_t> flips;
        if (!spareFlipLists_.empty()) {
            flips = std::move(spareFlipLists_.back());
            spareFlipLists_.pop_back();
        }
        // Each flipped tile toggles in or out of the live set, so XORing its key keeps the hash
        // matching the new set.
        hash_ ^= copyWithKeys(changed, flips, automaton.pool());
        flipLogEntries_ += flips.size();
        flipLog_.push_back(std::move(flips));
        while (flipLogEntries_ > policy_.flipLogEntries) {
            // Drops the older half, rounded up (5 lists drop 3), and flipLogFirst_ moves on by as
            // many steps.
            const std::size_t dropSteps = (flipLog_.size() + 1) / 2;
            dropFlipLog(dropSteps);
            flipLogFirst_ += static_cast<int32_t>(dropSteps);
        }
        // The step that last had this hash becomes this step's predecessor; the loop below walks
        // that chain back, newest first, until an entry below 0.
        previousStepWithHash_.push_back(latestStepWithHash_.exchange(hash_, step));
        if (previousStepWithHash_.back() >= 0) {
            for (int32_t earlier = previousStepWithHash_.back(); earlier >= 0;
                 earlier = previousStepWithHash_[static_cast<std::size_t>(earlier)]) {
                if (sameLiveSet(earlier, now)) {
                    period_ = Period{step - earlier, step};
                    // Nothing repeats for the first time again: the search is over.
                    latestStepWithHash_.release();
                    previousStepWithHash_ = {};
                    flipLog_ = {};
                    spareFlipLists_ = {};
                    flipLogEntries_ = 0;
                    break;
                }
            }
        }
    }

    // Measured from the latest checkpoint against workBetween_, which thinning may have raised
    // above the policy's value.
    if (work_ - checkpoints_.back().work >= workBetween_) {
        takeCheckpoint(now, step);
    }
}

void RunRecord::takeCheckpoint(const Automaton& now, int32_t step) {
    Checkpoint checkpoint{step, work_, encodeCheckpoint(now)};
    checkpoint.bytes.shrink_to_fit();
    checkpointBytes_ += checkpoint.bytes.size();
    checkpoints_.push_back(std::move(checkpoint));
    // Only interior checkpoints can go, so step 0's and the newest stay; the one with the smallest
    // work span between its neighbours goes, the earliest on ties. For example, with works 0, 100,
    // 150, 400, index 1 spans 150 and index 2 spans 300, so index 1 goes.
    while (checkpointBytes_ > policy_.budgetBytes && checkpoints_.size() > 2) {
        std::size_t drop = 1;
        for (std::size_t k = 2; k + 1 < checkpoints_.size(); ++k) {
            if (checkpoints_[k + 1].work - checkpoints_[k - 1].work <
                checkpoints_[drop + 1].work - checkpoints_[drop - 1].work) {
                drop = k;
            }
        }
        checkpointBytes_ -= checkpoints_[drop].bytes.size();
        checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(drop));
        // Closer ones would only be thinned out again.
        workBetween_ =
            std::max(workBetween_, work_ / static_cast<int64_t>(checkpoints_.size() - 1));
    }
}

uint64_t RunRecord::copyWithKeys(const std::vector<int32_t>& tiles, std::vector<int32_t>& copy,
                                 WorkerPool* pool) const {
    // A busy step's flips are copied and their keys mixed on the automaton's threads, each
    // taking its share; small steps are not worth the hand-off.
    constexpr std::size_t kTilesWorthThreads = std::size_t{1} << 13;
    // Sized first, so each part copies into its own disjoint range and writes only its own partial
    // slot, with no lock.
    copy.resize(tiles.size());
    std::vector<uint64_t> partial(tiles.size() >= kTilesWorthThreads ? partsOf(pool) : 1, 0);
    const auto mix = [&](std::size_t part) {
        const PartRange range = partOf(tiles.size(), partial.size(), part);
        std::copy(tiles.begin() + static_cast<std::ptrdiff_t>(range.begin),
                  tiles.begin() + static_cast<std::ptrdiff_t>(range.end),
                  copy.begin() + static_cast<std::ptrdiff_t>(range.begin));
        uint64_t keys = 0;
        if (key_ == liveSetKey) {
            for (std::size_t k = range.begin; k < range.end; ++k) {
                keys ^= liveSetKey(tiles[k]);  // inlined, unlike a call through key_
            }
        } else {
            for (std::size_t k = range.begin; k < range.end; ++k) {
                keys ^= key_(tiles[k]);
            }
        }
        partial[part] = keys;
    };
    // With a single partial, passing a null pool makes runParts run mix once, on the calling
    // thread.
    runParts(partial.size() > 1 ? pool : nullptr, mix);
    uint64_t keys = 0;
    for (const uint64_t part : partial) {
        keys ^= part;
    }
    return keys;
}

void RunRecord::dropFlipLog(std::size_t steps) {
    for (std::size_t k = 0; k < steps; ++k) {
        flipLogEntries_ -= flipLog_.front().size();
        spareFlipLists_.push_back(std::move(flipLog_.front()));
        flipLog_.pop_front();
    }
}

bool RunRecord::flipsCancelSince(int32_t earlier) {
    oddFlips_.resize(tileCount_);
    // The log's first list is step flipLogFirst_ + 1, so this starts at step earlier + 1:
    // flipLogFirst_ 10 and earlier 12 give index 2, which is step 13.
    const auto first = flipLog_.begin() + (earlier - flipLogFirst_);
    for (auto flips = first; flips != flipLog_.end(); ++flips) {
        for (const int32_t tile : *flips) {
            oddFlips_[static_cast<std::size_t>(tile)] ^= 1;
        }
    }
    // The second pass never stops early: it clears every entry the first pass touched, so
    // oddFlips_ stays all zero even after a mismatch.
    bool cancel = true;
    for (auto flips = first; flips != flipLog_.end(); ++flips) {
        for (const int32_t tile : *flips) {
            cancel = cancel && oddFlips_[static_cast<std::size_t>(tile)] == 0;
            oddFlips_[static_cast<std::size_t>(tile)] = 0;
        }
    }
    return cancel;
}

bool RunRecord::sameLiveSet(int32_t earlier, const Automaton& now) {
    if (earlier >= flipLogFirst_) {
        return flipsCancelSince(earlier);
    }
    // Finds the last checkpoint at or before earlier; step 0's checkpoint always stays and earlier
    // is at least 0, so after is never the first element.
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), earlier,
        [](int32_t step, const Checkpoint& checkpoint) { return step < checkpoint.step; });
    const Checkpoint& start = *(after - 1);
    Automaton replay(graph_, rule_, loadCheckpoint(start.bytes, start.step, tileCount_));
    for (int32_t step = start.step; step < earlier; ++step) {
        replay.step();
    }
    return replay.aliveFlags() == now.aliveFlags();
}

}  // namespace quorvel

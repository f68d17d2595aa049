#include "census/ObjectCode.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace quorvel {

namespace {

constexpr int32_t kPhasesPerWord = 31;

int32_t phaseWords(int32_t period) {
    return (period + kPhasesPerWord - 1) / kPhasesPerWord;
}

auto placementKey(const Placement& p) {
    return std::make_tuple(p.turn, p.mirror, p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3);
}

// placementKey packed into one word with the same order, when the shift's coordinates fit.
bool packedKey(const Placement& p, uint64_t& key) {
    constexpr int32_t kBound = 1 << 13;
    key = uint64_t{p.turn} << 1 | (p.mirror ? 1 : 0);
    for (const int32_t c : {p.shift.c0, p.shift.c1, p.shift.c2, p.shift.c3}) {
        if (c < -kBound || c >= kBound) {
            return false;
        }
        key = key << 14 | static_cast<uint64_t>(c + kBound);
    }
    return true;
}

uint64_t mixed(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

void canonicalFormOfCluster(const std::vector<Placement>& placements, int32_t period,
                            ObjectScratch& scratch, CanonicalForm& best) {
    ObjectScratch::FormBuffers& buffers = scratch.form;
    const std::vector<int32_t>& local = scratch.localTiles;
    const std::size_t n = local.size();
    const std::size_t flagWords = scratch.flagWords;
    const std::vector<uint64_t>& localFlags = scratch.localFlags;
    const auto liveAt = [&](std::size_t i, int32_t k) {
        const auto phase = static_cast<std::size_t>(k);
        return (localFlags[i * flagWords + phase / 64] >> (phase % 64) & 1) != 0;
    };
    refineClusterValues(scratch);
    // The references: the object tiles of least value. A congruence keeps the values, so
    // congruent clusters try corresponding references.
    std::vector<std::size_t>& references = buffers.references;
    references.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (scratch.tileValue[i] == scratch.leastValue) {
            references.push_back(i);
        }
    }

    const int32_t words = phaseWords(period);
    // [period, n, 6 placement values a tile, `words` flag words a tile, then the edges].
    const std::size_t flagsAt = 2 + 6 * n;
    const std::size_t edgesAt = flagsAt + n * static_cast<std::size_t>(words);
    // Each tile's flags at shift 0 when they fit one word.
    std::vector<uint32_t>& flagsAtZero = buffers.flags;
    flagsAtZero.resize(words == 1 ? n : 0);
    const uint32_t periodMask = words == 1 ? (uint32_t{1} << period) - 1 : 0;
    for (std::size_t i = 0; i < flagsAtZero.size(); ++i) {
        flagsAtZero[i] = static_cast<uint32_t>(localFlags[i * flagWords]) & periodMask;
    }
    // Flags never reach bit 31, so their order as unsigned words is the form's order.
    std::vector<uint32_t>& shifted = buffers.shifted;
    shifted.resize(flagsAtZero.size());
    std::vector<uint32_t>& leastShifted = buffers.leastShifted;
    leastShifted.resize(flagsAtZero.size());
    CanonicalForm& form = buffers.form;
    std::vector<Placement>& relative = buffers.relative;
    relative.resize(n);
    std::vector<uint64_t>& sortKey = buffers.sortKeys;
    sortKey.resize(n);
    std::vector<uint64_t>& orderedKeys = buffers.orderedKeys;
    orderedKeys.resize(n);
    std::vector<uint64_t>& bestKeys = buffers.bestKeys;
    bool bestPacks = false;
    std::vector<std::size_t>& order = buffers.order;
    order.resize(n);
    std::vector<int32_t>& rankOf = buffers.ranks;
    rankOf.resize(n);
    std::vector<int32_t>& ranked = buffers.ranked;
    // Per tile its count and (index, weight) pairs.
    const std::size_t formSize = edgesAt + n + 2 * std::size_t{scratch.firstCounted[n]};
    form.reserve(formSize);
    best.clear();
    best.reserve(formSize);
    for (const std::size_t reference : references) {
        const PlacementFrame frame(placements[static_cast<std::size_t>(local[reference])]);
        bool packs = true;
        for (std::size_t i = 0; i < n; ++i) {
            relative[i] = frame.relative(placements[static_cast<std::size_t>(local[i])]);
            order[i] = i;
            packs = packs && packedKey(relative[i], sortKey[i]);
        }
        // The same comparisons either way, so the same order, ties included.
        if (packs) {
            std::sort(order.begin(), order.end(),
                      [&sortKey](std::size_t a, std::size_t b) { return sortKey[a] < sortKey[b]; });
            // The placements come first in the form, in the order of their packed keys: a
            // reference whose keys come later cannot give the least form.
            for (std::size_t rank = 0; rank < n; ++rank) {
                orderedKeys[rank] = sortKey[order[rank]];
            }
            if (bestPacks && bestKeys < orderedKeys) {
                continue;
            }
        } else {
            std::sort(order.begin(), order.end(), [&relative](std::size_t a, std::size_t b) {
                return placementKey(relative[a]) < placementKey(relative[b]);
            });
        }
        for (std::size_t rank = 0; rank < n; ++rank) {
            rankOf[order[rank]] = static_cast<int32_t>(rank);
        }
        // The placements and the edges do not move with the phases: only the flags are
        // rewritten for each shift.
        form.resize(formSize);
        form[0] = period;
        form[1] = static_cast<int32_t>(n);
        for (std::size_t rank = 0; rank < n; ++rank) {
            const Placement& p = relative[order[rank]];
            int32_t* entry = form.data() + 2 + rank * 6;
            entry[0] = p.turn;
            entry[1] = p.mirror ? 1 : 0;
            entry[2] = p.shift.c0;
            entry[3] = p.shift.c1;
            entry[4] = p.shift.c2;
            entry[5] = p.shift.c3;
        }
        int32_t* out = form.data() + edgesAt;
        for (const std::size_t i : order) {
            // (index, weight) pairs sorted as one word each (a weight is below 256), by
            // insertion: a tile counts a dozen tiles or so.
            const uint32_t begin = scratch.firstCounted[i];
            const uint32_t end = scratch.firstCounted[i + 1];
            ranked.resize(end - begin);
            for (uint32_t e = begin; e < end; ++e) {
                const auto [j, weight] = scratch.counted[e];
                const int32_t pair = rankOf[static_cast<std::size_t>(j)] << 8 | weight;
                std::size_t at = e - begin;
                for (; at > 0 && ranked[at - 1] > pair; --at) {
                    ranked[at] = ranked[at - 1];
                }
                ranked[at] = pair;
            }
            *out++ = static_cast<int32_t>(end - begin);
            for (const int32_t pair : ranked) {
                *out++ = pair >> 8;
                *out++ = pair & 255;
            }
        }
        const auto keep = [&] {
            best.swap(form);
            bestKeys.swap(orderedKeys);
            orderedKeys.resize(n);
            bestPacks = packs;
        };
        if (words == 1) {
            // One word of flags: a shift of the phases is a rotation of its bits, and as the
            // placements and edges stay, the least shift is the least run of flags in rank order.
            for (int32_t shift = 0; shift < period; ++shift) {
                const auto s = static_cast<uint32_t>(shift);
                for (std::size_t rank = 0; rank < n; ++rank) {
                    const uint32_t bits = flagsAtZero[order[rank]];
                    shifted[rank] =
                        (s == 0 ? bits
                                : (bits >> s | bits << (static_cast<uint32_t>(period) - s))) &
                        periodMask;
                }
                if (shift == 0 || shifted < leastShifted) {
                    leastShifted.swap(shifted);
                }
            }
            for (std::size_t rank = 0; rank < n; ++rank) {
                form[flagsAt + rank] = static_cast<int32_t>(leastShifted[rank]);
            }
            if (best.empty() || form < best) {
                keep();
            }
            continue;
        }
        bool kept = false;
        for (int32_t shift = 0; shift < period; ++shift) {
            for (std::size_t rank = 0; rank < n; ++rank) {
                int32_t* flags = form.data() + flagsAt + rank * static_cast<std::size_t>(words);
                for (int32_t word = 0; word < words; ++word) {
                    int32_t bits = 0;
                    for (int32_t b = 0; b < kPhasesPerWord; ++b) {
                        const int32_t k = word * kPhasesPerWord + b;
                        if (k < period && liveAt(order[rank], (k + shift) % period)) {
                            bits |= int32_t{1} << b;
                        }
                    }
                    flags[word] = bits;
                }
            }
            if (best.empty() || form < best) {
                best = form;
                kept = true;
            }
        }
        if (kept) {
            bestKeys = orderedKeys;
            bestPacks = packs;
        }
    }
}

CanonicalForm canonicalForm(const CensusObject& object, const std::vector<Placement>& placements,
                            const StepGraph& graph, ObjectScratch& scratch) {
    buildCluster(graph, object, scratch);
    valueClusterTiles(scratch);
    CanonicalForm form;
    canonicalFormOfCluster(placements, object.period, scratch, form);
    return form;
}

ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph) {
    ObjectScratch scratch;
    return sightObject(object, placements, graph, scratch);
}

ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph, ObjectScratch& scratch) {
    buildCluster(graph, object, scratch);
    valueClusterTiles(scratch);
    return sightCluster(object, placements, scratch);
}

ObjectSighting sightCluster(const CensusObject& object, const std::vector<Placement>& placements,
                            ObjectScratch& scratch) {
    ObjectSighting sighting;
    sighting.kind = object.kind;
    sighting.period = object.period;
    sighting.minAlive = static_cast<int32_t>(object.tiles.size());
    for (const std::vector<int32_t>& phase : object.phases) {
        const auto count = static_cast<int32_t>(phase.size());
        sighting.minAlive = std::min(sighting.minAlive, count);
        sighting.maxAlive = std::max(sighting.maxAlive, count);
    }
    sighting.tilesWithRing = static_cast<int32_t>(object.tiles.size() + object.ring.size());
    sighting.firstTile = object.phases[0].empty() ? object.tiles.front() : object.phases[0].front();
    // Made in a buffer of the scratch, which swaps buffers with the form being built, then
    // copied out at its size: the form is kept as long as the census runs.
    CanonicalForm& least = scratch.form.least;
    canonicalFormOfCluster(placements, object.period, scratch, least);
    auto form = std::make_shared<const CanonicalForm>(least);
    // Two values a word, each word folded in with a multiply, the whole mixed at the end: the
    // tally compares the forms behind equal codes, so the hash need only spread them well.
    uint64_t hash = 0x9E3779B97F4A7C15ULL;
    const std::size_t size = form->size();
    for (std::size_t i = 0; i < size; i += 2) {
        const uint64_t low = static_cast<uint32_t>((*form)[i]);
        const uint64_t high = i + 1 < size ? static_cast<uint32_t>((*form)[i + 1]) : 0;
        hash = (hash ^ (high << 32 | low)) * 0xD6E8FEB86659FD93ULL;
        hash ^= hash >> 32;
    }
    hash = mixed(hash ^ size);
    std::string code;
    switch (object.kind) {
        case ObjectKind::Still:
            code = "s" + std::to_string(sighting.maxAlive) + "_";
            break;
        case ObjectKind::Oscillator:
            code =
                "p" + std::to_string(object.period) + "_" + std::to_string(sighting.maxAlive) + "_";
            break;
        case ObjectKind::Constellation:
            code =
                "c" + std::to_string(object.period) + "_" + std::to_string(sighting.maxAlive) + "_";
            break;
    }
    static const char kHex[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) {
        code.push_back(kHex[(hash >> shift) & 15]);
    }
    sighting.code = std::move(code);
    sighting.form = std::move(form);
    return sighting;
}

std::vector<CanonicalTile> tilesOfForm(const CanonicalForm& form) {
    const int32_t period = form.at(0);
    const auto n = static_cast<std::size_t>(form.at(1));
    const auto words = static_cast<std::size_t>(phaseWords(period));
    std::vector<CanonicalTile> tiles(n);
    for (std::size_t i = 0; i < n; ++i) {
        CanonicalTile& tile = tiles[i];
        const std::size_t at = 2 + 6 * i;
        tile.placement.turn = static_cast<uint8_t>(form.at(at));
        tile.placement.mirror = form.at(at + 1) != 0;
        tile.placement.shift = {form.at(at + 2), form.at(at + 3), form.at(at + 4), form.at(at + 5)};
        const std::size_t flagsAt = 2 + 6 * n + words * i;
        for (int32_t k = 0; k < period; ++k) {
            tile.liveAtPhase.push_back(
                ((form.at(flagsAt + static_cast<std::size_t>(k / kPhasesPerWord)) >>
                  (k % kPhasesPerWord)) &
                 1) != 0);
        }
    }
    return tiles;
}

}  // namespace quorvel

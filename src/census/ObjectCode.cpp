#include "census/ObjectCode.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "automaton/Seeding.h"

namespace quorvel {

namespace {

constexpr int32_t kPhasesPerWord = 31;
// The first value of a form made from an object's tiles and their neighbourhoods; a form of a
// whole cluster starts with its period, which is positive.
constexpr int32_t kTypedFormTag = -1;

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

}  // namespace

namespace {

// What the least form is chosen over: n tiles (tiles[i] in the world), each with its phase
// flags (flagWords words a tile), and the tiles that may stand first.
struct FormInput {
    const std::vector<Placement>* placements = nullptr;
    const int32_t* tiles = nullptr;
    std::size_t n = 0;
    const uint64_t* flags = nullptr;
    std::size_t flagWords = 1;
    int32_t period = 1;
    const std::vector<std::size_t>* references = nullptr;
    // The values before the placements.
    std::array<int32_t, 3> header{};
    std::size_t headerSize = 0;
    // The values after the flags, which writeTail(rankOf, order, out) writes.
    std::size_t tailSize = 0;
};

FormInput formInputOf(const std::vector<Placement>& placements, const std::vector<int32_t>& tiles,
                      const uint64_t* flags, std::size_t flagWords, int32_t period,
                      const std::vector<std::size_t>& references) {
    FormInput input;
    input.placements = &placements;
    input.tiles = tiles.data();
    input.n = tiles.size();
    input.flags = flags;
    input.flagWords = flagWords;
    input.period = period;
    input.references = &references;
    return input;
}

// The least form over the references and the cyclic shifts of the phases: [header, per tile in
// ascending placement order its placement, per tile its flags, the tail].
template <typename WriteTail>
void leastForm(const FormInput& input, ObjectScratch::FormBuffers& buffers, CanonicalForm& best,
               const WriteTail& writeTail) {
    const std::vector<Placement>& placements = *input.placements;
    const std::size_t n = input.n;
    const int32_t period = input.period;
    const std::size_t flagWords = input.flagWords;
    const auto liveAt = [&](std::size_t i, int32_t k) {
        const auto phase = static_cast<std::size_t>(k);
        return (input.flags[i * flagWords + phase / 64] >> (phase % 64) & 1) != 0;
    };
    const int32_t words = phaseWords(period);
    const std::size_t flagsAt = input.headerSize + 6 * n;
    const std::size_t tailAt = flagsAt + n * static_cast<std::size_t>(words);
    // Each tile's flags at shift 0 when they fit one word.
    std::vector<uint32_t>& flagsAtZero = buffers.flags;
    flagsAtZero.resize(words == 1 ? n : 0);
    const uint32_t periodMask = words == 1 ? (uint32_t{1} << period) - 1 : 0;
    for (std::size_t i = 0; i < flagsAtZero.size(); ++i) {
        flagsAtZero[i] = static_cast<uint32_t>(input.flags[i * flagWords]) & periodMask;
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
    const std::size_t formSize = tailAt + input.tailSize;
    form.reserve(formSize);
    best.clear();
    best.reserve(formSize);
    for (const std::size_t reference : *input.references) {
        const PlacementFrame frame(placements[static_cast<std::size_t>(input.tiles[reference])]);
        bool packs = true;
        for (std::size_t i = 0; i < n; ++i) {
            relative[i] = frame.relative(placements[static_cast<std::size_t>(input.tiles[i])]);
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
        // The placements and the tail do not move with the phases: only the flags are
        // rewritten for each shift.
        form.resize(formSize);
        std::copy(input.header.begin(),
                  input.header.begin() + static_cast<std::ptrdiff_t>(input.headerSize),
                  form.begin());
        for (std::size_t rank = 0; rank < n; ++rank) {
            const Placement& p = relative[order[rank]];
            int32_t* entry = form.data() + input.headerSize + rank * 6;
            entry[0] = p.turn;
            entry[1] = p.mirror ? 1 : 0;
            entry[2] = p.shift.c0;
            entry[3] = p.shift.c1;
            entry[4] = p.shift.c2;
            entry[5] = p.shift.c3;
        }
        writeTail(rankOf, order, form.data() + tailAt);
        const auto keep = [&] {
            best.swap(form);
            bestKeys.swap(orderedKeys);
            orderedKeys.resize(n);
            bestPacks = packs;
        };
        if (words == 1) {
            // One word of flags: a shift of the phases is a rotation of its bits, and as the
            // placements and the tail stay, the least shift is the least run of flags in rank
            // order.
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

}  // namespace

void canonicalFormOfCluster(const std::vector<Placement>& placements, int32_t period,
                            ObjectScratch& scratch, CanonicalForm& best) {
    ObjectScratch::FormBuffers& buffers = scratch.form;
    const std::vector<int32_t>& local = scratch.localTiles;
    const std::size_t n = local.size();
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
    FormInput input = formInputOf(placements, local, scratch.localFlags.data(), scratch.flagWords,
                                  period, references);
    input.header = {period, static_cast<int32_t>(n), 0};
    input.headerSize = 2;
    // Per tile its count and (index, weight) pairs.
    input.tailSize = n + 2 * std::size_t{scratch.firstCounted[n]};
    std::vector<int32_t>& ranked = buffers.ranked;
    leastForm(input, buffers, best,
              [&](const std::vector<int32_t>& rankOf, const std::vector<std::size_t>& order,
                  int32_t* out) {
                  for (const std::size_t i : order) {
                      // (index, weight) pairs sorted as one word each (a weight is below 256),
                      // by insertion: a tile counts a dozen tiles or so.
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
              });
}

void flagsOfObject(const CensusObject& object, TypedObjectTiles& typed) {
    const std::size_t m = object.tiles.size();
    const std::size_t words = std::max<std::size_t>(1, (object.phases.size() + 63) / 64);
    typed.flagWords = words;
    typed.flags.assign(m * words, 0);
    for (std::size_t k = 0; k < object.phases.size(); ++k) {
        // A phase is a part of the tiles, both ascending.
        std::size_t i = 0;
        for (const int32_t tile : object.phases[k]) {
            while (i < m && object.tiles[i] < tile) {
                ++i;
            }
            if (i == m || object.tiles[i] != tile) {
                throw std::logic_error("Tile " + std::to_string(tile) + " of phase " +
                                       std::to_string(k) + " is not a tile of its object");
            }
            typed.flags[i * words + k / 64] |= uint64_t{1} << (k % 64);
        }
    }
}

namespace {

void typedCanonicalForm(const std::vector<Placement>& placements, const std::vector<int32_t>& tiles,
                        int32_t period, const TypedObjectTiles& typed,
                        ObjectScratch::FormBuffers& buffers, CanonicalForm& best) {
    const std::size_t m = tiles.size();
    std::vector<uint64_t>& values = buffers.values;
    values.resize(m);
    uint64_t least = ~uint64_t{0};
    for (std::size_t i = 0; i < m; ++i) {
        values[i] = referenceValue(typed, i);
        least = std::min(least, values[i]);
    }
    std::vector<std::size_t>& references = buffers.references;
    references.clear();
    for (std::size_t i = 0; i < m; ++i) {
        if (values[i] == least) {
            references.push_back(i);
        }
    }
    FormInput input =
        formInputOf(placements, tiles, typed.flags.data(), typed.flagWords, period, references);
    input.header = {kTypedFormTag, period, static_cast<int32_t>(m)};
    input.headerSize = 3;
    input.tailSize = 2 * m;
    leastForm(
        input, buffers, best,
        [&](const std::vector<int32_t>&, const std::vector<std::size_t>& order, int32_t* out) {
            // A neighbourhood is relative to its own tile, so it is the same for every
            // reference: only the order of the tiles moves.
            for (const std::size_t i : order) {
                *out++ = static_cast<int32_t>(typed.hashes[i] >> 32);
                *out++ = static_cast<int32_t>(typed.hashes[i] & 0xFFFFFFFFu);
            }
        });
}

}  // namespace

std::vector<ObjectSighting> RunSightings::whole() const {
    std::vector<ObjectSighting> sightings;
    std::size_t next = 0;
    for (const Object& object : objects) {
        if (object.kept) {
            sightings.push_back(*object.kept);
            sightings.back().firstTile = object.firstTile;
        } else {
            sightings.push_back(own.at(next++));
        }
    }
    return sightings;
}

ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph) {
    ObjectScratch scratch;
    return sightObject(object, placements, graph, scratch);
}

ObjectSighting sightObject(const CensusObject& object, const std::vector<Placement>& placements,
                           const StepGraph& graph, ObjectScratch& scratch) {
    if (clusterPlacementsDistinct(graph, placements, object.tiles)) {
        // Each tile's neighbourhood made here, and noted as a form names it; the census's
        // workers keep theirs.
        TypedObjectTiles& typed = scratch.typed;
        std::vector<NeighbourEntry>& one = scratch.neighbourBuffer;
        const std::size_t m = object.tiles.size();
        typed.hashes.resize(m);
        for (std::size_t i = 0; i < m; ++i) {
            neighbourhoodOf(graph, placements, object.tiles[i], one);
            typed.hashes[i] = hashOfNeighbourhood(one.data(), one.size());
            noteNeighbourhood(typed.hashes[i], one.data(), one.size());
        }
        flagsOfObject(object, typed);
        ringOf(graph, object.tiles, scratch, scratch.clusterRing);
        return sightTypedObject(object, placements, typed,
                                static_cast<int32_t>(m + scratch.clusterRing.size()), scratch);
    }
    buildCluster(graph, object, scratch);
    valueClusterTiles(scratch);
    return sightCluster(object, placements, scratch);
}

namespace {

// The sighting of an object of the given form, which it copies.
ObjectSighting sightingOfForm(const CensusObject& object, const CanonicalForm& least,
                              int32_t tilesWithRing) {
    ObjectSighting sighting;
    sighting.kind = object.kind;
    sighting.period = object.period;
    sighting.minAlive = static_cast<int32_t>(object.tiles.size());
    for (const std::vector<int32_t>& phase : object.phases) {
        const auto count = static_cast<int32_t>(phase.size());
        sighting.minAlive = std::min(sighting.minAlive, count);
        sighting.maxAlive = std::max(sighting.maxAlive, count);
    }
    sighting.tilesWithRing = tilesWithRing;
    sighting.firstTile = object.phases[0].empty() ? object.tiles.front() : object.phases[0].front();
    // Copied out of the scratch's buffer at its size: the form is kept as long as the census
    // runs.
    auto form = std::make_shared<const CanonicalForm>(least);
    // Two values a word, each word folded in with a multiply, the whole mixed at the end: the
    // tally compares the forms behind equal codes, so the hash need only spread them well.
    uint64_t hash = 0x9E3779B97F4A7C15ULL;
    const std::size_t size = form->size();
    const auto fold = [&hash](uint64_t low, uint64_t high) {
        hash = (hash ^ (high << 32 | low)) * 0xD6E8FEB86659FD93ULL;
        hash ^= hash >> 32;
    };
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        fold(static_cast<uint32_t>((*form)[i]), static_cast<uint32_t>((*form)[i + 1]));
    }
    if (size % 2 != 0) {
        fold(static_cast<uint32_t>((*form)[size - 1]), 0);
    }
    hash = splitMix64Output(hash ^ size);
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

}  // namespace

ObjectSighting sightCluster(const CensusObject& object, const std::vector<Placement>& placements,
                            ObjectScratch& scratch) {
    CanonicalForm& least = scratch.form.least;
    canonicalFormOfCluster(placements, object.period, scratch, least);
    return sightingOfForm(object, least, static_cast<int32_t>(scratch.localTiles.size()));
}

ObjectSighting sightTypedObject(const CensusObject& object,
                                const std::vector<Placement>& placements,
                                const TypedObjectTiles& typed, int32_t tilesWithRing,
                                ObjectScratch& scratch) {
    CanonicalForm& least = scratch.form.least;
    typedCanonicalForm(placements, object.tiles, object.period, typed, scratch.form, least);
    return sightingOfForm(object, least, tilesWithRing);
}

std::vector<CanonicalTile> tilesOfForm(const CanonicalForm& form) {
    const bool typed = form.at(0) == kTypedFormTag;
    const std::size_t headerSize = typed ? 3 : 2;
    const int32_t period = form.at(headerSize - 2);
    const auto n = static_cast<std::size_t>(form.at(headerSize - 1));
    const auto words = static_cast<std::size_t>(phaseWords(period));
    std::vector<CanonicalTile> tiles(n);
    for (std::size_t i = 0; i < n; ++i) {
        CanonicalTile& tile = tiles[i];
        const std::size_t at = headerSize + 6 * i;
        tile.placement.turn = static_cast<uint8_t>(form.at(at));
        tile.placement.mirror = form.at(at + 1) != 0;
        tile.placement.shift = {form.at(at + 2), form.at(at + 3), form.at(at + 4), form.at(at + 5)};
        const std::size_t flagsAt = headerSize + 6 * n + words * i;
        for (int32_t k = 0; k < period; ++k) {
            tile.liveAtPhase.push_back(
                ((form.at(flagsAt + static_cast<std::size_t>(k / kPhasesPerWord)) >>
                  (k % kPhasesPerWord)) &
                 1) != 0);
        }
    }
    if (!typed) {
        return tiles;
    }
    // The ring: the neighbours that count an object tile, placed through that tile, each once.
    std::vector<CanonicalTile> ring;
    const auto known = [&](const Placement& p) {
        const auto same = [&p](const CanonicalTile& tile) { return tile.placement == p; };
        return std::any_of(tiles.begin(), tiles.end(), same) ||
               std::any_of(ring.begin(), ring.end(), same);
    };
    // Each tile's neighbourhood by its hash.
    const std::size_t hashesAt = headerSize + (6 + words) * n;
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t hash = uint64_t{static_cast<uint32_t>(form.at(hashesAt + 2 * i))} << 32 |
                              static_cast<uint32_t>(form.at(hashesAt + 2 * i + 1));
        for (const NeighbourEntry& entry : notedNeighbourhood(hash)) {
            // Only the tiles that count the object tile are its ring.
            if (entry.counting == 0) {
                continue;
            }
            const Placement p =
                composePlacements(tiles[i].placement, unpackPlacement(entry.packed));
            if (!known(p)) {
                ring.push_back({p, std::vector<bool>(static_cast<std::size_t>(period), false)});
            }
        }
    }
    std::sort(ring.begin(), ring.end(), [](const CanonicalTile& a, const CanonicalTile& b) {
        return placementKey(a.placement) < placementKey(b.placement);
    });
    tiles.insert(tiles.end(), ring.begin(), ring.end());
    return tiles;
}

}  // namespace quorvel

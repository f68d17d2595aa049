// The initial population: each tile's state depends only on its index, the seed and the
// density, through one SplitMix64 output step per tile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "automaton/Population.h"
#include "parallel/WorkerPool.h"

namespace quorvel {

// The generator input of tile `index`: index * 7919 + seed, advanced by SplitMix64's
// increment 0x9E3779B97F4A7C15, all modulo 2^64.
uint64_t tileMixInput(uint64_t index, uint64_t seed);

// SplitMix64's output mix of an advanced state. Inline: the run record mixes every flip.
inline uint64_t splitMix64Output(uint64_t x) {
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// SplitMix64 output of state index * 7919 + seed, scaled to [0, 1) with 53 exact bits.
double tileUniform(uint64_t index, uint64_t seed);

// Tile j is alive when density > tileUniform(j, seed) (strictly), with age 1; else dead, age 0.
// Each tile's state depends on its index alone, so a pool's threads may share the tiles.
Population seedPopulation(std::size_t tileCount, uint64_t seed, double density,
                          WorkerPool* pool = nullptr);

// The same, into a population whose buffers are kept from run to run.
void seedPopulationInto(Population& population, std::size_t tileCount, uint64_t seed,
                        double density, WorkerPool* pool = nullptr);

}  // namespace quorvel

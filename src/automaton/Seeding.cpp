/*
 * Seeds a population deterministically: each tile makes one SplitMix64 draw from its index and the
 * seed, turns it into a uniform double and compares it with the density. The result therefore does
 * not depend on whether a pool is given or on how its parts split the tiles.
 */
#include "automaton/Seeding.h"

namespace quorvel {

uint64_t tileMixInput(uint64_t index, uint64_t seed) {
    return index * 7919u + seed + 0x9E3779B97F4A7C15ULL;
}

double tileUniform(uint64_t index, uint64_t seed) {
    return static_cast<double>(splitMix64Output(tileMixInput(index, seed)) >> 11) * 0x1.0p-53;
}

Population seedPopulation(std::size_t tileCount, uint64_t seed, double density, WorkerPool* pool) {
    Population population;
    seedPopulationInto(population, tileCount, seed, density, pool);
    return population;
}

void seedPopulationInto(Population& population, std::size_t tileCount, uint64_t seed,
                        double density, WorkerPool* pool) {
    population.alive.resize(tileCount);
    population.age.resize(tileCount);
    const std::size_t parts = partsOf(pool);
    runParts(pool, [&](std::size_t part) {
        const PartRange range = partOf(tileCount, parts, part);
        for (std::size_t j = range.begin; j < range.end; ++j) {
            // The comparison is strict, so density 0 leaves every tile dead, and density 1 makes
            // every tile alive because each draw is below 1.
            const bool alive = density > tileUniform(j, seed);
            population.alive[j] = alive ? 1 : 0;
            population.age[j] = alive ? 1 : 0;
        }
    });
}

}  // namespace quorvel

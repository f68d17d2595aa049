#include "run/Run.h"

#include "automaton/Seeding.h"
#include "run/RunPipeline.h"

namespace quorvel {

Run::Run(const Options& options, const RunSetup& setup) {
    // One pool builds the world, its step graph and the seeding; the automaton then starts
    // its own, sized to the world.
    std::optional<WorkerPool> pool;
    if (setup.threads > 1) {
        pool.emplace(static_cast<std::size_t>(setup.threads));
    }
    WorkerPool* const buildPool = pool ? &*pool : nullptr;
    world_ = buildWorld(options, setup.kind, buildPool);
    graph_ = std::make_shared<const StepGraph>(
        buildStepGraphOf(world_, options.neighbourhood, options.faceWeight, buildPool));
    checkRuleFits(ruleOf(options), *graph_);
    const Population seeded =
        seedPopulation(world_.tiling.size(), options.seed, options.density, buildPool);
    pool.reset();
    automaton_.emplace(graph_, ruleOf(options), seeded, setup.threads);
    if (setup.record) {
        record_.emplace(*automaton_);
    }
}

void Run::step() {
    automaton_->step();
    if (record_) {
        record_->addStep(*automaton_);
    }
}

}  // namespace quorvel

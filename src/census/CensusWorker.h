// One census run: a worker reseeds its automaton, steps it until the live set repeats an
// earlier one (the period quorvel-view reports) or the step limit, and classifies what it saw.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "automaton/Automaton.h"
#include "automaton/Population.h"
#include "automaton/Rule.h"
#include "automaton/StepGraph.h"
#include "census/CensusPlan.h"
#include "census/ObjectCode.h"
#include "census/ObjectShapes.h"
#include "census/Objects.h"
#include "run/RunRecord.h"

namespace quorvel {

enum class Outcome {
    Extinct,      // the live set repeats with period 1 and is empty
    Still,        // period 1 with live tiles
    Oscillating,  // period above 1 (even one that passes through the empty set)
    Unsettled,    // no repeat within the step limit
};

// "extinct", "still", "oscillating", "unsettled".
const char* outcomeName(Outcome outcome);

struct RunResult {
    Outcome outcome = Outcome::Unsettled;
    // 0 and 0 when unsettled.
    int32_t period = 0;
    int32_t fromStep = 0;
    // The last step computed: fromStep when a repeat was found, else the step limit.
    int32_t stepsRun = 0;
    // Those of step stepsRun, as quorvel-view's step line for it gives them.
    int32_t alive = 0;
    uint32_t maxAge = 0;
    // The most live tiles at any step from 0 (the seeded population) to stepsRun.
    int32_t peakAlive = 0;
};

// The step graph of every face weight a census uses, built once and shared by every worker.
using StepGraphs = std::map<int32_t, std::shared_ptr<const StepGraph>>;

class CensusWorker {
  public:
    // `graphs` must hold the graph of every weight the worker is given, and outlive it. Each
    // worker keeps an automaton per weight and one record, made once and restarted for each
    // run, so a run allocates nothing once they have grown.
    // With `placements` (the world's, outliving the worker) a settled run is stepped one
    // period on and split into objects; `distinct` says that no two of them are equal
    // (placementsDistinct), which spares checking each object's cluster for it.
    explicit CensusWorker(const StepGraphs& graphs,
                          const std::vector<Placement>* placements = nullptr,
                          bool distinct = false);

    RunResult run(const CensusRun& run, int32_t maxSteps);

    // Of the last run, when looking for objects: the live sets of one period from its last
    // step (made from the flips when first asked for: the census itself needs only the
    // flips), its objects and their codes.
    const std::vector<std::vector<int32_t>>& phases() const;
    // With their rings, made when first asked for: the census itself needs none.
    const std::vector<CensusObject>& objects() const;
    // Its sightings point into this worker's shapes, so the worker must outlive their reading.
    RunSightings takeSightings() { return std::move(sightings_); }

  private:
    void findObjectsOf(Automaton& automaton, const RunResult& result);

    const StepGraphs& graphs_;
    Population seeded_;
    std::map<int32_t, Automaton> automata_;
    // Made at the first run, restarted for each later one.
    std::optional<RunRecord> record_;
    const std::vector<Placement>* placements_;
    // The last run's period (0 when it did not settle), its live set at the last step,
    // ascending, and the tiles each next step flips (flips_[k - 1] for step k, k < period_;
    // the vector only grows, so that its buffers outlive a run).
    int32_t period_ = 0;
    std::vector<int32_t> live_;
    std::vector<std::vector<int32_t>> flips_;
    mutable bool phasesBuilt_ = false;
    mutable std::vector<std::vector<int32_t>> phases_;
    mutable std::vector<CensusObject> objects_;
    mutable bool ringsBuilt_ = false;
    const StepGraph* objectsGraph_ = nullptr;
    mutable ObjectScratch scratch_;
    // The shapes met in this worker's runs, when looking for objects.
    std::optional<ObjectShapes> shapes_;
    RunSightings sightings_;
};

}  // namespace quorvel

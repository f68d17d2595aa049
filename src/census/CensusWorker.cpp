/*
 * Runs one census seed at a time. run reseeds the automaton kept for the rule's face weight, steps
 * it while a RunRecord watches for a repeated live set, and turns the period found into an
 * outcome. When the worker was given placements, a settled run is then stepped through the rest of
 * its period. The flips of each step are kept, and with the final live set they are split into
 * objects whose sightings are stored. Phases and object rings are derived from that stored state
 * on the first call to phases() or objects() after a run, guarded by the two built flags that each
 * run resets.
 */
#include "census/CensusWorker.h"

#include <algorithm>
#include <iterator>

#include "automaton/AliveFlags.h"
#include "automaton/Automaton.h"
#include "automaton/Seeding.h"
#include "run/RunRecord.h"

namespace quorvel {

// Unsettled breaks out of the switch, so it and any value outside the four cases reach the single
// return below.
const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Extinct:
            return "extinct";
        case Outcome::Still:
            return "still";
        case Outcome::Oscillating:
            return "oscillating";
        case Outcome::Unsettled:
            break;
    }
    return "unsettled";
}

CensusWorker::CensusWorker(const StepGraphs& graphs, const std::vector<Placement>* placements,
                           bool distinct)
    : graphs_(graphs), placements_(placements) {
    if (placements_) {
        // shapes_ exists only when placements are given, which is also the only case in which run
        // calls findObjectsOf, the one place that uses it.
        shapes_.emplace(*placements_, distinct);
    }
}

// Period 0 (no settled run) gives no phases. With live_ {1,2} and flips_[0] {2,3}, phase 1 is
// {1,3}.
const std::vector<std::vector<int32_t>>& CensusWorker::phases() const {
    if (phasesBuilt_) {
        return phases_;
    }
    // Each phase is the one before with its flips applied; both are ascending.
    phases_.resize(static_cast<std::size_t>(period_));
    if (!phases_.empty()) {
        phases_[0] = live_;
    }
    for (std::size_t k = 1; k < phases_.size(); ++k) {
        const std::vector<int32_t>& before = phases_[k - 1];
        std::vector<int32_t>& next = phases_[k];
        next.clear();
        std::set_symmetric_difference(before.begin(), before.end(), flips_[k - 1].begin(),
                                      flips_[k - 1].end(), std::back_inserter(next));
    }
    phasesBuilt_ = true;
    return phases_;
}

const std::vector<CensusObject>& CensusWorker::objects() const {
    if (!ringsBuilt_) {
        for (CensusObject& object : objects_) {
            ringOf(*objectsGraph_, object.tiles, scratch_, object.ring);
        }
        ringsBuilt_ = true;
    }
    return objects_;
}

void CensusWorker::findObjectsOf(Automaton& automaton, const RunResult& result) {
    sightings_.clear();
    phasesBuilt_ = false;
    // Set to true so that objects() does not build rings over the cleared list, where
    // objectsGraph_ may still be null.
    ringsBuilt_ = true;
    period_ = 0;
    live_.clear();
    if (result.outcome == Outcome::Unsettled || result.outcome == Outcome::Extinct) {
        objects_.clear();
        return;
    }
    // The run stops where its live set repeats: the period's other phases are the next steps.
    // Only their flips are kept; the buffers are kept from run to run.
    // Eight flags at a time: most of a settled run's tiles are dead.
    const std::vector<uint8_t>& flags = automaton.aliveFlags();
    forEachLiveTile(flags, 0, flags.size(),
                    [this](std::size_t tile) { live_.push_back(static_cast<int32_t>(tile)); });
    // flips_ only grows, so that no buffer is freed between runs.
    const auto steps = static_cast<std::size_t>(result.period - 1);
    if (flips_.size() < steps) {
        flips_.resize(steps);
    }
    for (std::size_t k = 0; k < steps; ++k) {
        automaton.step();
        const std::vector<int32_t>& flipped = automaton.changedTiles();
        flips_[k].assign(flipped.begin(), flipped.end());
    }
    period_ = result.period;
    const StepGraph& graph = automaton.graph();
    const Rule& rule = automaton.rule();
    findObjects(
        graph, live_, flips_, period_, scratch_,
        [&](const CensusObject& candidate) {
            return shapes_->evolvesAlone(graph, rule, candidate, scratch_);
        },
        objects_, false);
    // objects() later builds the rings on objectsGraph_, the graph of the automaton that just ran.
    ringsBuilt_ = false;
    objectsGraph_ = &graph;
    shapes_->sightObjects(objects_, graph, scratch_, sightings_);
}

RunResult CensusWorker::run(const CensusRun& run, int32_t maxSteps) {
    // at throws for a face weight missing from the graphs.
    const std::shared_ptr<const StepGraph>& graph = graphs_.at(run.rule.faceWeight);
    seedPopulationInto(seeded_, graph->tileCount(), run.seed, run.density);
    auto found = automata_.find(run.rule.faceWeight);
    if (found == automata_.end()) {
        found = automata_.try_emplace(run.rule.faceWeight, graph, run.rule, seeded_).first;
    } else {
        found->second.restart(run.rule, seeded_);
    }
    Automaton& automaton = found->second;
    if (record_) {
        record_->restart(automaton);
    } else {
        record_.emplace(automaton);
    }
    RunRecord& record = *record_;
    RunResult result;
    result.alive = automaton.liveCount();
    result.maxAge = automaton.maxAge();
    result.peakAlive = result.alive;
    // The loop ends at the first step where the record reports a period, so stepsRun is that step;
    // otherwise it runs to maxSteps.
    for (int32_t step = 1; step <= maxSteps && record.period().length == 0; ++step) {
        automaton.step();
        record.addStep(automaton);
        result.stepsRun = step;
        result.alive = automaton.liveCount();
        result.maxAge = automaton.maxAge();
        result.peakAlive = std::max(result.peakAlive, result.alive);
    }
    const Period& period = record.period();
    if (period.length != 0) {
        result.period = period.length;
        result.fromStep = period.fromStep;
        // Only period 1 with no live tiles is extinct; a longer period stays Oscillating even if
        // one phase is empty.
        result.outcome = period.length > 1   ? Outcome::Oscillating
                         : result.alive == 0 ? Outcome::Extinct
                                             : Outcome::Still;
    }
    // Unsettled and extinct runs still go through findObjectsOf, so the previous run's objects and
    // sightings are cleared.
    if (placements_) {
        findObjectsOf(automaton, result);
    }
    return result;
}

}  // namespace quorvel

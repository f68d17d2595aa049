/*
 * Builds the world and the step graph a run needs from its options, and writes a run's report
 * while stepping it.
 */
#include "run/RunPipeline.h"

#include "automaton/VertexStepGraph.h"
#include "faces/FaceGraph.h"
#include "render/SvgWriter.h"
#include "run/Report.h"
#include "tiling/Patch.h"

namespace quorvel {

// A rule-set table, when given, takes precedence over the birth and survival range.
Rule ruleOf(const Options& options) {
    if (options.ruleSets) {
        return Rule(*options.ruleSets, options.faceWeight);
    }
    return Rule{options.birth, options.surviveMin, options.surviveMax, options.faceWeight};
}

World buildWorld(const Options& options, TilingKind kind, WorkerPool* pool) {
    World world;
    world.tiling = expandPatch(options.root, options.depth, kind, pool);
    world.faces = buildFaceGraph(world.tiling, pool);
    return world;
}

StepGraph buildStepGraphOf(const World& world, NeighbourhoodKind neighbourhood, int32_t faceWeight,
                           WorkerPool* pool) {
    // Only the face neighbourhood uses the pool; the vertex graph is built from the tiling on the
    // calling thread.
    return neighbourhood == NeighbourhoodKind::Vertex
               ? buildVertexStepGraph(world.tiling, faceWeight)
               : buildStepGraph(world.faces, faceWeight, pool);
}

void reportRun(Run& run, const Options& options, std::ostream& out) {
    const Tiling& tiling = run.world().tiling;
    writeBanner(out);
    writeSummary(out, options, tiling.size(), tiling.kind);
    // Each step is taken before its line, so lines run from 1 to options.steps (none when steps is
    // not positive), and the SVG shows the state after the last step.
    for (int64_t step = 1; step <= options.steps; ++step) {
        run.step();
        writeStepLine(out, step, run.automaton().liveCount(), run.automaton().maxAge());
        checkWritten(out);
    }
    if (!options.svgPath.empty()) {
        writeSvg(tiling, run.automaton().aliveFlags(), options.svgPath, &out);
        out << "svg=" << options.svgPath << "\n";
    }
}

}  // namespace quorvel

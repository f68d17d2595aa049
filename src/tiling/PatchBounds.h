// The extent of a patch: the extremes of every point of every tile, the frame in which the
// picture and the viewer page place the patch.
#pragma once

#include <limits>

#include "geometry/Vec2.h"

namespace quorvel {

// Starts from +inf for the minima and -inf for the maxima (so an empty patch keeps them); a
// coordinate replaces an extreme only when strictly beyond it.
struct PatchBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void include(const Vec2& p) { merge(PatchBounds{p.x, p.y, p.x, p.y}); }

    // The bounds of points met after these, by the same rule.
    void merge(const PatchBounds& later) {
        if (later.minX < minX) {
            minX = later.minX;
        }
        if (later.minY < minY) {
            minY = later.minY;
        }
        if (later.maxX > maxX) {
            maxX = later.maxX;
        }
        if (later.maxY > maxY) {
            maxY = later.maxY;
        }
    }
};

}  // namespace quorvel

#include "tiling/Patch.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "geometry/BaseTile.h"
#include "parallel/WorkerPool.h"

namespace quorvel {

namespace {

// The key points of a supertile whose children were placed by `transforms` from key points
// `keys`, in its own frame: key point 2 of the children in slots 6 and 3, and key point 1 of
// those in slots 5 and 0, in the order 6, 5, 3, 0.
template <typename Transform, typename Point, typename Apply>
std::array<Point, 4> nextKeyPoints(const std::vector<Transform>& transforms,
                                   const std::array<Point, 4>& keys, Apply apply) {
    return {apply(transforms[6], keys[2]), apply(transforms[5], keys[1]),
            apply(transforms[3], keys[2]), apply(transforms[0], keys[1])};
}

// The eight child placements from four exact key points, by the steps childTransforms takes
// with floating-point ones: each slot is turned by the running angle (a multiple of 60
// degrees) and shifted so that its "to" key point lands on the previous slot's "from" key
// point; then every slot is mirrored.
std::vector<Placement> childPlacements(const std::array<LatticePoint, 4>& keys) {
    std::vector<Placement> placements(1);
    int angleDegrees = 0;
    for (const PlacementRow& row : kPlacementRows) {
        angleDegrees += row.turnDegrees;
        Placement next;
        next.turn = static_cast<uint8_t>(((angleDegrees / 30) % 12 + 12) % 12);
        const LatticePoint anchor = applyPlacement(placements.back(), keys[row.from]);
        next.shift = anchor - applyLinear(next, keys[row.to]);
        placements.push_back(next);
    }
    const Placement mirror{0, true, {}};
    for (Placement& placement : placements) {
        placement = composePlacements(mirror, placement);
    }
    return placements;
}

std::array<LatticePoint, 4> exactKeyPoints() {
    const std::array<LatticePoint, 14>& base = exactBasePolygon();
    return {base[3], base[5], base[7], base[11]};
}

}  // namespace

const char* tilingName(TilingKind kind) {
    return kind == TilingKind::Spectre ? "spectre" : "quorvel";
}

TilingKind tilingKindNamed(const std::string& name) {
    for (const TilingKind kind : {TilingKind::Quorvel, TilingKind::Spectre}) {
        if (name == tilingName(kind)) {
            return kind;
        }
    }
    throw std::runtime_error("Unsupported tiling: " + name);
}

LevelTransforms levelTransforms(const Polygon& basePolygon, int32_t depth, TilingKind kind) {
    LevelTransforms levels(static_cast<std::size_t>(depth < 0 ? 0 : depth) + 1);
    std::array<Vec2, 4> keys = keyPoints(basePolygon);
    for (std::size_t level = 1; level < levels.size(); ++level) {
        if (kind == TilingKind::Quorvel && level > 1) {
            levels[level] = levels[1];
            continue;
        }
        levels[level] = childTransforms(keys);
        keys = nextKeyPoints(levels[level], keys,
                             [](const Affine& t, const Vec2& p) { return apply(t, p); });
    }
    return levels;
}

LevelPlacements levelPlacements(int32_t depth, TilingKind kind) {
    LevelPlacements levels(static_cast<std::size_t>(depth < 0 ? 0 : depth) + 1);
    std::array<LatticePoint, 4> keys = exactKeyPoints();
    for (std::size_t level = 1; level < levels.size(); ++level) {
        if (kind == TilingKind::Quorvel && level > 1) {
            levels[level] = levels[1];
            continue;
        }
        levels[level] = childPlacements(keys);
        keys = nextKeyPoints(levels[level], keys, [](const Placement& p, const LatticePoint& q) {
            return applyPlacement(p, q);
        });
    }
    return levels;
}

ExpansionRecipe expansionRecipe(int32_t depth, TilingKind kind) {
    ExpansionRecipe recipe;
    recipe.base = basePolygon();
    recipe.transforms = levelTransforms(recipe.base, depth, kind);
    recipe.placements = levelPlacements(depth, kind);
    recipe.rules = ruleTableOf(supertileRules());
    constexpr double kGammaTurnRadians = 0.5235987755982988;
    constexpr std::size_t kGammaPivotVertex = 8;
    recipe.gammaPivot =
        compose(translation(recipe.base[kGammaPivotVertex]), rotation(kGammaTurnRadians));
    recipe.gammaPivotPlacement = Placement{1, false, exactBasePolygon()[kGammaPivotVertex]};
    return recipe;
}

Tiling expandPatch(const std::string& root, int32_t depth, TilingKind kind, WorkerPool* pool) {
    const int rootId = supertileId(root);
    if (rootId < 0) {
        throw std::runtime_error("Unknown label: " + root);
    }
    if (depth < 0) {
        throw std::logic_error("expandPatch needs a depth of 0 or more");
    }
    const ExpansionRecipe recipe = expansionRecipe(depth, kind);
    Tiling tiling;
    tiling.kind = kind;
    tiling.root = root;
    tiling.depth = depth;
    const std::size_t count = expandedTileCount(root, depth, supertileRules());
    tiling.labels.resize(count);
    tiling.placements.resize(count);

    // The root's children are expanded on their own, each into its own stretch of tiles,
    // with the very operations the whole expansion would apply; consecutive children go to
    // one part of the pool. Bounds are merged in tile order, so each extreme is the first one met,
    // as one pass would find it.
    struct Child {
        int supertile;
        std::size_t slot;
        std::size_t firstTile;
    };
    std::vector<Child> children;
    if (depth == 0) {
        children.push_back({rootId, 0, 0});
    } else {
        const auto counts = tileCountsAt(recipe.rules, depth - 1);
        std::size_t firstTile = 0;
        const auto& slots = recipe.rules.children[static_cast<std::size_t>(rootId)];
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            if (slots[slot] >= 0) {
                children.push_back({slots[slot], slot, firstTile});
                firstTile += counts[static_cast<std::size_t>(slots[slot])];
            }
        }
    }
    const std::size_t parts = partsOf(pool);
    std::vector<PatchBounds> bounds(parts);
    const auto expandPart = [&](std::size_t part) {
        // Children whose first tile falls in this part's share of the tiles.
        for (const Child& child : children) {
            if (child.firstTile * parts / std::max<std::size_t>(1, count) != part) {
                continue;
            }
            std::size_t next = child.firstTile;
            auto leaf = [&](const Leaf& tile) {
                tiling.labels[next] = tile.label;
                tiling.placements[next] = tile.placement;
                ++next;
                for (const Vec2& p : recipe.base) {
                    bounds[part].include(apply(tile.transform, p));
                }
            };
            if (depth == 0) {
                expandSupertile(rootId, 0, identity(), Placement{}, recipe, leaf);
            } else {
                const auto level = static_cast<std::size_t>(depth);
                expandSupertile(
                    child.supertile, depth - 1,
                    compose(identity(), recipe.transforms[level][child.slot]),
                    composePlacements(Placement{}, recipe.placements[level][child.slot]), recipe,
                    leaf);
            }
        }
    };
    runParts(pool, expandPart);
    for (const PatchBounds& part : bounds) {
        tiling.bounds.merge(part);
    }
    return tiling;
}

std::array<LatticePoint, kTileVertices> exactOutline(const Placement& placement) {
    const std::array<LatticePoint, 14>& base = exactBasePolygon();
    std::array<LatticePoint, kTileVertices> outline;
    for (std::size_t j = 0; j < kTileVertices; ++j) {
        outline[j] = applyPlacement(placement, base[j]);
    }
    return outline;
}

}  // namespace quorvel

/*
 * Maps the nine supertile labels to ids and back, turns the named substitution rules into a table
 * of child ids, and counts the tiles a supertile expands to at a given depth. ruleTableOf resolves
 * every row and slot by label, and tileCountsAt then works on ids alone.
 */
#include "tiling/Expansion.h"

#include <stdexcept>

namespace quorvel {

namespace {

// The rules' rows, in order; a supertile's id is its row.
const std::array<const char*, kSupertileCount> kSupertileLabels = {
    "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Phi", "Psi"};

// A label with no row in the rules is an error, not an empty row.
const ChildLabels& childrenOrThrow(const SupertileRules& rules, const std::string& label) {
    const ChildLabels* children = findChildren(rules, label);
    if (children == nullptr) {
        throw std::runtime_error("Unknown label: " + label);
    }
    return *children;
}

}  // namespace

// A linear search over the nine labels; any other label gives -1, which callers here turn into an
// error.
int supertileId(const std::string& label) {
    for (std::size_t id = 0; id < kSupertileLabels.size(); ++id) {
        if (label == kSupertileLabels[id]) {
            return static_cast<int>(id);
        }
    }
    return -1;
}

// Leaf tile labels are ordered apart from supertile ids: Delta is 0 here, Gamma splits into Gamma1
// and Gamma2 at the end, and at() throws std::out_of_range outside the table.
const char* tileLabelName(TileLabel label) {
    static const std::array<const char*, kTileLabelCount> kNames = {
        "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Phi", "Psi", "Gamma1", "Gamma2"};
    return kNames.at(label);
}

const char* supertileName(int supertile) {
    return kSupertileLabels.at(static_cast<std::size_t>(supertile));
}

RuleTable ruleTableOf(const SupertileRules& rules) {
    RuleTable table;
    for (std::size_t id = 0; id < kSupertileLabels.size(); ++id) {
        const ChildLabels& children = childrenOrThrow(rules, kSupertileLabels[id]);
        for (std::size_t slot = 0; slot < children.size(); ++slot) {
            // An empty slot is stored as -1, which tileCountsAt counts as zero tiles.
            if (children[slot] == kEmptySlot) {
                table.children[id][slot] = -1;
                continue;
            }
            const int child = supertileId(children[slot]);
            if (child < 0) {
                throw std::runtime_error("Unknown label: " + children[slot]);
            }
            table.children[id][slot] = static_cast<int8_t>(child);
        }
    }
    return table;
}

std::size_t expandedTileCount(const std::string& label, int32_t depth,
                              const SupertileRules& rules) {
    const int root = supertileId(label);
    if (root < 0) {
        throw std::runtime_error("Unknown label: " + label);
    }
    return tileCountsAt(ruleTableOf(rules), depth)[static_cast<std::size_t>(root)];
}

std::array<std::size_t, kSupertileCount> tileCountsAt(const RuleTable& table, int32_t depth) {
    // Level by level for all nine labels at once: a supertile's count is its children's, so
    // the rules are read depth times instead of once per supertile of the patch.
    std::array<std::size_t, kSupertileCount> counts;
    // Depth 0 is the leaves; a depth below 1 returns these counts unchanged.
    for (std::size_t id = 0; id < counts.size(); ++id) {
        counts[id] = id == 0 ? 2 : 1;  // a Gamma leaf is two tiles
    }
    // For example, a supertile whose children are Gamma and Delta, with every other slot empty,
    // counts 2 + 1 = 3 tiles at depth 1.
    for (int32_t level = 1; level <= depth; ++level) {
        std::array<std::size_t, kSupertileCount> next{};
        for (std::size_t id = 0; id < counts.size(); ++id) {
            for (const int8_t child : table.children[id]) {
                next[id] += child < 0 ? 0 : counts[static_cast<std::size_t>(child)];
            }
        }
        counts = next;
    }
    return counts;
}

}  // namespace quorvel

/*
 * Exact lattice arithmetic behind the tiling's placements. A point is turned by multiplying by z
 * one step at a time, using z^4 = z^2 - 1, and placements are composed and inverted from that. A
 * table of the 24 linear parts, with their integer matrices, inverses and pairwise products, is
 * built once on first use; PlacementFrame reads it to express many placements relative to one
 * reference. The base tile's exact vertices are found by summing unit vectors along its edge
 * directions.
 */
#include "geometry/Lattice.h"

namespace quorvel {

namespace {

// z (c0 + c1 z + c2 z^2 + c3 z^3) = -c3 + c0 z + (c1 + c3) z^2 + c2 z^3, since z^4 = z^2 - 1.
LatticePoint turnedOnce(const LatticePoint& p) {
    return {-p.c3, p.c0, p.c1 + p.c3, p.c2};
}

int modulo12(int k) {
    // The % operator keeps the sign of k, so -1 % 12 is -1; adding 12 and reducing again gives 11.
    return ((k % 12) + 12) % 12;
}

}  // namespace

LatticePoint unitVector(int k) {
    return turned(LatticePoint{1, 0, 0, 0}, k);
}

LatticePoint turned(LatticePoint p, int k) {
    // At most 11 single steps. For example, k = -1 becomes 11 steps, and k = 3 takes 1 through z
    // and z^2 to {0, 0, 0, 1}.
    for (int step = modulo12(k); step > 0; --step) {
        p = turnedOnce(p);
    }
    return p;
}

Vec2 approximate(const LatticePoint& p) {
    const double halfRoot3 = 0.8660254037844386;
    // z is (halfRoot3, 0.5), z^2 is (0.5, halfRoot3) and z^3 is (0, 1); each coordinate scales its
    // column and the columns are summed.
    return {p.c0 + p.c1 * halfRoot3 + p.c2 * 0.5, p.c1 * 0.5 + p.c2 * halfRoot3 + p.c3};
}

Placement composePlacements(const Placement& p, const Placement& q) {
    Placement r;
    r.shift = applyPlacement(p, q.shift);
    // When p mirrors, q's turn counts the other way. For example, p.turn 2 mirrored with q.turn 3
    // gives modulo12(2 - 3) = 11.
    r.turn = static_cast<uint8_t>(modulo12(p.turn + (p.mirror ? -q.turn : q.turn)));
    r.mirror = p.mirror != q.mirror;
    return r;
}

Placement inversePlacement(const Placement& p) {
    // (z^t M^m)^-1 = M^m z^-t, and M z^-t = z^t M.
    Placement inverse;
    inverse.mirror = p.mirror;
    // A mirrored linear part is its own inverse, since z^t M z^t M = z^t z^-t M M, so only an
    // unmirrored turn is negated.
    inverse.turn = static_cast<uint8_t>(p.mirror ? p.turn : modulo12(-p.turn));
    // The shift must satisfy inverse(p(0)) = 0, so it is minus the inverse's linear part applied
    // to p.shift.
    inverse.shift = LatticePoint{} - applyLinear(inverse, p.shift);
    return inverse;
}

namespace {

Placement linearPart(int orientation) {
    Placement p;
    p.turn = static_cast<uint8_t>(orientation % 12);
    // Orientations 12..23 are mirrored; for example, 14 is turn 2 with a mirror.
    p.mirror = orientation >= 12;
    return p;
}

// Per linear part: its matrix on the coordinates (column j the image of basis vector j), its
// inverse's orientation and its products with each of the 24.
struct LinearParts {
    std::array<std::array<int32_t, 16>, 24> matrix{};
    std::array<int, 24> inverse{};
    std::array<std::array<Placement, 24>, 24> product{};
};

const LinearParts& linearParts() {
    static const LinearParts parts = [] {
        LinearParts made;
        const std::array<LatticePoint, 4> basis = {
            LatticePoint{1, 0, 0, 0}, LatticePoint{0, 1, 0, 0}, LatticePoint{0, 0, 1, 0},
            LatticePoint{0, 0, 0, 1}};
        for (std::size_t o = 0; o < 24; ++o) {
            for (std::size_t column = 0; column < 4; ++column) {
                const LatticePoint image =
                    applyLinear(linearPart(static_cast<int>(o)), basis[column]);
                const std::array<int32_t, 4> rows = {image.c0, image.c1, image.c2, image.c3};
                for (std::size_t row = 0; row < 4; ++row) {
                    // Row-major, with column j the image of basis vector j, so the matrix times
                    // the coordinates reproduces applyLinear.
                    made.matrix[o][row * 4 + column] = rows[row];
                }
            }
            made.inverse[o] = orientationOf(inversePlacement(linearPart(static_cast<int>(o))));
            for (std::size_t q = 0; q < 24; ++q) {
                made.product[o][q] = composePlacements(linearPart(static_cast<int>(o)),
                                                       linearPart(static_cast<int>(q)));
            }
        }
        return made;
    }();
    return parts;
}

}  // namespace

PlacementFrame::PlacementFrame(const Placement& reference) : origin_(reference.shift) {
    const LinearParts& parts = linearParts();
    const auto undo =
        static_cast<std::size_t>(parts.inverse[static_cast<std::size_t>(orientationOf(reference))]);
    // relative(p) has shift L^-1(p.shift - r.shift), which equals
    // composePlacements(inversePlacement(r), p).shift. So only the inverse's matrix and its row of
    // products are kept.
    undo_ = parts.matrix[undo];
    product_ = &parts.product[undo];
}

const std::array<LatticePoint, 14>& exactBasePolygon() {
    static const std::array<LatticePoint, 14> polygon = [] {
        constexpr std::array<int, 14> kEdgeDegrees = {0,   300, 30,  90,  0,   60,  150,
                                                      210, 120, 180, 180, 240, 330, 270};
        std::array<LatticePoint, 14> points;
        LatticePoint at;
        for (std::size_t j = 0; j < points.size(); ++j) {
            // Vertex j is the sum of the first j edge vectors, so vertex 0 sits at the origin.
            points[j] = at;
            at = at + unitVector(kEdgeDegrees[j] / 30);
        }
        return points;
    }();
    return polygon;
}

}  // namespace quorvel

/*
 * Checks the affine helpers, the 14-sided base polygon, the eight child transforms and the lattice
 * placements, mostly with exact floating-point equality. An Affine {a, b, c, d, e, f} maps (x, y)
 * to ((a x + b y) + c, (d x + e y) + f), and that grouping is pinned down here. The placement
 * tests cover all 24 orientations, which are 12 turns with or without a mirror.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "geometry/Affine.h"
#include "geometry/BaseTile.h"
#include "geometry/Lattice.h"

namespace quorvel {
namespace {

TEST(Affine, OperationsAreExactWhereTheyShouldBe) {
    EXPECT_EQ(apply(identity(), Vec2{0.1, -0.3}), (Vec2{0.1, -0.3}));
    EXPECT_EQ(apply(translation({2.5, -1.0}), Vec2{1.0, 1.0}), (Vec2{3.5, 0.0}));
    // Rotation stores cos in a, -sin in b and sin in d. At 90 degrees, b and d are exactly -1 and
    // 1, while a is whatever std::cos(kPi / 2) returns.
    const Affine quarter = rotation(degreesToRadians(90));
    EXPECT_EQ(quarter.a, std::cos(kPi / 2));
    EXPECT_EQ(quarter.b, -1.0);
    EXPECT_EQ(quarter.d, 1.0);
    const Affine p = {1, 2, 3, 4, 5, 6};
    const Affine q = {-1, 0.5, 2, 3, -2, 1};
    // P x Q sends a point through Q first.
    const Vec2 point = {0.75, -1.25};
    // compose(p, q) applied to a point must equal applying q first and then p.
    EXPECT_EQ(apply(compose(p, q), point), apply(p, apply(q, point)));
    EXPECT_EQ(compose(p, identity()), p);
    EXPECT_EQ(compose(identity(), p), p);
}

TEST(Affine, SumsAreGroupedAsWritten) {
    // (1 + 1e-16) - 1 is 0 in doubles, while 1 + (1e-16 - 1) is not: only the first grouping
    // is the one a placement uses.
    const Affine t = {1.0, 1e-16, -1.0, 1e-16, 1.0, -1.0};
    const Vec2 image = apply(t, {1.0, 1.0});
    EXPECT_EQ(image.x, 0.0);
    EXPECT_EQ(image.y, 0.0);
    // Worked check: c = p.a * q.c + p.b * q.f + p.c = (1 * 1 + 1 * 1e-16) + -1, which is 0 with
    // this grouping.
    const Affine c = compose({1.0, 1.0, -1.0, 0, 1, 0}, {1, 0, 1.0, 0, 1, 1e-16});
    EXPECT_EQ(c.c, 0.0);
}

TEST(Affine, DegreesConvertWithTheMultiplicationFirst) {
    // The multiplication comes first, so (60 * pi) / 180 is what is expected. At 180 degrees the
    // result is exactly kPi.
    EXPECT_EQ(degreesToRadians(60), (60.0 * kPi) / 180.0);
    EXPECT_EQ(degreesToRadians(-120), (-120.0 * kPi) / 180.0);
    EXPECT_EQ(degreesToRadians(180), kPi);
}

TEST(BasePolygon, IsAClosedCounterClockwisePathOfUnitSteps) {
    const Polygon base = basePolygon();
    ASSERT_EQ(base.size(), 14u);
    // This is the direction, in degrees, of the edge from vertex j to vertex j+1.
    const int directions[14] = {0, 300, 30, 90, 0, 60, 150, 210, 120, 180, 180, 240, 330, 270};
    double twiceArea = 0.0;
    for (std::size_t j = 0; j < base.size(); ++j) {
        const Vec2 from = base[j];
        const Vec2 to = base[(j + 1) % base.size()];
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-15) << "edge " << j;
        const double theta = degreesToRadians(directions[j]);
        EXPECT_NEAR(dx, std::cos(theta), 1e-15) << "edge " << j;
        EXPECT_NEAR(dy, std::sin(theta), 1e-15) << "edge " << j;
        // The shoelace sum is positive for a counterclockwise path. It must give an area of 3 + 3
        // sqrt 3, about 8.196.
        twiceArea += from.x * to.y - to.x * from.y;
    }
    EXPECT_GT(twiceArea, 0.0);
    EXPECT_NEAR(twiceArea / 2.0, 3.0 + 3.0 * std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(twiceArea / 2.0, 8.196152422706634, 1e-14);
}

// base[3].x and base[9].y both print as roughly 2.3660254 but differ in the last bit, and these
// checks keep them distinct. keyPoints picks vertices 3, 5, 7 and 11.
TEST(BasePolygon, KeepsTheLastBitOfValuesThatLookEqual) {
    const Polygon base = basePolygon();
    EXPECT_EQ(base[3].x, 2.366025403784439);
    EXPECT_EQ(base[9].y, 2.3660254037844393);
    EXPECT_NE(base[3].x, base[9].y);
    EXPECT_NE(base[3].y, base[11].x);
    EXPECT_NE(base[2].y, base[12].x);
    const std::array<Vec2, 4> keys = keyPoints(base);
    EXPECT_EQ(keys[0], base[3]);
    EXPECT_EQ(keys[1], base[5]);
    EXPECT_EQ(keys[2], base[7]);
    EXPECT_EQ(keys[3], base[11]);
}

// Tiny entries such as 1.2246e-16 are part of the expected bits, so a reordered computation that
// changes them fails ChildTransforms.MatchTheTableBitForBit.
const Affine kExpectedChildTransforms[8] = {
    {-1, 0, 0, 0, 1, 0},
    {-0.5000000000000001, 0.8660254037844386, 1.5000000000000004, 0.8660254037844386,
     0.5000000000000001, -0.8660254037844379},
    {-0.5000000000000001, 0.8660254037844386, 3.2320508075688776, 0.8660254037844386,
     0.5000000000000001, 0.8660254037844395},
    {0.4999999999999998, 0.8660254037844387, 3.2320508075688785, 0.8660254037844387,
     -0.4999999999999998, -0.8660254037844377},
    {1, 1.2246467991473532e-16, 1.732050807568879, 1.2246467991473532e-16, -1, -1.7320508075688765},
    {1, 1.2246467991473532e-16, 2.3660254037844406, 1.2246467991473532e-16, -1, -4.098076211353315},
    {0.5000000000000004, -0.8660254037844384, 0.8660254037844393, -0.8660254037844384,
     -0.5000000000000004, -3.2320508075688776},
    {0.4999999999999998, 0.8660254037844387, -3.2320508075688776, 0.8660254037844387,
     -0.4999999999999998, -2.598076211353318},
};

TEST(ChildTransforms, MatchTheTableBitForBit) {
    const std::vector<Affine> transforms = childTransforms(keyPoints(basePolygon()));
    ASSERT_EQ(transforms.size(), 8u);
    for (std::size_t slot = 0; slot < 8; ++slot) {
        const Affine& got = transforms[slot];
        const Affine& want = kExpectedChildTransforms[slot];
        EXPECT_EQ(got.a, want.a) << "slot " << slot;
        EXPECT_EQ(got.b, want.b) << "slot " << slot;
        EXPECT_EQ(got.c, want.c) << "slot " << slot;
        EXPECT_EQ(got.d, want.d) << "slot " << slot;
        EXPECT_EQ(got.e, want.e) << "slot " << slot;
        EXPECT_EQ(got.f, want.f) << "slot " << slot;
    }
}

// Every transform has determinant -1, so each is a mirror, and transform 0 applied twice is
// exactly the identity. For each row, transform row+1 must send key point to[row] onto the place
// where transform row sends key point from[row].
TEST(ChildTransforms, AreMirrorsThatChainTheKeyPoints) {
    const Polygon base = basePolygon();
    const std::array<Vec2, 4> keys = keyPoints(base);
    const std::vector<Affine> transforms = childTransforms(keys);
    EXPECT_EQ(compose(transforms[0], transforms[0]), identity());
    for (const Affine& t : transforms) {
        EXPECT_NEAR(t.a * t.e - t.b * t.d, -1.0, 1e-15);
    }
    const int from[7] = {3, 2, 3, 3, 2, 3, 3};
    const int to[7] = {1, 0, 1, 1, 0, 1, 3};
    for (int row = 0; row < 7; ++row) {
        const Vec2 landed = apply(transforms[row + 1], keys[to[row]]);
        const Vec2 anchor = apply(transforms[row], keys[from[row]]);
        EXPECT_NEAR(landed.x, anchor.x, 1e-15) << "row " << row + 1;
        EXPECT_NEAR(landed.y, anchor.y, 1e-15) << "row " << row + 1;
    }
}

TEST(ChildTransforms, SomeTwoSlotPathsCoincide) {
    const std::vector<Affine> transforms = childTransforms(keyPoints(basePolygon()));
    const Affine twice = compose(transforms[1], transforms[1]);
    // Transform 1 applied twice is the identity within 1e-14, but not bit for bit.
    for (const double delta : {twice.a - 1, twice.b, twice.c, twice.d, twice.e - 1, twice.f}) {
        EXPECT_NEAR(delta, 0.0, 1e-14);
    }
    // Two-slot paths compared after rounding their entries to a grid far coarser than the noise.
    std::vector<std::array<long long, 6>> placements;
    for (const Affine& outer : transforms) {
        for (const Affine& inner : transforms) {
            const Affine t = compose(outer, inner);
            // Rounding each entry times 1e9 absorbs the rounding noise, so equal placements
            // compare equal.
            placements.push_back({std::llround(t.a * 1e9), std::llround(t.b * 1e9),
                                  std::llround(t.c * 1e9), std::llround(t.d * 1e9),
                                  std::llround(t.e * 1e9), std::llround(t.f * 1e9)});
        }
    }
    int coincidentPairs = 0;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        for (std::size_t j = i + 1; j < placements.size(); ++j) {
            coincidentPairs += placements[i] == placements[j] ? 1 : 0;
        }
    }
    // Among the 64 two-step compositions, exactly 12 pairs coincide.
    EXPECT_EQ(coincidentPairs, 12);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Undoing a placement, for every linear part, from either side.
TEST(Placements, InverseUndoesEveryOrientation) {
    // Orientations 0 to 11 are the turns, and 12 to 23 are the same turns mirrored.
    for (int orientation = 0; orientation < 24; ++orientation) {
        Placement p;
        p.turn = static_cast<uint8_t>(orientation % 12);
        p.mirror = orientation >= 12;
        p.shift = {2, -3, 1, 4};
        const Placement inverse = inversePlacement(p);
        EXPECT_TRUE(composePlacements(inverse, p) == Placement{}) << orientation;
        EXPECT_TRUE(composePlacements(p, inverse) == Placement{}) << orientation;
        const LatticePoint q{1, 5, -2, 7};
        EXPECT_TRUE(applyPlacement(inverse, applyPlacement(p, q)) == q) << orientation;
    }
}

// A frame's relative placements are composePlacements(inversePlacement(r), p) exactly, for
// every pair of linear parts and shifts of both signs.
TEST(Placements, FrameGivesTheComposedRelativePlacement) {
    const std::vector<LatticePoint> shifts = {{0, 0, 0, 0}, {2, -3, 1, 4}, {-7, 5, 0, -2}};
    for (int from = 0; from < 24; ++from) {
        for (const LatticePoint& fromShift : shifts) {
            Placement r;
            r.turn = static_cast<uint8_t>(from % 12);
            r.mirror = from >= 12;
            r.shift = fromShift;
            const PlacementFrame frame(r);
            for (int to = 0; to < 24; ++to) {
                for (const LatticePoint& toShift : shifts) {
                    Placement p;
                    p.turn = static_cast<uint8_t>(to % 12);
                    p.mirror = to >= 12;
                    // Adding {1,1,-1,3} gives the target placement a shift different from every
                    // source shift.
                    p.shift = toShift + LatticePoint{1, 1, -1, 3};
                    EXPECT_TRUE(frame.relative(p) == composePlacements(inversePlacement(r), p))
                        << from << " " << to;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvel

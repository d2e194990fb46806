/*
 * Checks how viewport-relative coordinates map to the screen and how viewport slots are defined,
 * selected, read and released. Each test starts from VportInit with viewport 0, the whole screen,
 * as the current one. Conversions and new definitions are both relative to the current viewport,
 * so the order of VportDefine and VportSelect calls decides the expected numbers.
 */
#include "screen/viewport.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

struct ConvCase {
  std::int16_t x, y;
  std::int16_t col, row;
};

class ViewportTest : public ::testing::Test {
 protected:
  void SetUp() override { VportInit(); }
  static void ExpectConverts(const std::vector<ConvCase>& cases) {
    for (const auto& c : cases) {
      std::int16_t col = 0, row = 0;
      VportToScreen(c.x, c.y, col, row);
      EXPECT_EQ(col, c.col) << "(" << c.x << "," << c.y << ") in viewport " << VportCurrent();
      EXPECT_EQ(row, c.row) << "(" << c.x << "," << c.y << ") in viewport " << VportCurrent();
    }
  }
};

TEST_F(ViewportTest, WholeScreenAndAPlainOrigin) {
  ExpectConverts({{1, 1, 1, 1}, {80, 25, 80, 25}, {0, 0, 0, 0}});
  VportDefine(1, 6, 18, 20, 25);
  VportSelect(1);
  // Column 15 is 6 + 15 - 1 = 20 and row 8 is 18 + 8 - 1 = 25. Position 0 is not clipped and lands
  // just before the origin.
  ExpectConverts({{1, 1, 6, 18}, {15, 8, 20, 25}, {0, 0, 5, 17}});
}

TEST_F(ViewportTest, NegativeStepsRunTowardsSmallerCoordinates) {
  VportDefine(1, 10, 5, 1, 1);  // corners given right-to-left, bottom-to-top
  VportRecord v;
  VportGet(1, v);
  EXPECT_EQ(v.x0, 10);
  EXPECT_EQ(v.y0, 5);
  EXPECT_EQ(v.x1, 1);
  EXPECT_EQ(v.y1, 1);
  EXPECT_EQ(v.dx, -1);
  EXPECT_EQ(v.dy, -1);
  // With a step of -1 the expected column is |10 - x| + 1, so 3 gives 8; row 30 gives |5 - 30| + 1
  // = 26.
  VportSelect(1);
  // Past the origin the absolute value folds the axis back: 11 is column 2.
  ExpectConverts({{1, 1, 10, 5}, {3, 2, 8, 4}, {10, 5, 1, 1}, {11, 1, 2, 5}, {1, 30, 10, 26}});
  EXPECT_TRUE(VportInside(10, 5));
  EXPECT_FALSE(VportInside(1, 30));
  // Nested in a reversed viewport the steps multiply.
  VportDefine(2, 2, 2, 4, 4);
  VportGet(2, v);
  EXPECT_EQ(v.x0, 9);
  EXPECT_EQ(v.y0, 4);
  EXPECT_EQ(v.dx, -1);
  EXPECT_EQ(v.dy, -1);
  // Viewport 1 is still current: column 4 is screen column 7 and column 2 is 9, so the corners run
  // left to right again.
  VportDefine(3, 4, 4, 2, 2);  // reversed inside reversed: forwards again
  VportGet(3, v);
  EXPECT_EQ(v.x0, 7);
  EXPECT_EQ(v.dx, 1);
  EXPECT_EQ(v.dy, 1);
  VportSelect(3);
  ExpectConverts({{1, 1, 7, 2}, {3, 3, 9, 4}});
}

TEST_F(ViewportTest, OffScreenDefinitionStaysInactive) {
  VportDefine(3, 70, 1, 90, 5);
  VportRecord v;
  // A marker value, to show whether VportGet writes to its argument.
  v.x0 = 99;
  VportGet(3, v);
  EXPECT_EQ(v.x0, 99);  // inactive: the out value is untouched
  VportSelect(3);
  EXPECT_EQ(VportCurrent(), 0);
  VportDefine(4, 1, 1, 1, 5);  // x1 = x2: nothing
  VportSelect(4);
  EXPECT_EQ(VportCurrent(), 0);
}

TEST_F(ViewportTest, CurrentViewportCanBeNeitherRedefinedNorReleased) {
  VportDefine(1, 2, 2, 10, 10);
  VportSelect(1);
  VportDefine(1, 5, 5, 20, 20);
  VportRecord v;
  VportGet(1, v);
  EXPECT_EQ(v.x0, 2);
  VportRelease(1);
  EXPECT_EQ(VportCurrent(), 1);
  VportGet(1, v);
  EXPECT_EQ(v.active, 1);
  // Once viewport 0 is current the release takes effect, and selecting 1 afterwards changes
  // nothing.
  VportSelect(0);
  VportRelease(1);
  VportSelect(1);
  EXPECT_EQ(VportCurrent(), 0);
  VportRelease(0);  // viewport 0 is never released
  VportGet(0, v);
  EXPECT_EQ(v.active, 1);
}

TEST_F(ViewportTest, FindFreeUntilAllAreActive) {
  for (std::int16_t n = 1; n <= 10; ++n) {
    EXPECT_EQ(VportFindFree(), n);
    VportDefine(n, 1, 1, 5, 5);
  }
  EXPECT_EQ(VportFindFree(), -1);
  VportSelect(11);
  VportSelect(-1);
  EXPECT_EQ(VportCurrent(), 0);
  VportInit();
  EXPECT_EQ(VportFindFree(), 1);
}

}  // namespace
}  // namespace qz

/*
 * Two 60-byte boxes compete for an emulated 100-byte heap, each counting against it from Allocate
 * until Reset.
 */
#include "platform/host/sys/heap.h"

#include <gtest/gtest.h>

#include <array>

namespace qz::platform {
namespace {

TEST(HeapTest, EmulatedLimitIsCountedPerBlock) {
  HeapReset(100);
  EXPECT_EQ(HeapMaxAvail(), 100);
  HeapBox<std::array<char, 60>> a, b;
  EXPECT_TRUE(a.Allocate());
  EXPECT_EQ(HeapMaxAvail(), 40);
  EXPECT_FALSE(b.Allocate());
  a.Reset();
  EXPECT_TRUE(b.Allocate());
  b.Reset();
  // The limit outlives the boxes, so it is lifted for later tests.
  HeapReset(-1);
  EXPECT_EQ(HeapMaxAvail(), kUnlimitedHeap);
}

}  // namespace
}  // namespace qz::platform

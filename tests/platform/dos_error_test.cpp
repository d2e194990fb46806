/*
 * Holds DosErrorFromErrno to a table, since the code depends on the errno and the operation
 * together: ENOENT is 2 for an open but 3 for a create, and EIO is 100 for a read but 160 for a
 * device.
 */
#include "platform/host/codes/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qz::platform {
namespace {

TEST(DosErrors, OneTableFromErrno) {
  struct Case { int err; IoOp op; IoCode code; };
  const Case cases[] = {
      {ENOENT, IoOp::kOpen, 2}, {ENOENT, IoOp::kCreate, 3}, {ENOTDIR, IoOp::kOpen, 3}, {ENAMETOOLONG, IoOp::kOpen, 3},
      {ELOOP, IoOp::kOpen, 3}, {EMFILE, IoOp::kOpen, 4}, {EACCES, IoOp::kOpen, 5},
      {EISDIR, IoOp::kOpen, 5}, {EEXIST, IoOp::kMakeDir, 5}, {EBADF, IoOp::kRead, 6},
      {EIO, IoOp::kRead, 100}, {ENOSPC, IoOp::kWrite, 101}, {EDQUOT, IoOp::kWrite, 101},
      {EROFS, IoOp::kWrite, 150}, {ENXIO, IoOp::kDevice, 152}, {EPIPE, IoOp::kDevice, 160},
      {EIO, IoOp::kDevice, 160},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.code) << "errno " << c.err;
}

}  // namespace
}  // namespace qz::platform

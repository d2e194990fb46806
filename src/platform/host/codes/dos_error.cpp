#include "platform/host/codes/dos_error.h"

#include <cerrno>

namespace qz::platform {

IoCode DosErrorFromErrno(int err, IoOp op) {
  switch (err) {
    case 0: return kOk;
    // Creating a file or a directory fails on a missing name only when its
    // directory is missing.
    case ENOENT: return op == IoOp::kMakeDir || op == IoOp::kCreate ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kWriteError;  // also past the file-size limit
    case EROFS: return kWriteProtected;
    case ENXIO:
    case ENODEV: return kDriveNotReady;
    case EIO:
      if (op == IoOp::kRead) return kReadError;
      return op == IoOp::kDevice ? kDeviceWriteFault : kWriteError;
    default: break;
  }
  switch (op) {
    case IoOp::kRead: return kReadError;
    case IoOp::kWrite:
    case IoOp::kClose: return kWriteError;
    case IoOp::kDevice: return kDeviceWriteFault;
    case IoOp::kOpen:
    case IoOp::kCreate:
    case IoOp::kMakeDir: return kAccessDenied;
  }
  return kAccessDenied;
}

}  // namespace qz::platform

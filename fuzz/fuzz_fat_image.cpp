// Raw FAT images: any bytes as the medium of a drive. Every directory is
// listed and every file read to its end; damage may fail an operation,
// never crash, hang or read outside the image.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/dos/dir_search.h"
#include "platform/host/volume/medium.h"

namespace {

namespace pf = qz::platform;

// Lists `dir` and reads its files, then its subdirectories (a few levels:
// a directory that contains itself is refused, and the DOS path limit
// ends any other walk).
void Walk(pf::Volume& medium, const std::string& dir, int depth) {
  const std::vector<pf::VolumeEntry>* listed = nullptr;
  if (medium.List(dir, listed) != pf::kOk) return;
  const std::vector<pf::VolumeEntry> entries = *listed;
  for (const pf::VolumeEntry& e : entries) {
    const std::string path = dir.empty() ? e.name : dir + "\\" + e.name;
    if ((e.attr & pf::kAttrDirectory) != 0) {
      if (depth < 8) Walk(medium, path, depth + 1);
      continue;
    }
    std::unique_ptr<pf::VolumeFile> file;
    std::int64_t size = 0;
    pf::FileId id;
    if (medium.Open(path, pf::OpenMode::kRead, file, size, id) != pf::kOk) continue;
    char buf[4096];
    std::int64_t total = 0;
    for (std::size_t got = 1; got > 0;) {
      if (file->Read(buf, sizeof buf, got) != pf::kOk) break;
      total += static_cast<std::int64_t>(got);
    }
    if (total > size) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  pf::Fd image(fd);
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w <= 0) return 0;
    done += static_cast<std::size_t>(w);
  }
  std::string why;
  if (auto medium = pf::OpenFatImage(image, static_cast<std::int64_t>(size), "fuzz.img", 'A', why)) Walk(*medium, "", 0);
  return 0;
}

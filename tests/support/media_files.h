// Media files made by Debian's own tools, for the tests that read files
// from a drive that is a FAT image or an archive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qz::test {

// The tools MakeMedium needs, for MissingTool.
const std::vector<std::string>& MediumTools();

enum class MediumKind { kFatImage, kZip };

// Host file `path`: a 1.44 MB FAT12 floppy image (mkfs.fat, mcopy) or a ZIP
// archive whose entries are stored (bsdtar), holding `files` (DOS path with
// "/" between the names → bytes; a directory on the way is made). False
// when a tool failed.
bool MakeMedium(MediumKind kind, const std::string& path, const std::map<std::string, std::string>& files);

// Where `bytes` lie in host file `path` (unpacked, as a FAT image and a
// stored ZIP entry keep them), or -1: the oracle of where a file's data are.
std::int64_t OffsetIn(const std::string& path, const std::string& bytes);

// Picks the positioned reads that cover byte `offset` of a file, for a
// FailCall<&SysIo::pread>: the read of a medium that meets that byte.
std::function<bool(int, void*, std::size_t, off_t)> ReadCovering(std::int64_t offset);

// Reads DOS file `dosPath` of the host context to its end or its first
// failure: the code (of the opening, a read or the closing) and the bytes
// read before it.
int ReadDosFile(const std::string& dosPath, std::string& bytes);

}  // namespace qz::test

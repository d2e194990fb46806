/*
 * Builds disk images and archives with command-line tools and reads files back, both as raw host
 * bytes and through the DOS file layer. A test can make a medium, find where a file's data lie in
 * it with OffsetIn, and pass that offset to ReadCovering to pick the reads that meet it.
 */
#include "media_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/host/dos/files.h"
#include "test_support.h"

namespace qz::test {

const std::vector<std::string>& MediumTools() {
  static const std::vector<std::string> tools = {"mkfs.fat", "mcopy", "bsdtar"};
  return tools;
}

// The path has to be absolute, because the commands use it after changing into the tree.
bool MakeMedium(MediumKind kind, const std::string& path, const std::map<std::string, std::string>& files) {
  const std::string tree = path + ".files";
  std::filesystem::create_directories(tree);
  std::set<std::string> tops;
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path file = tree + "/" + name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, before a tool reads the file.
    std::ofstream(file, std::ios::binary) << bytes;
    // Two files in directory A add A once, and the tools then copy it whole.
    tops.insert(name.substr(0, name.find('/')));
  }
  std::string names;
  for (const std::string& top : tops) names += " " + ShellQuote(top);
  std::string command;
  if (kind == MediumKind::kFatImage) {
    command = "mkfs.fat -C " + ShellQuote(path) + " 1440 >/dev/null && cd " + ShellQuote(tree) +
              " && MTOOLS_SKIP_CHECK=1 mcopy -s -i " + ShellQuote(path) + names + " ::/";
  } else {
    command = "cd " + ShellQuote(tree) + " && bsdtar --format zip --options zip:compression=store -cf " +
              ShellQuote(path) + names;
  }
  const bool made = std::system(command.c_str()) == 0;
  std::filesystem::remove_all(tree);
  return made;
}

std::int64_t OffsetIn(const std::string& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  // Finds the first match only, so the bytes sought should occur once.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = all.find(bytes);
  return at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
}

std::function<bool(int, void*, std::size_t, off_t)> ReadCovering(std::int64_t offset) {
  // The end is exclusive: 512 bytes at 1024 cover 1535 but not 1536.
  return [offset](int, void*, std::size_t n, off_t at) { return at <= offset && offset < at + static_cast<off_t>(n); };
}

int ReadDosFile(const std::string& dosPath, std::string& bytes) {
  bytes.clear();
  platform::File f;
  if (const platform::IoCode code = f.Open(dosPath, platform::OpenMode::kRead); code != platform::kOk) return code;
  char buf[1000];
  // Starts at 1 only to enter the loop; a successful read of 0 bytes ends it.
  for (std::size_t got = 1; got > 0;) {
    if (const platform::IoCode code = f.Read(buf, sizeof buf, got); code != platform::kOk) return code;
    bytes.append(buf, got);
  }
  return f.Close();
}

}  // namespace qz::test

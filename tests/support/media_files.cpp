#include "media_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_support.h"

namespace qz::test {

const std::vector<std::string>& MediumTools() {
  static const std::vector<std::string> tools = {"mkfs.fat", "mcopy", "bsdtar"};
  return tools;
}

bool MakeMedium(MediumKind kind, const std::string& path, const std::map<std::string, std::string>& files) {
  const std::string tree = path + ".files";
  std::filesystem::create_directories(tree);
  std::string names;
  for (const auto& [name, bytes] : files) {
    std::ofstream(tree + "/" + name, std::ios::binary) << bytes;
    names += " " + ShellQuote(name);
  }
  std::string command;
  if (kind == MediumKind::kFatImage) {
    command = "mkfs.fat -C " + ShellQuote(path) + " 1440 >/dev/null && cd " + ShellQuote(tree) +
              " && MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(path) + names + " ::/";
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
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = all.find(bytes);
  return at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
}

std::function<bool(int, void*, std::size_t, off_t)> ReadCovering(std::int64_t offset) {
  return [offset](int, void*, std::size_t n, off_t at) { return at <= offset && offset < at + static_cast<off_t>(n); };
}

}  // namespace qz::test

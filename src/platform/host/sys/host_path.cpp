/*
 * Joins and splits host paths purely as text, without asking the file system, so "." and ".."
 * count as ordinary names.
 */
#include "platform/host/sys/host_path.h"

namespace qz::platform {
namespace {

// `path` without the slashes at its end, the root kept as "/".
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string JoinHostPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

HostParent SplitHostPath(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  if (path == "/") return {"/", ""};
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // Doubled slashes go too: "a//b" gives "a" and "b". For "/a" nothing is left before the slash,
  // which means the root.
  const std::string_view dir = WithoutTrailingSlashes(path.substr(0, slash));
  return {dir.empty() ? "/" : std::string(dir), std::string(path.substr(slash + 1))};
}

}  // namespace qz::platform

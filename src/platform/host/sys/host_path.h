// Host paths ("/"-separated) put together and taken apart, with one set of
// rules for the root, a trailing slash and a name without a directory.
#pragma once

#include <string>
#include <string_view>

namespace qz::platform {

// `name` inside host directory `dir`: one "/" between them, none added
// where `dir` ends in one already (the root "/"); "" stands for the root.
std::string JoinHostPath(std::string_view dir, std::string_view name);

// A host path as the directory that holds it and its last name. Trailing
// slashes are not part of the name ("/a/b/" is b in /a); the root holds
// itself with no name ("/" gives "/" and ""); a name without a slash lies
// in no named directory ("a" gives "" and "a"); "" gives "" and "".
struct HostParent {
  std::string dir;
  std::string name;
};
HostParent SplitHostPath(std::string_view path);

}  // namespace qz::platform

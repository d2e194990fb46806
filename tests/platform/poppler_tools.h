// The poppler command-line tools, through which the tests read PDFs back as
// a person's viewer would.
#pragma once

#include <cstdio>
#include <string>

namespace qz::test {

// Runs a shell command line and returns its standard output ("" when it
// could not be started); its standard error is dropped.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// One field of pdfinfo's report ("Pages", "Page size"), "" when missing.
inline std::string PdfInfo(const std::string& path, const std::string& field) {
  const std::string info = Shell("pdfinfo '" + path + "'");
  const auto at = info.find(field + ":");
  if (at == std::string::npos) return "";
  const auto begin = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(begin, info.find('\n', begin) - begin);
}

}  // namespace qz::test

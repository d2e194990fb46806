#include "gnu_screen_session.h"

#include <sys/stat.h>

#include <algorithm>

namespace qz::test {
namespace {

const char* const kScreen = "/usr/bin/screen";
const char* const kSession = "qz";
// A detached session's window.
constexpr int kRows = 24;

}  // namespace

GnuScreenSession::GnuScreenSession(const std::vector<std::string>& argv, const Env& env, const std::string& cwd,
                                   const std::string& screenrc)
    : env_(env) {
  // screen wants its socket folder private.
  dir_.MakeDir("sockets");
  ::chmod((dir_ / "sockets").c_str(), 0700);
  dir_.Write("screenrc", screenrc);
  env_["SCREENDIR"] = dir_ / "sockets";
  env_.emplace("HOME", dir_.Path());
  // Detached, so the server leaves at once; its output goes nowhere.
  // -U: the window and its hardcopy in UTF-8.
  std::string command = "cd " + ShellQuote(cwd) + " && exec " + kScreen + " -U -c " + ShellQuote(dir_ / "screenrc") +
                        " -dmS " + kSession;
  for (const auto& a : argv) command += " " + ShellQuote(a);
  RunProgram("/bin/sh", {"-c", command + " </dev/null >/dev/null 2>&1"}, env_, dir_.Path(), {}, 20);
}

GnuScreenSession::~GnuScreenSession() { Screen({"-X", "quit"}); }

int GnuScreenSession::Screen(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-S", kSession};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(kScreen, all, env_, dir_.Path(), {}, 20).exitCode;
}

void GnuScreenSession::Stuff(const std::string& bytes) { Screen({"-X", "stuff", bytes}); }

std::vector<std::string> GnuScreenSession::Hardcopy() {
  // A new file each time; screen writes it in place, so it is read once
  // it holds every row of the window.
  const std::string name = "copy" + std::to_string(++copies_);
  std::string text;
  if (Screen({"-X", "hardcopy", dir_ / name}) != 0 ||
      !WaitUntil(
          [&] {
            text = dir_.Exists(name) ? dir_.Read(name) : "";
            return std::count(text.begin(), text.end(), '\n') >= kRows;
          },
          2000)) {
    return {};
  }
  std::vector<std::string> lines = Lines(text);
  for (auto& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
  }
  return lines;
}

std::string GnuScreenSession::AsHardcopy(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += static_cast<char>(cp & 0xFF);
    i += n;
  }
  return out;
}

bool GnuScreenSession::WaitFor(const std::string& text, int timeoutMs) {
  return WaitUntil(
      [&] {
        const auto lines = Hardcopy();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
      },
      timeoutMs);
}

}  // namespace qz::test

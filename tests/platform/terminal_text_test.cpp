// Bytes from outside the programs (names, file contents, settings) on
// their way to the terminal: shown as glyphs, never acting as controls.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/host/text/cp437.h"
#include "platform/host/frame/program.h"

namespace qz::platform {
namespace {

const std::string kEscGlyph = "\xE2\x86\x90";  // U+2190, ESC on the PC screen
const std::string kBelGlyph = "\xE2\x80\xA2";  // U+2022, BEL
const std::string kCrGlyph = "\xE2\x99\xAA";   // U+266A, CR
const std::string kDelGlyph = "\xE2\x8C\x82";  // U+2302, DEL

// Whether `text` holds a byte a terminal acts on (C0, DEL, raw C1) other
// than the line ends it may have.
bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return text.find("\xC2\x9B") != std::string::npos || text.find("\xC2\x9D") != std::string::npos;
}

TEST(TerminalText, CodePageControlBytesBecomeTheirGlyphs) {
  EXPECT_EQ(Cp437ToUtf8("\x1B]0;Titel\x07"), kEscGlyph + "]0;Titel" + kBelGlyph);
  EXPECT_EQ(Cp437ToUtf8("A\rB\x7F"), "A" + kCrGlyph + "B" + kDelGlyph);
  EXPECT_EQ(Cp437ToUtf8(std::string("\0", 1)), " ");
  EXPECT_EQ(Cp437ToUtf8("Ger\x84te"), "Ger\xC3\xA4te");
  for (int b = 0; b < 0x100; ++b) {
    std::string glyph;
    AppendUtf8(glyph, Cp437Glyph(static_cast<unsigned char>(b)));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(b))), glyph) << "byte " << b;
    EXPECT_FALSE(HasControl(glyph)) << "byte " << b;
  }
  // A DOS name still reaches the host as its own bytes.
  EXPECT_EQ(Cp437NameToHost("A\x1B" "B\x84.KLK"), "A\x1B" "B\xC3\xA4.KLK");
}

TEST(TerminalText, HostTextKeepsItsCharactersButNoControl) {
  struct Case {
    std::string host, shown;
  };
  const Case cases[] = {
      {"/home/anna/Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "/home/anna/Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
      {"\x1B[2J\x07", kEscGlyph + "[2J" + kBelGlyph},
      {"a\rb\x7F", "a" + kCrGlyph + "b" + kDelGlyph},
      {"\xC2\x9B" "31m", "\xEF\xBF\xBD" "31m"},  // C1 CSI in UTF-8
      {"\x9B" "31m", "\xC2\xA2" "31m"},          // a lone byte: its code page 437 glyph
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostTextToTerminal(c.host), c.shown);
    EXPECT_FALSE(HasControl(HostTextToTerminal(c.host)));
  }
}

// The run-time error report on standard error names the file with its
// control bytes as glyphs; its own line ends stay.
TEST(TerminalText, RunErrorReportShowsTheNameAsGlyphs) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    RunError(kReadError, "C:\\\x1B]0;X\x07.KLK");
  }
  ::close(fds[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kReadError);
  EXPECT_EQ(err, "\nLaufzeitfehler 100: Lesefehler in Datei C:\\" + kEscGlyph + "]0;X" + kBelGlyph + ".KLK\n");
}

}  // namespace
}  // namespace qz::platform

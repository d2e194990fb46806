#include "platform/host/drives.h"

#include <gtest/gtest.h>

#include "platform/host/ascii.h"
#include "platform/host/cp437.h"
#include "platform/host/dos_error.h"
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace qz::platform {
namespace {

std::array<std::string, 26> Roots(std::initializer_list<std::pair<char, std::string>> list) {
  std::array<std::string, 26> roots;
  for (const auto& [letter, root] : list) roots[static_cast<std::size_t>(letter - 'A')] = root;
  return roots;
}

TEST(DriveMapTest, CurrentDriveIsTheLongestRootPrefix) {
  const DriveMap map(Roots({{'C', "/"}, {'D', "/srv/daten"}, {'E', "/srv/daten/kalk"}}), "/srv/daten/kalk/Sub");
  EXPECT_EQ(map.CurrentDrive(), 'E');
  EXPECT_EQ(map.CurrentDir('E'), "\\SUB");
  EXPECT_EQ(map.CurrentDir('D'), "\\") << "other drives stand at their root";
  EXPECT_FALSE(map.CwdOnNoDrive());
}

// A host directory that no drive holds becomes the root of the lowest
// letter from C: on that nothing maps and no setting names; no mapped
// drive ever changes its folder. With no such letter the lowest mapped
// drive is current, at its root.
TEST(DriveMapTest, CurrentDirectoryOnNoDriveNeverMovesAMappedOne) {
  std::array<bool, 26> cdTaken{};
  cdTaken[2] = cdTaken[3] = true;
  std::array<std::string, 26> everyLetter;
  for (std::size_t i = 0; i < 26; ++i) everyLetter[i] = "/laufwerk/" + std::string(1, static_cast<char>('a' + i));
  std::array<std::string, 26> fromC = everyLetter;
  fromC[0] = fromC[1] = "";
  const struct {
    std::string what;
    std::array<std::string, 26> roots;
    std::array<bool, 26> taken;
    char current, placed;
  } cases[] = {
      {"a sibling of D:", Roots({{'D', "/srv/daten"}}), {}, 'C', 'C'},
      {"A: and C: elsewhere", Roots({{'A', "/media/diskette"}, {'C', "/srv/c"}}), {}, 'D', 'D'},
      {"C: and D: named but unusable", Roots({{'A', "/media/diskette"}}), cdTaken, 'E', 'E'},
      {"every letter mapped", everyLetter, {}, 'A', 0},
      {"every letter from C: mapped", fromC, {}, 'C', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DriveMap map(c.roots, "/home/anna", c.taken);
    EXPECT_TRUE(map.CwdOnNoDrive());
    EXPECT_EQ(map.CurrentDrive(), c.current);
    EXPECT_EQ(map.PlacedLetter(), c.placed);
    EXPECT_EQ(map.CurrentDir(c.current), "\\");
    for (std::size_t i = 0; i < 26; ++i) {
      const char letter = static_cast<char>('A' + i);
      EXPECT_EQ(map.Root(letter), letter == c.placed ? "/home/anna" : c.roots[i]) << letter;
    }
    EXPECT_EQ(map.FullPath("PRIVAT.KLK"), std::string(1, c.current) + ":\\PRIVAT.KLK");
  }
}

TEST(DriveMapTest, FullPathExpansion) {
  const DriveMap map(Roots({{'C', "/"}, {'D', "/d"}}), "/work/kalk");
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"bericht", "C:\\WORK\\KALK\\BERICHT"},
      {"..\\x.klk", "C:\\WORK\\X.KLK"},
      {"C:\\..", "C:\\"},
      {"C:\\..\\..\\a", "C:\\A"},
      {"\\daten\\.\\a.b", "C:\\DATEN\\A.B"},
      {"d:sub/datei", "D:\\SUB\\DATEI"},
      {"D:", "D:\\"},
      {"C:\\KALKULO\\", "C:\\KALKULO\\"},
      {"*.klk", "C:\\WORK\\KALK\\*.KLK"},
      {"q:\\x", "Q:\\X"},
      {"\x84rger", "C:\\WORK\\KALK\\\x84RGER"},  // umlauts are not upper-cased
      {"", "C:\\WORK\\KALK"},
      {"C:bericht", "C:\\WORK\\KALK\\BERICHT"},
      {"..\\..\\..\\x", "C:\\X"},
      {"a\\..\\..\\..\\", "C:\\"},
      {"C:\\A\\..\\..\\B\\", "C:\\B\\"},
      {"/daten//x/", "C:\\DATEN\\X\\"},
      {"d:..", "D:\\"},
      {"\\", "C:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(map.FullPath(c.in), c.out) << c.in;
  EXPECT_EQ(map.FullPathAsWritten("d:Sub\\..\\Neu/Datei.txt\\"), "D:\\Neu\\Datei.txt\\");
  EXPECT_EQ(map.FullPathAsWritten("neu"), "C:\\WORK\\KALK\\neu") << "the current directory as kept";
  EXPECT_EQ(map.FullPath(std::string(300, 'a')), "C:\\WORK\\KALK\\" + std::string(300, 'A')) << "never cut";
}

// A full path of up to 255 characters reaches its file; a longer one is not
// found, also when a file of its first 255 characters exists.
TEST(DriveMapTest, PathsPastTheDosLimitAreNotFoundNeverCut) {
  test::TempDir dir;
  const std::string fits = std::string(248, 'N') + ".KLK";  // "C:\" and 252: 255
  const std::string past = std::string(249, 'N') + ".KLK";  // 256
  const std::string cut = std::string(249, 'N') + ".KL";    // past, cut to 255
  for (const std::string& name : {fits, past, cut}) dir.Write(name, "x");
  const DriveMap map(Roots({{'C', dir.Path()}}), dir.Path());
  std::string host;
  ASSERT_EQ(map.FullPath(fits).size(), 255u);
  EXPECT_EQ(map.ToHost(map.FullPath(fits), false, host), kOk);
  EXPECT_EQ(host, dir / fits);
  ASSERT_EQ(map.FullPath(past).size(), 256u);
  host.clear();
  EXPECT_EQ(map.ToHost(map.FullPath(past), false, host), kPathNotFound);
  EXPECT_EQ(host, "");
  EXPECT_EQ(map.ToHost(map.FullPath(past), true, host), kPathNotFound) << "nor created";
  EXPECT_EQ(map.ToHost("C:\\" + std::string(252, 'D') + "\\", false, host), kFileNotFound)
      << "a closing backslash is not counted";
}

TEST(DriveMapTest, ResolvesCaseInsensitivelyPreferringTheExactName) {
  test::TempDir dir;
  dir.Write("Daten/Bericht.klk", "1");
  dir.Write("Daten/ZWEI.KLK", "2");
  dir.Write("Daten/zwei.klk", "3");
  dir.Write("Daten/M\xC3\xA4rz.klk", "4");  // "März" in UTF-8 on the host
  const DriveMap map(Roots({{'C', dir.Path()}}), dir.Path());
  std::string host;
  EXPECT_EQ(map.ToHost("C:\\DATEN\\BERICHT.KLK", false, host), kOk);
  EXPECT_EQ(host, dir / "Daten/Bericht.klk");
  EXPECT_EQ(map.ToHost("C:\\Daten\\zwei.klk", false, host), kOk);
  EXPECT_EQ(host, dir / "Daten/zwei.klk");
  EXPECT_EQ(map.ToHost("C:\\DATEN\\M\x84RZ.KLK", false, host), kOk) << "code page 437 names meet UTF-8 host names";
  EXPECT_EQ(host, dir / "Daten/M\xC3\xA4rz.klk");
  EXPECT_EQ(map.ToHost("C:\\DATEN\\Neu.Txt", false, host), kFileNotFound);
  EXPECT_EQ(map.ToHost("C:\\DATEN\\Neu.Txt", true, host), kOk);
  EXPECT_EQ(host, dir / "Daten/Neu.Txt") << "new names are created as written";
  EXPECT_EQ(map.ToHost("C:\\FEHLT\\X", true, host), kPathNotFound);
  EXPECT_EQ(map.ToHost("C:\\DATEN\\BERICHT.KLK\\X", true, host), kPathNotFound);
  EXPECT_EQ(map.ToHost("E:\\X", false, host), kInvalidDrive);
}

TEST(DeviceNames, AnyDirectoryAnyCase) {
  EXPECT_EQ(DeviceOf("LPT1"), DosDevice::kLpt1);
  EXPECT_EQ(DeviceOf("c:\\daten\\prn"), DosDevice::kLpt1);
  EXPECT_EQ(DeviceOf("lpt3.txt"), DosDevice::kLpt3);
  EXPECT_EQ(DeviceOf("NUL"), DosDevice::kNul);
  EXPECT_EQ(DeviceOf("Con"), DosDevice::kCon);
  EXPECT_EQ(DeviceOf("PRN:"), DosDevice::kLpt1) << "with the colon DOS allows";
  EXPECT_EQ(DeviceOf("c:\\lpt2:"), DosDevice::kLpt2);
  EXPECT_EQ(DeviceOf("LPT4"), DosDevice::kNone);
  EXPECT_EQ(DeviceOf("DRUCK.TXT"), DosDevice::kNone);
}

TEST(DosErrors, OneTableFromErrno) {
  struct Case { int err; IoOp op; IoCode code; };
  const Case cases[] = {
      {ENOENT, IoOp::kOpen, 2}, {ENOENT, IoOp::kCreate, 3}, {ENOTDIR, IoOp::kOpen, 3}, {ENAMETOOLONG, IoOp::kOpen, 3},
      {ELOOP, IoOp::kOpen, 3}, {EMFILE, IoOp::kOpen, 4}, {EACCES, IoOp::kOpen, 5},
      {EISDIR, IoOp::kOpen, 5}, {EEXIST, IoOp::kMakeDir, 5}, {EBADF, IoOp::kRead, 6},
      {EIO, IoOp::kRead, 100}, {ENOSPC, IoOp::kWrite, 101}, {EDQUOT, IoOp::kWrite, 101},
      {EROFS, IoOp::kWrite, 150}, {ENXIO, IoOp::kDevice, 152}, {EPIPE, IoOp::kDevice, 160},
      {EIO, IoOp::kDevice, 160},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.code) << "errno " << c.err;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  char buf[8];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  }
  return out;
}

TEST(Cp437, Utf8SequencesAtTheirBoundaries) {
  struct Case {
    std::string_view bytes;
    Utf8Char::Status status;
    std::size_t length;
    char32_t cp;
  };
  const Case cases[] = {
      {"A", Utf8Char::kValid, 1, U'A'},
      {"\xC2\x80", Utf8Char::kValid, 2, 0x80},             // smallest two-byte form
      {"\xDF\xBF", Utf8Char::kValid, 2, 0x7FF},
      {"\xE0\xA0\x80", Utf8Char::kValid, 3, 0x800},         // smallest three-byte form
      {"\xEF\xBF\xBF", Utf8Char::kValid, 3, 0xFFFF},
      {"\xF0\x90\x80\x80", Utf8Char::kValid, 4, 0x10000},  // smallest four-byte form
      {"\xF4\x8F\xBF\xBF", Utf8Char::kValid, 4, 0x10FFFF},
      {"\xC3\xA4xyz", Utf8Char::kValid, 2, 0xE4},            // what follows is not taken
      {"\x80", Utf8Char::kInvalid, 1, 0},                    // a continuation byte first
      {"\xC0\xAF", Utf8Char::kInvalid, 1, 0},                // overlong two-byte
      {"\xC1\xBF", Utf8Char::kInvalid, 1, 0},
      {"\xE0\x9F\xBF", Utf8Char::kInvalid, 1, 0},            // overlong three-byte
      {"\xF0\x8F\xBF\xBF", Utf8Char::kInvalid, 1, 0},        // overlong four-byte
      {"\xED\xA0\x80", Utf8Char::kInvalid, 1, 0},            // surrogate
      {"\xF4\x90\x80\x80", Utf8Char::kInvalid, 1, 0},        // past U+10FFFF
      {"\xF5\x80\x80\x80", Utf8Char::kInvalid, 1, 0},
      {"\xFF", Utf8Char::kInvalid, 1, 0},
      {"\xE2\x82\x41", Utf8Char::kInvalid, 2, 0},            // broken at its third byte
      {"\xE2\x82", Utf8Char::kIncomplete, 2, 0},
      {"\xF0", Utf8Char::kIncomplete, 1, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char u = DecodeUtf8(c.bytes);
    EXPECT_EQ(u.status, c.status) << Escaped(c.bytes);
    EXPECT_EQ(u.length, c.length) << Escaped(c.bytes);
    if (c.status == Utf8Char::kValid) {
      EXPECT_EQ(u.cp, c.cp) << Escaped(c.bytes);
    }
  }
}

// Host names to code page 437 without loss, or nothing: ASCII as it is
// (control bytes and DEL too), the letters of code page 437 wherever they
// stand, and nothing for a character outside it or bytes that are no UTF-8.
TEST(Cp437, ExactConversionOfNames) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  struct Case { std::string utf8; std::optional<std::string> cp437; };
  const Case cases[] = {
      {"", ""}, {ascii, ascii}, {"B00000.KLK", "B00000.KLK"}, {"\xC3\x84RGER.TXT", "\x8ERGER.TXT"},
      {"M\xC3\xA4rz", "M\x84rz"}, {"STRA\xC3\x9F", "STRA\xE1"}, {"\xE2\x95\x94", "\xC9"},
      {"A\xE2\x82\xAC" "B", std::nullopt}, {"AB\xC3", std::nullopt}, {"\x84", std::nullopt},
      {"ABC\xFF", std::nullopt}, {"\xC3\xA4\x80", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437Exact(c.utf8), c.cp437) << Escaped(c.utf8);
}

TEST(Cp437, GlyphsAndConversions) {
  EXPECT_EQ(Cp437Glyph(0x84), U'\u00E4');
  EXPECT_EQ(Cp437Glyph(0xC9), U'\u2554');
  EXPECT_EQ(Cp437Glyph(0x01), U'\u263A');
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  EXPECT_EQ(Cp437ToUtf8("Ger\x84te \xE1"), "Ger\xC3\xA4te \xC3\x9F");
  EXPECT_EQ(Utf8ToCp437("Stra\xC3\x9F" "e \xE2\x82\xAC"), "Stra\xE1" "e _") << "the euro sign is not in code page 437";
  EXPECT_EQ(Utf8ToCp437("\x84"), "\x84") << "bytes that are not UTF-8 are kept";
  EXPECT_FALSE(Utf8ToCp437Exact("\xE2\x82\xAC").has_value());
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    const auto back = Cp437FromUnicode(Cp437Glyph(static_cast<unsigned char>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

}  // namespace
}  // namespace qz::platform

namespace qz::platform {
namespace {

// A root is the folder it names however it is spelled: with "/./", "//"
// or through a link it holds the host's current directory as the plain
// spelling does, the deepest root winning and the lowest letter of one
// folder.
TEST(DriveMapTest, CurrentDriveByFolderNotBySpelling) {
  test::TempDir dir;
  dir.MakeDir("x/sub/y");
  ASSERT_EQ(::symlink((dir / "x/sub").c_str(), (dir / "link").c_str()), 0);
  const std::string x = dir / "x";
  for (const std::string& d : {x + "/./sub", x + "//sub", dir / "link", x + "/sub/", x + "/sub/y/.."}) {
    SCOPED_TRACE(d);
    const DriveMap map(Roots({{'C', x}, {'D', d}}), x + "/sub/y");
    EXPECT_EQ(map.CurrentDrive(), 'D');
    EXPECT_EQ(map.CurrentDir('D'), "\\Y");
    EXPECT_FALSE(map.CwdOnNoDrive());
    const DriveMap same(Roots({{'C', x}, {'D', d}, {'E', x + "/sub"}}), x + "/sub/y");
    EXPECT_EQ(same.CurrentDrive(), 'D') << "of one folder, the lowest letter";
  }
  const DriveMap medium(Roots({{'A', dir / "link/."}, {'C', "/"}}), x + "/sub");
  EXPECT_EQ(medium.CurrentDrive(), 'A');
  EXPECT_EQ(medium.CurrentDir('A'), "\\");
}

// A host entry's DOS path: on the drive whose folder holds its folder
// most closely (by identity), else on the next free letter from C:, whose
// root that folder becomes; the taken letters stay free.
TEST(DriveMapTest, DosPathOfAHostEntry) {
  test::TempDir dir;
  dir.Write("c/Daten/Brief 1.txt", "1");
  dir.Write("c/d/Sub/x.klk", "2");
  dir.Write("aussen/Mein.txt", "3");
  dir.MakeDir("leer");
  std::array<bool, 26> taken{};
  taken[3] = true;  // D: named by a setting, unusable
  DriveMap map(Roots({{'C', dir / "c/."}, {'E', dir / "c/d"}}), dir / "c", taken);
  const struct {
    std::string host;
    bool asWritten;
    std::string dos;
    char placed;
  } cases[] = {
      {dir / "c/Daten/Brief 1.txt", false, "C:\\DATEN\\BRIEF 1.TXT", 0},
      {dir / "c/d/Sub/x.klk", false, "E:\\SUB\\X.KLK", 0},
      {dir / "c/d/Sub", false, "E:\\SUB", 0},
      {dir / "c/d", false, "E:\\", 0},  // a folder as itself: E:'s root
      {dir / "c/Daten/", false, "C:\\DATEN", 0},
      {dir / "c/Daten/*.txt", true, "C:\\DATEN\\*.txt", 0},
      {dir / "aussen/Mein.txt", false, "F:\\MEIN.TXT", 'F'},
      {dir / "aussen/./Mein.txt", false, "F:\\MEIN.TXT", 0},
      {dir / "leer", false, "G:\\", 'G'},  // a folder on no drive becomes a root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    char placed = 1;
    const std::optional<std::string> dos = map.DosPathOfHost(c.host, c.asWritten, placed);
    ASSERT_TRUE(dos.has_value());
    EXPECT_EQ(UpperAscii(*dos), UpperAscii(c.dos));
    EXPECT_EQ(placed, c.placed);
  }
  EXPECT_EQ(map.Root('F'), dir / "aussen");
  EXPECT_EQ(map.CurrentDrive(), 'C') << "the current drive stays";
  char placed = 0;
  EXPECT_FALSE(map.DosPathOfHost(dir / "fehlt/x.txt", false, placed).has_value());
}

}  // namespace
}  // namespace qz::platform

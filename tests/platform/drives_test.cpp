#include "platform/host/dos/drives.h"

#include <gtest/gtest.h>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/codes/dos_error.h"
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace qz::platform {
namespace {

// Letters not listed keep an empty root, which means unmapped. The letter must be a capital: 'D'
// gives index 3, but 'd' would give 35, past the end of the array.
std::array<std::string, 26> Roots(std::initializer_list<std::pair<char, std::string>> list) {
  std::array<std::string, 26> roots;
  for (const auto& [letter, root] : list) roots[static_cast<std::size_t>(letter - 'A')] = root;
  return roots;
}

// All three roots are prefixes of the working directory, so the choice rests on length alone:
// "/srv/daten/kalk" wins, and the remaining "/Sub" becomes "\SUB" on E:.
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
  // Indexes 2 and 3 are C: and D:. They have no root in the case that uses this, yet must be
  // skipped, so the directory lands on E:.
  std::array<bool, 26> cdTaken{};
  cdTaken[2] = cdTaken[3] = true;
  std::array<std::string, 26> everyLetter;
  for (std::size_t i = 0; i < 26; ++i) everyLetter[i] = "/laufwerk/" + std::string(1, static_cast<char>('a' + i));
  std::array<std::string, 26> fromC = everyLetter;
  // A: and B: are left free here to show that they are not used as a way out: the search for a
  // letter starts at C:, so none is placed.
  fromC[0] = fromC[1] = "";
  const struct {
    std::string what;
    std::array<std::string, 26> roots;
    std::array<bool, 26> taken;
    // `placed` is 0 where no letter was free; the current drive is then one of the mapped ones.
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
    // Goes through all letters, not just the placed one, so that a mapped root that moved or an
    // unmapped letter that gained a folder would show.
    for (std::size_t i = 0; i < 26; ++i) {
      const char letter = static_cast<char>('A' + i);
      EXPECT_EQ(map.Root(letter), letter == c.placed ? "/home/anna" : c.roots[i]) << letter;
    }
    // A bare name lands at the root of the current drive, since the working directory is either
    // that root itself or on no drive.
    EXPECT_EQ(map.FullPath("PRIVAT.KLK"), std::string(1, c.current) + ":\\PRIVAT.KLK");
  }
}

TEST(DriveMapTest, FullPathExpansion) {
  // C: is the host's "/", so the working directory reads C:\WORK\KALK, while D: stands at its
  // root. That is why "C:bericht" expands below WORK\KALK but "d:sub/datei" directly below D:\.
  // Going up stops at the root: in "C:\A\..\..\B\" the first ".." removes A, the second has
  // nothing to remove, and B follows. An unmapped letter such as Q: is still expanded; refusing it
  // is left to ToHost.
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
  // Only the case of the names is kept as written: the drive letter is still capitalised, "Sub\.."
  // cancels out and "/" turns into a backslash.
  EXPECT_EQ(map.FullPathAsWritten("d:Sub\\..\\Neu/Datei.txt\\"), "D:\\Neu\\Datei.txt\\");
  EXPECT_EQ(map.FullPathAsWritten("neu"), "C:\\WORK\\KALK\\neu") << "the current directory as kept";
  // The 13 characters of the current directory and 300 more make 313, past the DOS limit; the
  // length is judged in ToHost, not here.
  EXPECT_EQ(map.FullPath(std::string(300, 'a')), "C:\\WORK\\KALK\\" + std::string(300, 'A')) << "never cut";
}

// A full path of up to 255 characters reaches its file; a longer one is not
// found, also when a file of its first 255 characters exists.
TEST(DriveMapTest, PathsPastTheDosLimitAreNotFoundNeverCut) {
  test::TempDir dir;
  const std::string fits = std::string(248, 'N') + ".KLK";  // "C:\" and 252: 255
  const std::string past = std::string(249, 'N') + ".KLK";  // 256
  const std::string cut = std::string(249, 'N') + ".KL";    // past, cut to 255
  // The third file is what a lookup cut to 255 characters would wrongly open, so it has to exist
  // for the test to tell cutting from refusing.
  for (const std::string& name : {fits, past, cut}) dir.Write(name, "x");
  const DriveMap map(Roots({{'C', dir.Path()}}), dir.Path());
  std::string host;
  ASSERT_EQ(map.FullPath(fits).size(), 255u);
  EXPECT_EQ(map.ToHost(map.FullPath(fits), false, host), kOk);
  EXPECT_EQ(host, dir / fits);
  ASSERT_EQ(map.FullPath(past).size(), 256u);
  // Emptied because the successful lookup above left a path in it; the check below then shows that
  // a refusal writes none.
  host.clear();
  EXPECT_EQ(map.ToHost(map.FullPath(past), false, host), kPathNotFound);
  EXPECT_EQ(host, "");
  EXPECT_EQ(map.ToHost(map.FullPath(past), true, host), kPathNotFound) << "nor created";
  // With its backslash this path has 256 characters, without it 255. "File not found" instead of
  // "path not found" shows that it passed the length check and was really looked up.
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
  // The flag decides what a missing last name means: an error when false, a host path for a new
  // entry when true. It does not help with a missing folder, or a file used as one, which stay
  // "path not found" below.
  EXPECT_EQ(map.ToHost("C:\\DATEN\\Neu.Txt", false, host), kFileNotFound);
  EXPECT_EQ(map.ToHost("C:\\DATEN\\Neu.Txt", true, host), kOk);
  EXPECT_EQ(host, dir / "Daten/Neu.Txt") << "new names are created as written";
  EXPECT_EQ(map.ToHost("C:\\FEHLT\\X", true, host), kPathNotFound);
  EXPECT_EQ(map.ToHost("C:\\DATEN\\BERICHT.KLK\\X", true, host), kPathNotFound);
  EXPECT_EQ(map.ToHost("E:\\X", false, host), kInvalidDrive);
}

// Only the last part of the path counts, without its extension or closing colon, and PRN is
// another name for LPT1.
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

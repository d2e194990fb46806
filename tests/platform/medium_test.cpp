// Media files as drives, made by Debian's own tools (mkfs.fat and mtools
// for FAT images, bsdtar, lha, 7z and xorriso for archives and ISO
// images): what the directory search and the file operations show must be
// what those tools list and extract.
#include "platform/host/volume/medium.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "crafted_archives.h"
#include "platform/host/text/cp437.h"
#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/settings.h"
#include "test_support.h"

namespace qz::platform {
namespace {

// Name, attribute and size of one entry.
using Listed = std::tuple<std::string, int, std::int64_t>;

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

std::string Q(const std::string& s) { return test::ShellQuote(s); }

// Two byte strings that must be equal, told apart by size and the first
// difference instead of their whole bytes.
std::string Differs(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "got " + std::to_string(got.size()) + " bytes (" + got.substr(0, 12) + "), want " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(at);
}

using test::Content;

class MediumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const std::string tool =
        test::MissingTool({"mkfs.fat", "mcopy", "mdir", "mattrib", "mtype", "bsdtar", "7z", "xorriso"});
    if (!tool.empty()) {
      GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
    }
  }

  // A: onto `medium`, C: the temporary folder, the current drive C:.
  void MapA(const std::string& medium) {
    test::UseHost({{"QZ_DRIVE_A", medium}, {"QZ_DRIVE_C", dir.Path()}}, dir.Path());
    ASSERT_TRUE(Drives().MediumOf('A') != nullptr) << medium;
  }

  // What the programs see in a directory, "." and ".." left out.
  static std::vector<Listed> Ours(const std::string& dosDir) {
    std::vector<Listed> out;
    DirSearch s;
    for (IoCode c = s.First(Drives(), dosDir + "*.*", kAttrAny); c == kOk; c = s.Next()) {
      if (s.Current().name != "." && s.Current().name != "..") {
        out.emplace_back(s.Current().name, s.Current().attr, s.Current().size);
      }
    }
    return out;
  }
  static std::string ReadOurs(const std::string& dosPath, IoCode* failed = nullptr) {
    File f;
    const IoCode opened = f.Open(dosPath, OpenMode::kRead);
    if (failed != nullptr) *failed = opened;
    if (opened != kOk) return "<" + std::to_string(opened) + ">";
    std::string bytes;
    char buf[2048];
    for (std::size_t got = 1; got > 0;) {
      const IoCode code = f.Read(buf, sizeof buf, got);
      if (code != kOk) {
        if (failed != nullptr) *failed = code;
        return "<" + std::to_string(code) + ">";
      }
      bytes.append(buf, got);
    }
    return bytes;
  }

  // mdir and mattrib on directory `dir` of image `img` ("::/" ...): both
  // list in directory order, so their lines pair up.
  static std::vector<Listed> Mtools(const std::string& img, const std::string& dir) {
    std::istringstream mdir(Output("mdir -a -i " + Q(img) + " " + Q(dir)));
    std::istringstream mattrib(Output("mattrib -i " + Q(img) + " " + Q(dir + "*")));
    std::vector<Listed> out;
    for (std::string line; std::getline(mdir, line);) {
      if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory for", 0) == 0) continue;
      std::string base = line.substr(0, 8), ext = line.substr(9, 3);
      while (!base.empty() && base.back() == ' ') base.pop_back();
      while (!ext.empty() && ext.back() == ' ') ext.pop_back();
      std::istringstream rest(line.substr(12));
      std::string sizeOrDir;
      rest >> sizeOrDir;
      const std::string name = ext.empty() ? base : base + "." + ext;
      std::string flags;
      std::getline(mattrib, flags);
      if (name == "." || name == "..") continue;
      int attr = sizeOrDir == "<DIR>" ? kAttrDirectory : 0;
      if (flags.size() > 7) {
        attr |= (flags[2] == 'A' ? kAttrArchive : 0) | (flags[5] == 'S' ? kAttrSystem : 0) |
                (flags[6] == 'H' ? kAttrHidden : 0) | (flags[7] == 'R' ? kAttrReadOnly : 0);
      }
      if ((attr & kAttrDirectory) != 0) attr &= ~kAttrReadOnly;  // no meaning for directories
      out.emplace_back(name, attr, sizeOrDir == "<DIR>" ? 0 : std::stoll(sizeOrDir));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Files of every kind mtools makes, in `img`: a read-only, a hidden and
  // system, a multi-cluster one, one with a long name, a deleted entry, a
  // volume label and two levels of subdirectories.
  void FillImage(const std::string& img, const std::string& target = "") {
    const std::string i = "-i " + Q(img + target) + " ";
    dir.Write("src/a", "hallo\r\n");
    dir.Write("src/big", Content(1, 7000));
    dir.Write("src/c", Content(2, 1025));
    const std::string a = Q(dir / "src/a"), big = Q(dir / "src/big"), c = Q(dir / "src/c");
    ASSERT_EQ(std::system(("mlabel " + i + "::PRODUKT"
                           " && mcopy " + i + a + " ::/LIESMICH.TXT && mcopy " + i + big + " ::/QZ.EXE"
                           " && mcopy " + i + c + " ::/WEG.TXT && mdel " + i + "::/WEG.TXT"
                           " && mcopy " + i + c + " '::/Langer Dateiname.text'"
                           " && mcopy " + i + a + " ::/SYS.DAT && mattrib " + i + "+h +s ::/SYS.DAT"
                           " && mattrib " + i + "+r ::/LIESMICH.TXT"
                           " && mmd " + i + "::/DATEN && mcopy " + i + c + " ::/DATEN/BERICHT.KLK"
                           " && mmd " + i + "::/DATEN/ALT && mcopy " + i + a + " ::/DATEN/ALT/X.KLK")
                              .c_str()),
              0);
  }

  // Every directory's listing and every file's bytes of image `img` are
  // mtools'.
  void ExpectAsMtools(const std::string& img, const std::string& label, const std::string& target = "") {
    for (const auto& [dos, mt] : std::vector<std::pair<std::string, std::string>>{
             {"A:\\", "::/"}, {"A:\\DATEN\\", "::/DATEN/"}, {"A:\\DATEN\\ALT\\", "::/DATEN/ALT/"}}) {
      const auto want = Mtools(img + target, mt);
      EXPECT_EQ(Ours(dos), want) << label << " " << dos;
      for (const auto& [name, attr, size] : want) {
        if ((attr & kAttrDirectory) != 0) continue;
        EXPECT_EQ(Differs(ReadOurs(dos + name), Output("mtype -i " + Q(img + target) + " " + Q(mt + name))), "") << label << " " << name;
      }
    }
  }

  test::TempDir dir;
};

TEST_F(MediumTest, EveryFloppyFormatListsAndReadsAsMtoolsDoes) {
  // Size in KB, sectors per cluster, root entries, media byte: the DOS
  // formats; the first four also as the old disks without a BPB.
  const struct {
    int kb, cluster, root;
    const char* media;
    bool old;
  } formats[] = {
      {160, 1, 64, "0xFE", true},   {180, 1, 64, "0xFC", true},   {320, 2, 112, "0xFF", true},
      {360, 2, 112, "0xFD", true},  {720, 2, 112, "0xF9", false}, {1200, 1, 224, "0xF9", false},
      {1440, 1, 224, "0xF0", false}, {2880, 2, 240, "0xF0", false},
  };
  for (const auto& f : formats) {
    const std::string img = dir / ("d" + std::to_string(f.kb) + ".img");
    ASSERT_EQ(std::system(("mkfs.fat -C -F 12 -R 1 -f 2 -s " + std::to_string(f.cluster) + " -r " + std::to_string(f.root) +
                           " -M " + f.media + " " + Q(img) + " " + std::to_string(f.kb) + " >/dev/null")
                              .c_str()),
              0);
    FillImage(img);
    MapA(img);
    ExpectAsMtools(img, std::to_string(f.kb) + " KB");
    if (!f.old) continue;
    // The same disk without its parameter block: known by its size.
    const auto root = Mtools(img, "::/");
    const std::string big = Output("mtype -i " + Q(img) + " ::/QZ.EXE");
    {
      std::fstream io(img, std::ios::in | std::ios::out | std::ios::binary);
      io.seekp(11);
      io.write(std::string(51, '\0').data(), 51);
    }
    MapA(img);
    EXPECT_EQ(Ours("A:\\"), root) << f.kb << " KB without BPB";
    EXPECT_EQ(Differs(ReadOurs("A:\\QZ.EXE"), big), "") << f.kb << " KB without BPB";
  }
}

TEST_F(MediumTest, HardDiskImageReadsItsFirstFatPartition) {
  const std::string img = dir / "platte.img";
  {
    // A partition table by hand: one FAT16 partition from sector 2048.
    std::string mbr(512, '\0');
    mbr[446 + 4] = 0x06;
    const unsigned start = 2048, count = 39 * 2048;
    for (int b = 0; b < 4; ++b) {
      mbr[446 + 8 + b] = static_cast<char>(start >> (8 * b));
      mbr[446 + 12 + b] = static_cast<char>(count >> (8 * b));
    }
    mbr[510] = 0x55;
    mbr[511] = static_cast<char>(0xAA);
    std::ofstream(img, std::ios::binary) << mbr;
    ASSERT_EQ(::truncate(img.c_str(), 40 << 20), 0);
  }
  ASSERT_EQ(std::system(("mkfs.fat -F 16 --offset 2048 " + Q(img) + " " + std::to_string(39 * 1024) + " >/dev/null").c_str()), 0);
  FillImage(img, "@@1M");
  MapA(img);
  ExpectAsMtools(img, "FAT16 partition", "@@1M");
}

TEST_F(MediumTest, ReadOnlyDriveRefusesEveryWriteWith150) {
  const std::string img = dir / "d.img";
  ASSERT_EQ(std::system(("mkfs.fat -C " + Q(img) + " 1440 >/dev/null").c_str()), 0);
  FillImage(img);
  MapA(img);
  File f;
  EXPECT_EQ(f.Open("A:\\QZ.EXE", OpenMode::kReadWrite), kWriteProtected);
  EXPECT_EQ(f.Open("A:\\LIESMICH.TXT", OpenMode::kReadWrite), kAccessDenied) << "read-only by its attribute first";
  EXPECT_EQ(f.Open("A:\\DATEN", OpenMode::kRead), kAccessDenied);
  EXPECT_EQ(f.Open("A:\\FEHLT.TXT", OpenMode::kRead), kFileNotFound);
  EXPECT_EQ(f.Open("A:\\FEHLT\\X.TXT", OpenMode::kRead), kPathNotFound);
  EXPECT_EQ(f.Create("A:\\NEU.TXT"), kWriteProtected);
  EXPECT_EQ(f.Create("A:\\QZ.EXE"), kWriteProtected);
  EXPECT_EQ(MakeDir("A:\\NEU"), kWriteProtected);
  EXPECT_EQ(DeleteFile("A:\\QZ.EXE"), kWriteProtected);
  EXPECT_EQ(RenameFile("A:\\QZ.EXE", "A:\\QY.EXE"), kWriteProtected);
  EXPECT_EQ(DiskFree(1), 0);
  std::string cwd;
  EXPECT_EQ(GetDir(1, cwd), kOk);
  EXPECT_EQ(cwd, "A:\\");
  // Opening finds names ignoring case; size, position and the id of a file.
  ASSERT_EQ(f.Open("a:\\daten\\bericht.klk", OpenMode::kRead), kOk);
  std::int64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 1025);
  ASSERT_EQ(f.Seek(1000), kOk);
  char tail[64];
  std::size_t got = 0;
  EXPECT_EQ(f.Read(tail, sizeof tail, got), kOk);
  EXPECT_EQ(std::string(tail, got), Content(2, 1025).substr(1000));
  FileId opened, named, other;
  EXPECT_EQ(f.Id(opened), kOk);
  EXPECT_EQ(FileIdOf("A:\\DATEN\\BERICHT.KLK", named), kOk);
  EXPECT_EQ(FileIdOf("A:\\QZ.EXE", other), kOk);
  EXPECT_EQ(opened, named);
  EXPECT_FALSE(opened == other);
  bool within = true;
  EXPECT_EQ(DirWithin("A:\\DATEN\\ALT", "A:\\DATEN", within), kOk);
  EXPECT_TRUE(within);
  EXPECT_EQ(DirWithin("C:\\", "A:\\", within), kOk);
  EXPECT_FALSE(within);
  // The search masks hidden, system and directory entries as DOS does.
  DirSearch s;
  std::vector<std::string> plain;
  for (IoCode c = s.First(Drives(), "A:\\*.*", 0); c == kOk; c = s.Next()) plain.push_back(s.Current().name);
  EXPECT_EQ(plain, (std::vector<std::string>{"LANGER~1.TEX", "LIESMICH.TXT", "QZ.EXE"}));
  EXPECT_EQ(s.First(Drives(), "A:\\DATEN\\*.*", kAttrDirectory), kOk);
  EXPECT_EQ(s.Current().name, ".") << "a subdirectory has its dot entries";
}

// mformat writes a partition entry that points at the floppy's own boot
// sector: no partition table. With its parameter block damaged, the disk
// is still known by its size and media byte.
TEST_F(MediumTest, FloppyOfMformatWithADamagedParameterBlockIsReadBySize) {
  if (const std::string tool = test::MissingTool({"mformat"}); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  const std::string img = dir / "m.img";
  ASSERT_EQ(std::system(("mformat -C -f 1440 -i " + Q(img) + " ::").c_str()), 0);
  FillImage(img);
  const auto root = Mtools(img, "::/");
  const std::string big = Output("mtype -i " + Q(img) + " ::/QZ.EXE");
  {
    std::fstream io(img, std::ios::in | std::ios::out | std::ios::binary);
    std::string boot(512, '\0');
    io.read(boot.data(), 512);
    ASSERT_EQ(boot.substr(510), "\x55\xAA") << "mformat's boot sector ends as a partition table would";
    io.seekp(11);
    io.write(std::string(2, '\0').data(), 2);  // no bytes per sector
  }
  MapA(img);
  EXPECT_EQ(Ours("A:\\"), root);
  EXPECT_EQ(Differs(ReadOurs("A:\\QZ.EXE"), big), "");
}

TEST_F(MediumTest, FilesThatAreNoMediumAreBadSettings) {
  dir.Write("text.txt", "kein Abbild\n");
  dir.Write("leer", "");
  // A FAT32 volume: a boot sector this layer knows, of a kind it does not read.
  ASSERT_EQ(std::system(("mkfs.fat -C -F 32 " + Q(dir / "fat32.img") + " 40000 >/dev/null").c_str()), 0);
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"text.txt", ""}, {"leer", " (leere Datei)"}, {"fat32.img", " (FAT32 wird nicht gelesen)"}};
  for (const auto& c : cases) {
    std::vector<std::string> reports;
    const test::Env env = {{"QZ_DRIVE_A", dir / c.file}};
    LoadSettings([&](const char* n) { return env.count(n) ? env.at(n).c_str() : nullptr; }, dir.Path(),
                 [&](const std::string& r) { reports.push_back(r); });
    EXPECT_EQ(reports, std::vector<std::string>{"QZ_DRIVE_A: Datei \"" + dir / c.file + "\" ist kein Datentr\u00e4ger" +
                                                c.why + ", Einstellung ignoriert"});
    test::UseHost(env, dir.Path());
    EXPECT_FALSE(Drives().IsMapped('A')) << c.file;
  }
}

// Damage in a 1.44 MB image, made by hand where the layout is known:
// FAT at sector 1 (and its copy at 10), the root directory at sector 19,
// cluster 2 at sector 33.
class DamagedImage : public MediumTest {
 public:
  void SetUp() override {
    MediumTest::SetUp();
    if (IsSkipped()) return;
    img = dir / "d.img";
    ASSERT_EQ(std::system(("mkfs.fat -C " + Q(img) + " 1440 >/dev/null").c_str()), 0);
    FillImage(img);
    bytes = dir.Read("d.img");
  }
  // The root or DATEN entry of an 11-byte name, and its first cluster.
  std::size_t EntryOf(const std::string& name11, std::size_t from = 19 * 512) const {
    for (std::size_t at = from;; at += 32) {
      if (bytes.compare(at, 11, name11) == 0) return at;
    }
  }
  unsigned ClusterAt(std::size_t entry) const {
    return static_cast<unsigned char>(bytes[entry + 26]) | (static_cast<unsigned char>(bytes[entry + 27]) << 8);
  }
  static std::size_t ClusterByte(unsigned cluster) { return (33 + cluster - 2) * 512; }
  void SetFat(unsigned cluster, unsigned value) {
    for (std::size_t fat : {512u, 512u * 10}) {
      const std::size_t at = fat + cluster * 3 / 2;
      auto lo = static_cast<unsigned char>(bytes[at]), hi = static_cast<unsigned char>(bytes[at + 1]);
      unsigned pair = lo | (hi << 8);
      pair = (cluster & 1) != 0 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
      bytes[at] = static_cast<char>(pair & 0xFF);
      bytes[at + 1] = static_cast<char>(pair >> 8);
    }
  }
  std::string img;
  std::string bytes;
};

TEST_F(DamagedImage, DamageFailsTheOperationThatMeetsItAndSaysWhat) {
  const struct {
    const char* what;
    std::function<void(DamagedImage&)> damage;
    const char* path;  // read (a file) or listed (ending in a backslash)
    const char* line;  // the end of the line on standard error
    const char* intact = "A:\\LIESMICH.TXT";  // a file the damage leaves readable
  } cases[] = {
      {"chain that loops", [](DamagedImage& d) { const unsigned c = d.ClusterAt(d.EntryOf("QZ      EXE")); d.SetFat(c + 1, c); },
       "A:\\QZ.EXE", "\\QZ.EXE: Cluster-Kette l\u00e4uft im Kreis"},
      {"FAT entry out of range", [](DamagedImage& d) { d.SetFat(d.ClusterAt(d.EntryOf("QZ      EXE")), 0xFF0); },
       "A:\\QZ.EXE", "\\QZ.EXE: FAT-Eintrag au\u00dferhalb des Datentr\u00e4gers"},
      {"chain into a free cluster", [](DamagedImage& d) { d.SetFat(d.ClusterAt(d.EntryOf("QZ      EXE")), 0); },
       "A:\\QZ.EXE", "\\QZ.EXE: Cluster-Kette endet in einem freien Cluster"},
      {"size past the chain",
       [](DamagedImage& d) { d.bytes[d.EntryOf("LIESMICHTXT") + 29] = 0x10; },
       "A:\\LIESMICH.TXT", "\\LIESMICH.TXT: Datei ist l\u00e4nger als ihre Cluster-Kette", "A:\\SYS.DAT"},
      {"file past the end of the image",
       [](DamagedImage& d) { d.bytes.resize(ClusterByte(d.ClusterAt(d.EntryOf("QZ      EXE"))) + 100); },
       "A:\\QZ.EXE", "\\QZ.EXE: Datei liegt hinter dem Ende der Abbilddatei"},
      {"directory that contains itself",
       [](DamagedImage& d) {
         const std::size_t daten = d.EntryOf("DATEN      ");
         const std::size_t alt = d.EntryOf("ALT        ", ClusterByte(d.ClusterAt(daten)));
         d.bytes[alt + 26] = d.bytes[daten + 26];
         d.bytes[alt + 27] = d.bytes[daten + 27];
       },
       "A:\\DATEN\\ALT\\", "\\DATEN\\ALT: Verzeichnis enth\u00e4lt sich selbst"},
      {"directory chain that loops",
       [](DamagedImage& d) { const unsigned c = d.ClusterAt(d.EntryOf("DATEN      ")); d.SetFat(c, c); },
       "A:\\DATEN\\", "\\DATEN: Cluster-Kette l\u00e4uft im Kreis"},
  };
  const std::string pristine = bytes;
  for (const auto& c : cases) {
    bytes = pristine;
    c.damage(*this);
    dir.Write("d.img", bytes);
    MapA(img);
    testing::internal::CaptureStderr();
    const std::string path = c.path;
    IoCode code = kOk;
    if (path.back() == '\\') {
      DirSearch s;
      code = s.First(Drives(), path + "*.*", kAttrAny);
    } else {
      ReadOurs(path, &code);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kReadError) << c.what;
    EXPECT_EQ(err, "Laufwerk A: (" + img + "): " + c.line + "\n") << c.what;
    // The rest of the disk is still read.
    EXPECT_EQ(ReadOurs(c.intact), "hallo\r\n") << c.what;
  }
}

// An archive or ISO image of one tree, made by a Debian tool: its files,
// directories and modes as bsdtar lists them, its bytes as it extracts them.
class ArchiveTest : public MediumTest {
 protected:
  void SetUp() override {
    MediumTest::SetUp();
    if (IsSkipped()) return;
    dir.Write("tree/QZ.EXE", Content(3, 70000));
    dir.Write("tree/qz.tex", "Texte\r\n");
    dir.Write("tree/LIESMICH.TXT", "lies mich\r\n");
    ::chmod((dir / "tree/LIESMICH.TXT").c_str(), 0444);
    dir.Write("tree/Langer Dateiname.txt", "unsichtbar");
    dir.Write("tree/\u00dcBER.TXT", "umlaut");
    dir.Write("tree/.ab.txt", "versteckt");
    dir.Write("tree/daten/BERICHT.KLK", Content(4, 3000));
    dir.Write("tree/daten/alt/X.KLK", "x");
  }
  // A DOS name: one to eight characters, then a point and one to three
  // more, or none; no blanks, controls or "*+,/:;<=>?[\]| (a leading
  // point, a hidden host name, aside).
  static bool EightThree(std::string name) {
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return false;
    for (const char c : base + ext) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || std::string("\"*+,/:;<=>?[\\]|.").find(c) != std::string::npos) {
        return false;
      }
    }
    return true;
  }
  static std::string Upper(std::string s) {
    for (char& ch : s) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    return s;
  }
  // The listing of directory `sub` ("" the root) that the tool's own
  // listing gives: names upper-cased, only those that fit 8.3 in code
  // page 437, a directory also for every path that has entries below it.
  static std::vector<Listed> Expected(const std::string& archive, const std::string& sub) {
    std::istringstream in(Output("bsdtar -tvf " + Q(archive)));
    std::map<std::string, Listed> out;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string mode, links, user, group, size, mon, day, time;
      fields >> mode >> links >> user >> group >> size >> mon >> day >> time;
      std::string path;
      std::getline(fields, path);
      path = Upper(path.substr(1));
      while (path.rfind("./", 0) == 0) path = path.substr(2);
      if (!path.empty() && path.back() == '/') path.pop_back();
      if (path.empty() || path == ".") continue;
      const std::string below = sub.empty() ? "" : Upper(sub) + "/";
      if (path.rfind(below, 0) != 0 || path.size() == below.size()) continue;
      std::string name = path.substr(below.size());
      const bool deeper = name.find('/') != std::string::npos;
      if (deeper) name = name.substr(0, name.find('/'));
      const auto cp = Utf8ToCp437Exact(name);
      if (!cp || !EightThree(*cp)) continue;
      const bool isDir = deeper || mode[0] == 'd';
      int attr = isDir ? kAttrDirectory : kAttrArchive;
      if (!isDir && mode[2] != 'w') attr |= kAttrReadOnly;
      if ((*cp)[0] == '.') attr |= kAttrHidden;
      out.emplace(*cp, Listed{*cp, attr, isDir ? 0 : std::stoll(size)});
    }
    std::vector<Listed> sorted;
    for (const auto& [name, l] : out) sorted.push_back(l);
    return sorted;
  }
  // The extracted host file of DOS name `name` in host folder `folder`.
  static std::string Extracted(const std::string& folder, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (Utf8ToCp437Exact(Upper(e.path().filename().string())).value_or("") != name) continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::ostringstream ss;
      ss << f.rdbuf();
      return ss.str();
    }
    return "<not extracted>";
  }
};

TEST_F(ArchiveTest, ArchivesAndIsoImagesListAndReadAsTheirToolsDo) {
  const std::string tree = Q(dir / "tree");
  const struct {
    const char* file;
    std::string make;
  } kinds[] = {
      {"p.zip", "cd " + tree + " && bsdtar -a -cf ../p.zip *  .ab.txt"},
      {"p.tar.gz", "cd " + tree + " && bsdtar -czf ../p.tar.gz . "},
      {"p.tar", "cd " + tree + " && bsdtar -cf ../p.tar daten QZ.EXE qz.tex LIESMICH.TXT .ab.txt"},
      {"p.7z", "cd " + tree + " && 7z a -bd ../p.7z . >/dev/null"},
      {"p.iso", "xorriso -as mkisofs -quiet -R -o " + Q(dir / "p.iso") + " " + tree + " 2>/dev/null"},
  };
  for (const auto& k : kinds) {
    ASSERT_EQ(std::system(k.make.c_str()), 0) << k.make;
    const std::string archive = dir / k.file;
    MapA(archive);
    const std::string out = dir / (std::string("x-") + k.file);
    dir.MakeDir(std::string("x-") + k.file);
    ASSERT_EQ(std::system(("bsdtar -xf " + Q(archive) + " -C " + Q(out)).c_str()), 0) << k.file;
    for (const auto& [dos, sub] : std::vector<std::pair<std::string, std::string>>{
             {"A:\\", ""}, {"A:\\DATEN\\", "daten"}, {"A:\\DATEN\\ALT\\", "daten/alt"}}) {
      const auto want = Expected(archive, sub);
      EXPECT_EQ(Ours(dos), want) << k.file << " " << dos;
      for (const auto& [name, attr, size] : want) {
        if ((attr & kAttrDirectory) != 0) continue;
        EXPECT_EQ(Differs(ReadOurs(dos + name), Extracted(out + "/" + sub, name)), "") << k.file << " " << name;
      }
    }
    EXPECT_EQ(DiskFree(1), 0);
    File f;
    EXPECT_EQ(f.Create("A:\\NEU.TXT"), kWriteProtected) << k.file;
  }
}

TEST_F(ArchiveTest, TruncatedArchiveFailsTheFileItCuts) {
  ASSERT_EQ(std::system(("cd " + Q(dir / "tree") + " && bsdtar -cf ../p.tar qz.tex QZ.EXE").c_str()), 0);
  // The second file's data end in the middle.
  ASSERT_EQ(::truncate((dir / "p.tar").c_str(), 512 * 3 + 512 + 30000), 0);
  MapA(dir / "p.tar");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadOurs("A:\\QZ.TEX"), "Texte\r\n") << "what comes before the damage is read";
  IoCode code = kOk;
  ReadOurs("A:\\QZ.EXE", &code);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kReadError);
  EXPECT_EQ(err.rfind("Laufwerk A: (" + dir / "p.tar" + "): \\", 0), 0u) << err;
  EXPECT_NE(err.find("Archiv besch\u00e4digt"), std::string::npos) << err;
}

// Sizes a header declares that are no byte count (negative, absurd) or
// that the data do not bear out, either way: damage of that entry alone,
// found before anything is allocated for it, with its line on standard
// error; the entries after it are read as ever.
TEST_F(ArchiveTest, SizesThatNoFileHasOrThatLieAreDamageOfTheirEntry) {
  const std::string good = "Gut\r\neins\r\n";
  const struct {
    const char* what;
    std::string archive;
    const char* line;  // the end of the line on standard error
  } cases[] = {
      {"LHA 64-bit size of -1", test::LhaArchive({{"NEG.TXT", "abcdef", -1, -2, true}, {"GUT.KLK", good}}),
       "ung\u00fcltige Gr\u00f6\u00dfe im Archiv"},
      {"7-Zip unpack size 2^64-1", test::SevenZipStored("NEG.TXT", "abcdef", ~std::uint64_t{0}),
       "ung\u00fcltige Gr\u00f6\u00dfe im Archiv"},
      {"2^62 bytes declared, 6 there", test::LhaArchive({{"NEG.TXT", "abcdef", std::int64_t{1} << 62, -2, true}, {"GUT.KLK", good}}),
       "ung\u00fcltige Gr\u00f6\u00dfe im Archiv"},
      {"100 bytes declared, 6 there", test::LhaArchive({{"NEG.TXT", "abcdef", 100, -2, false}, {"GUT.KLK", good}}),
       "Daten k\u00fcrzer als die Gr\u00f6\u00dfe im Archiv (6 statt 100 Bytes)"},
      {"2 MiB declared, 6 there", test::LhaArchive({{"NEG.TXT", "abcdef", 2 << 20, -2, true}, {"GUT.KLK", good}}),
       "Daten k\u00fcrzer als die Gr\u00f6\u00dfe im Archiv (6 statt 2097152 Bytes)"},
      {"3 bytes declared, 6 there", test::LhaArchive({{"NEG.TXT", "abcdef", 3, -2, false}, {"GUT.KLK", good}}),
       "Daten l\u00e4nger als die Gr\u00f6\u00dfe im Archiv (3 Bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("m.arc", c.archive);
    MapA(dir / "m.arc");
    const std::vector<Listed> listed = Ours("A:\\");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(std::get<0>(listed.back()), "NEG.TXT") << "the entry is there, to be named with its damage";
    testing::internal::CaptureStderr();
    IoCode code = kOk;
    ReadOurs("A:\\NEG.TXT", &code);
    // Again: the damage once more, its line only once.
    IoCode again = kOk;
    ReadOurs("A:\\NEG.TXT", &again);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kReadError);
    EXPECT_EQ(again, kReadError);
    EXPECT_EQ(err, "Laufwerk A: (" + dir / "m.arc" + "): \\NEG.TXT: " + c.line + "\n");
    if (listed.size() > 1) {
      EXPECT_EQ(ReadOurs("A:\\GUT.KLK"), good);
    }
  }
}

// libarchive checks an entry (its CRC) on the read after its last byte:
// a small member, read whole at its opening, and one passed on the way
// to another are checked as a large one is, and fail.
TEST_F(ArchiveTest, DamagedSmallMembersFailWhateverTheirSize) {
  if (const std::string tool = test::MissingTool({"unzip"}); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  dir.Write("z/FLIP.TXT", Content(7, 500));
  dir.Write("z/ZWEI.TXT", "zwei\r\n");
  ASSERT_EQ(std::system(("cd " + Q(dir / "z") + " && bsdtar --format zip --options zip:compression=store -cf ../f.zip FLIP.TXT ZWEI.TXT").c_str()), 0);
  std::string zip = dir.Read("f.zip");
  const auto at = zip.find(Content(7, 500));
  ASSERT_NE(at, std::string::npos) << "stored, not compressed";
  zip[at + 250] = static_cast<char>(zip[at + 250] ^ 0x01);
  dir.Write("f.zip", zip);
  // unzip's own test names the damage.
  EXPECT_NE(Output("unzip -t " + Q(dir / "f.zip") + " 2>&1 || true").find("bad CRC"), std::string::npos);
  // The same member, unflipped, with 501 bytes in both its headers' sizes:
  // libarchive finds the wrong size after the last byte, its text ending
  // in a line end, which the line on standard error does not show.
  std::string wrongSize = zip;
  wrongSize[at + 250] = static_cast<char>(wrongSize[at + 250] ^ 0x01);
  const auto central = wrongSize.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (const std::size_t field : {std::size_t{22}, central + 24}) {
    ASSERT_EQ(wrongSize.substr(field, 4), std::string("\xF4\x01\x00\x00", 4));
    wrongSize[field] = '\xF5';
  }
  dir.Write("s.zip", wrongSize);
  const struct {
    const char* what;
    std::string file;
    std::vector<std::string> reads;  // in this order; the damaged one last
    const char* damaged;
  } cases[] = {
      {"stored ZIP member of 500 bytes", "f.zip", {"A:\\FLIP.TXT"}, "FLIP.TXT"},
      {"stored ZIP member passed on the way", "f.zip", {"A:\\ZWEI.TXT", "A:\\FLIP.TXT"}, "FLIP.TXT"},
      {"stored ZIP member of the wrong size", "s.zip", {"A:\\FLIP.TXT"}, "FLIP.TXT"},
      {"LHA -lh0- member with a wrong CRC", "c.lzh", {"A:\\CRC.TXT"}, "CRC.TXT"},
      {"LHA member passed on the way", "c.lzh", {"A:\\ZWEI.TXT", "A:\\CRC.TXT"}, "CRC.TXT"},
  };
  dir.Write("c.lzh", test::LhaArchive({{"CRC.TXT", "abcdef", -2, -2, false, test::Crc16("abcdef") ^ 0x5555},
                                       {"ZWEI.TXT", "zwei\r\n"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapA(dir / c.file);
    testing::internal::CaptureStderr();
    IoCode code = kOk;
    for (const std::string& path : c.reads) {
      const std::string bytes = ReadOurs(path, &code);
      if (path.find("ZWEI") != std::string::npos) {
        EXPECT_EQ(bytes, "zwei\r\n");
      }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kReadError);
    const std::string head = "Laufwerk A: (" + dir / c.file + "): \\" + c.damaged + ": Archiv besch\u00e4digt: ";
    EXPECT_EQ(err.rfind(head, 0), 0u) << err;
    // One line, libarchive's own line end taken off its text.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_GT(err.size(), head.size() + 1) << "says what is wrong";
    EXPECT_EQ(err.find("\u25D9"), std::string::npos) << "no line end shown as a glyph: " << err;
  }
}

}  // namespace
}  // namespace qz::platform

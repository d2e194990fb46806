// The tree copy engine on temporary drive folders: A: the medium, C: the
// hard disk, its lines read off a memory console whose text window is the
// whole screen.
#include "install/copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/paths.h"
#include "media_files.h"
#include "platform/console/console.h"
#include "platform/host/text/cp437.h"
#include "platform/host/sys/sys_io.h"
#include "screen_harness.h"
#include "sys_faults.h"
#include "test_support.h"

namespace qz {
namespace {

namespace pf = platform;

using test::Content;

// Each test starts with an empty A: folder and an existing C:\KALKULO. Tests with a table of cases
// call Map again for every row, because the expected screen of a row holds that row's lines alone.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("a");
    dir.MakeDir("c/KALKULO");
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
  }
  // Drives as given, the current directory A:\, a fresh unit and its
  // output window over the whole screen.
  void Map(const test::Env& env) {
    // The host mapping and the memory console are put in place before PathInit and CopyInit run,
    // and the output window opens last. Expected lines therefore start at row 1 of an 80 by 25
    // screen.
    test::UseHost(env, dir / "a");
    dev = &pf::UseMemoryConsole();
    PathInit();
    CopyInit();
    CopyOpenWindow(1, 1, 80, 25, pf::kBlankAttr);
  }
  // The lines written so far are `rows`, and nothing else.
  std::string Lines(std::vector<std::string> rows) {
    // Rows are written as code page 437 bytes, as the program prints them, and turned into UTF-8
    // here for the comparison; byte \x81 becomes the u umlaut. The vector is taken by value so
    // that it can be converted in place.
    for (auto& r : rows) r = pf::Cp437ToUtf8(r);
    // An empty result means that the screen matches, so callers compare with "" and a mismatch
    // shows up as the text of the difference.
    return test::ScreenDiff(*dev, rows);
  }
  void SetPaths(const std::string& target) {
    CopySetPaths("A:\\", target);
    ASSERT_EQ(CopyError(), 0) << dev->ScreenText();
  }
  // New for each TEST_F but shared by the rows of a table inside one, which is why rows that need
  // a clean source or target remove and rebuild the folders themselves.
  test::TempDir dir;
  // Set by each Map call to the console just installed; null until SetUp has run.
  pf::MemoryDevice* dev = nullptr;
};

TEST_F(CopyTest, RootFilesInDirectoryOrderWithoutInstallExe) {
  dir.Write("a/INSTALL.EXE", "MZ installer");
  // QZ.TEX is written before QZ.EXE while the expected lines name QZ.EXE first, so the order comes
  // from the directory search and not from the order of creation.
  dir.Write("a/QZ.TEX", Content(1, 3000));
  dir.Write("a/QZ.EXE", Content(2, 5000));
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 0);
  // The count is 2 although three files lie in the root: the skipped INSTALL.EXE gets neither a
  // COPY line nor a place in the count. The final "" is the empty row after the count.
  EXPECT_EQ(Lines({"COPY   A:\\QZ.EXE", "COPY   A:\\QZ.TEX", "2 Datei(en) kopiert.", ""}), "");
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), Content(1, 3000));
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.EXE"), Content(2, 5000));
  EXPECT_FALSE(dir.Exists("c/KALKULO/INSTALL.EXE"));
  EXPECT_EQ(CopySourceDir, "A:\\");
  // The target was given without a closing backslash and is kept with one, so that file names can
  // be appended directly.
  EXPECT_EQ(CopyTargetDir, "C:\\KALKULO\\");
}

TEST_F(CopyTest, OneLevelOfSubdirectoriesMadeAndCopied) {
  dir.Write("a/QZ.TEX", "texte");
  dir.Write("a/DATEN/BERICHT.KLK", "bericht");
  dir.Write("a/DATEN/INSTALL.EXE", "also skipped here");
  dir.Write("a/DATEN/ALT/VORJAHR.KLK", "too deep");
  // An empty subdirectory is still made and reports 0 files without an error, whereas an empty
  // root ends with error 2, as EmptyMediumFindsNothing shows.
  dir.MakeDir("a/LEER");
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 0);
  // The root's files and their count come first, then one block per subdirectory: MKDIR with an
  // empty row, the COPY lines, the count with an empty row. ALT lies two levels down and appears
  // nowhere.
  EXPECT_EQ(Lines({"COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", "",                      //
                   "MKDIR  C:\\KALKULO\\DATEN", "",                                          //
                   "COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", "",             //
                   "MKDIR  C:\\KALKULO\\LEER", "", "0 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "bericht");
  EXPECT_FALSE(dir.Exists("c/KALKULO/DATEN/ALT"));
  EXPECT_FALSE(dir.Exists("c/KALKULO/DATEN/INSTALL.EXE"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c/KALKULO/LEER"));
  // The directories are back at the root pair.
  EXPECT_EQ(CopySourceDir, "A:\\");
  EXPECT_EQ(CopyTargetDir, "C:\\KALKULO\\");
}

TEST_F(CopyTest, EmptyMediumFindsNothing) {
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  // A medium with neither files nor subdirectories is an error and not a run of zero files, so no
  // count line follows the message.
  EXPECT_EQ(CopyError(), 2);
  EXPECT_EQ(Lines({"Fehler 2 : Datei nicht gefunden."}), "");
}

TEST_F(CopyTest, ErrorTextOfEveryCodeAndOfUnknownOnes) {
  // Positive codes print their number, the engine's own negative ones print text alone, and 0
  // gives an empty string. A code without a text of its own falls back to the unknown form with
  // its sign kept, checked out to both ends of the 16-bit range.
  const struct {
    std::int16_t code;
    std::string text;
  } cases[] = {
      {0, ""},
      {2, "Fehler 2 : Datei nicht gefunden."},
      {3, "Fehler 3 : Pfad nicht gefunden."},
      {4, "Fehler 4 : Zuviele offene Dateien."},
      {5, "Fehler 5 : Datei Zugriff abgelehnt."},
      {6, "Fehler 6 : Datei-Fehler."},
      {12, "Fehler 12 : Datei-Fehler."},
      {15, "Fehler 15 : Festplatte nicht gefunden. Dr\u00fccken Sie Esc."},
      {101, "Fehler 101 : Disk ist voll."},
      {150, "Fehler 150 : Disk ist schreibgesch\u00fctzt."},
      {152, "Fehler 152 : Laufwerk nicht bereit."},
      {-1, "Fehler : Kein Quellen-Pfadname."},
      {-2, "Fehler : Kein Ziel-Pfadname."},
      {-3, "Fehler : Dir-Liste ist voll."},
      {-4, "Fehler : Quellen-Pfad und Ziel-Pfad sind gleich."},
      {-5, "^C"},
      {-6, "Fehler : Ziel-Pfad liegt im Quellen-Pfad."},
      {-7, "Fehler : Quellen-Datei und Ziel-Datei sind gleich."},
      {7, "Fehler 7 : Unbekannter Fehler"},
      {-9, "Fehler -9 : Unbekannter Fehler"},
      {1, "Fehler 1 : Unbekannter Fehler"},
      {100, "Fehler 100 : Unbekannter Fehler"},
      {32767, "Fehler 32767 : Unbekannter Fehler"},
      {-32768, "Fehler -32768 : Unbekannter Fehler"},
  };
  // CopyErrorText returns code page 437 bytes, so the result is converted before it meets the
  // UTF-8 text of the table.
  for (const auto& c : cases) EXPECT_EQ(pf::Cp437ToUtf8(CopyErrorText(c.code)), c.text) << c.code;
}

TEST_F(CopyTest, SetPathsRefusesWhatCannotBeCopied) {
  const struct {
    std::string source, target;
    std::int16_t code;
    // Expected rows in code page 437. The literals split after \x81 where a "c" follows, because c
    // is a hex digit and would be read as part of the escape; before the "t" of another message no
    // split is needed.
    std::vector<std::string> lines;
  } cases[] = {
      {"", "C:\\KALKULO", -1, {"Fehler : Kein Quellen-Pfadname."}},
      {"A:\\", "", -2, {"Fehler : Kein Ziel-Pfadname."}},
      {"A:\\", "A:\\", -4, {"Fehler : Quellen-Pfad und Ziel-Pfad sind gleich."}},
      {"A:\\", "D:\\KALKULO", 15, {"Fehler 15 : Festplatte nicht gefunden. Dr\x81" "cken Sie Esc."}},
      {"A:\\", "C:\\FEHLT", 3, {"Fehler 3 : Pfad nicht gefunden."}},
      // The source's failure stands although the target is good.
      {"A:\\FEHLT", "C:\\KALKULO", 3, {"Fehler 3 : Pfad nicht gefunden."}},
      {"A:\\FEHLT", "D:\\", 3, {"Fehler 3 : Pfad nicht gefunden.", "Fehler 15 : Festplatte nicht gefunden. Dr\x81" "cken Sie Esc."}},
      {"A:\\", "c:\\kalkulo\\", 0, {}},
  };
  for (const auto& c : cases) {
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    // A marker that no valid path equals. It shows whether a refusal with a negative code came
    // before the directories were assigned.
    CopySourceDir = "unset";
    CopySetPaths(c.source, c.target);
    EXPECT_EQ(CopyError(), c.code) << c.source << " " << c.target;
    EXPECT_EQ(Lines(c.lines), "") << c.source << " " << c.target;
    if (c.code < 0) {
      EXPECT_EQ(CopySourceDir, "unset") << "no directories set";
    }
  }
  EXPECT_EQ(CopySourceDir, "A:\\");
  EXPECT_EQ(CopyTargetDir, "C:\\KALKULO\\");
}

TEST_F(CopyTest, TargetInsideTheSourceTreeIsRefusedBeforeAnyCopy) {
  dir.Write("a/QZ.TEX", "texte");
  dir.Write("a/DATEN/BERICHT.KLK", "bericht");
  const struct {
    test::Env env;
    std::string target;
    std::int16_t code;
  } cases[] = {
      // C: is A:'s own folder, under another letter.
      {{{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "a"}}, "C:\\", -4},
      {{{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "a"}}, "C:\\DATEN", -6},
      // C: holds A:'s folder: C:\A\DATEN is the source's own DATEN.
      {{{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir.Path()}}, "C:\\A\\DATEN", -6},
      {{{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir.Path()}}, "C:\\A", -4},
      // Beside the source is fine.
      {{{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir.Path()}}, "C:\\C\\KALKULO", 0},
  };
  for (const auto& c : cases) {
    Map(c.env);
    CopySetPaths("A:\\", c.target);
    const std::int16_t code = CopyError();
    EXPECT_EQ(code, c.code) << c.target;
    // For code 0 the error text is empty, so the expected screen is one blank row, which equals a
    // screen with nothing written.
    EXPECT_EQ(Lines({CopyErrorText(c.code)}), "") << c.target;
  }
  // The source must come through unchanged, and no QZ.TEX may turn up in its DATEN folder, which
  // is where copying into the tree would have put it.
  EXPECT_EQ(dir.Read("a/QZ.TEX"), "texte");
  EXPECT_EQ(dir.Read("a/DATEN/BERICHT.KLK"), "bericht");
  EXPECT_FALSE(dir.Exists("a/DATEN/QZ.TEX"));
}

TEST_F(CopyTest, TargetThatIsTheSourceFileIsRefusedAndTheRunGoesOn) {
  dir.Write("a/BERICHT.KLK", "bericht");
  dir.Write("a/QZ.TEX", Content(3, 4000));
  dir.Write("a/ZZ.KLK", "zz");
  // A hard link gives the target the source's own inode, and the symbolic link below reaches the
  // source by name. Emptying either target on opening would destroy the source, so the sameness
  // has to be found before that. Both drives lie under one temporary folder, which a hard link
  // needs, as it cannot cross file systems.
  ASSERT_EQ(::link((dir / "a/QZ.TEX").c_str(), (dir / "c/KALKULO/QZ.TEX").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "a/BERICHT.KLK").c_str(), (dir / "c/KALKULO/BERICHT.KLK").c_str()), 0);
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  // The code of the whole run is that of the last file. ZZ.KLK succeeds after two refusals, so 0
  // is left and the refusals show on the screen alone.
  EXPECT_EQ(CopyError(), 0);
  EXPECT_EQ(Lines({"COPY   A:\\BERICHT.KLK", "Fehler : Quellen-Datei und Ziel-Datei sind gleich.",  //
                   "COPY   A:\\QZ.TEX", "Fehler : Quellen-Datei und Ziel-Datei sind gleich.",      //
                   "COPY   A:\\ZZ.KLK", "1 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("a/QZ.TEX"), Content(3, 4000));
  EXPECT_EQ(dir.Read("a/BERICHT.KLK"), "bericht");
  EXPECT_EQ(dir.Read("c/KALKULO/ZZ.KLK"), "zz");
}

// System calls that fail the way a disk does.
struct Fault {
  // Counted down only while writeErrno is set. With 1, the first write passes and the second
  // fails.
  static inline int writesLeft = 0;  // good writes before the failure
  static inline int writeErrno = 0;
  // Good reads before the event; a negative value switches it off. With 1, the first read passes
  // and the second is hit.
  static inline int readsLeft = -1;
  static inline int readErrno = 0;
  // Chooses what happens at the counted read: the break handler runs and the read then goes ahead,
  // or the read fails with readErrno.
  static inline bool breakOnRead = false;
  static ssize_t Write(int fd, const void* buf, std::size_t n) {
    if (writeErrno != 0 && writesLeft-- == 0) {
      errno = writeErrno;
      // Clearing the error makes the fault strike once, so the next file can be written and show
      // that the run goes on.
      writeErrno = 0;
      return -1;
    }
    return ::write(fd, buf, n);
  }
  static ssize_t Read(int fd, void* buf, std::size_t n) {
    // The decrement takes the counter from 0 to -1 as the event fires, which also switches it off
    // for later reads.
    if (readsLeft >= 0 && readsLeft-- == 0) {
      if (breakOnRead) {
        CopyBreakHandler();  // the break key, while a file is being copied
      } else {
        errno = readErrno;
        return -1;
      }
    }
    return ::read(fd, buf, n);
  }
  // Replaces the entries in the system-call table, so both callers do it inside a block that holds
  // a pf::ScopedSys. Write and Read call the global functions directly; going through pf::Sys()
  // would lead back into themselves.
  static void Arm() {
    pf::Sys().write = &Write;
    pf::Sys().read = &Read;
  }
};

TEST_F(CopyTest, FailedReadOrWriteDeletesThePartialTargetAndGoesOn) {
  const struct {
    int writesLeft, writeErrno, readsLeft, readErrno;
    std::string message;
  } cases[] = {
      {1, ENOSPC, -1, 0, "Fehler 101 : Disk ist voll."},
      {2, EDQUOT, -1, 0, "Fehler 101 : Disk ist voll."},
      {0, EROFS, -1, 0, "Fehler 150 : Disk ist schreibgesch\x81tzt."},
      {0, 0, 1, EIO, "Fehler 100 : Unbekannter Fehler"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "c/KALKULO");
    dir.MakeDir("c/KALKULO");
    dir.Write("c/KALKULO/A.DAT", "an older copy");  // kept, and back in its place after the failure
    dir.Write("a/A.DAT", Content(4, 3 * kCopyBlockSize + 100));
    dir.Write("a/B.DAT", Content(5, 100));
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    SetPaths("C:\\KALKULO");
    Fault::writesLeft = c.writesLeft;
    Fault::writeErrno = c.writeErrno;
    Fault::readsLeft = c.readsLeft;
    Fault::readErrno = c.readErrno;
    Fault::breakOnRead = false;
    {
      pf::ScopedSys sys;
      Fault::Arm();
      CopyTree("*.*");
    }
    EXPECT_EQ(CopyError(), 0) << c.message << ": the last file succeeded";
    EXPECT_EQ(Lines({"COPY   A:\\A.DAT", c.message, "COPY   A:\\B.DAT", "1 Datei(en) kopiert.", ""}), "") << c.message;
    EXPECT_EQ(dir.Read("c/KALKULO/A.DAT"), "an older copy") << c.message << ": the old file never lost";
    EXPECT_EQ(dir.Read("c/KALKULO/B.DAT"), Content(5, 100)) << c.message;
  }
}

// The target side of a copy failing where the disk says so: at the
// creation, at the close (a disk that reports full only then), at mkdir.
struct TargetFault {
  static inline int createErrno = 0;
  static inline int createsLeft = 0;  // good creations before the failure
  static inline int closeErrno = 0;
  static inline int mkdirErrno = 0;
  static inline int createdFd = -1;
  static int Open(const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0 && createErrno != 0 && createsLeft-- <= 0) {
      errno = createErrno;
      createErrno = 0;
      return -1;
    }
    const int fd = ::open(path, flags, mode);
    if ((flags & O_CREAT) != 0) createdFd = fd;
    return fd;
  }
  static int Close(int fd) {
    const int rc = ::close(fd);
    if (fd == createdFd && closeErrno != 0) {
      createdFd = -1;
      errno = closeErrno;
      closeErrno = 0;
      return -1;
    }
    return rc;
  }
  static int Mkdir(const char* path, mode_t mode) {
    if (mkdirErrno != 0) {
      errno = mkdirErrno;
      return -1;
    }
    return ::mkdir(path, mode);
  }
};

TEST_F(CopyTest, TargetSideFailuresLeaveNoFileBehind) {
  const struct {
    int createErrno, closeErrno, mkdirErrno;
    std::vector<std::string> lines;
  } cases[] = {
      {EROFS, 0, 0,
       {"COPY   A:\\A.DAT", "Fehler 150 : Disk ist schreibgesch\x81tzt.", "COPY   A:\\B.DAT", "1 Datei(en) kopiert.", "",
        "COPY   A:\\DATEN\\C.DAT", "1 Datei(en) kopiert.", ""}},
      {0, ENOSPC, 0,
       {"COPY   A:\\A.DAT", "Fehler 101 : Disk ist voll.", "COPY   A:\\B.DAT", "1 Datei(en) kopiert.", "",
        "COPY   A:\\DATEN\\C.DAT", "1 Datei(en) kopiert.", ""}},
      {0, 0, EROFS,
       {"COPY   A:\\A.DAT", "COPY   A:\\B.DAT", "2 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\NEU\\DATEN",
        "Fehler 150 : Disk ist schreibgesch\x81tzt."}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "c/KALKULO");
    dir.MakeDir("c/KALKULO/NEU");
    dir.Write("a/A.DAT", Content(9, 5000));
    dir.Write("a/B.DAT", Content(10, 10));
    dir.Write("a/DATEN/C.DAT", "c");
    // With DATEN already there no MKDIR line is printed and C.DAT can be copied. The mkdir row
    // leaves it out, so the engine has to try to make it.
    if (c.mkdirErrno == 0) dir.MakeDir("c/KALKULO/NEU/DATEN");
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    SetPaths("C:\\KALKULO\\NEU");
    TargetFault::createErrno = c.createErrno;
    TargetFault::closeErrno = c.closeErrno;
    TargetFault::mkdirErrno = c.mkdirErrno;
    TargetFault::createdFd = -1;
    {
      pf::ScopedSys sys;
      sys->open = &TargetFault::Open;
      sys->close = &TargetFault::Close;
      sys->mkdir = &TargetFault::Mkdir;
      CopyTree("*.*");
    }
    EXPECT_EQ(Lines(c.lines), "") << c.lines[1];
    // A.DAT may exist only in the mkdir row, where its own copy went well. A failed creation makes
    // no file, and one whose close fails must be deleted although its bytes were written.
    EXPECT_EQ(dir.Exists("c/KALKULO/NEU/A.DAT"), c.mkdirErrno != 0) << c.lines[1];
    EXPECT_EQ(dir.Read("c/KALKULO/NEU/B.DAT"), Content(10, 10)) << c.lines[1];
  }
}

TEST_F(CopyTest, ReadOnlyMediumInstallsWithItsSubdirectories) {
  // As a CD copy has it: files 444, folders 555.
  dir.Write("a/FEST.KLK", "read-only");
  dir.Write("a/QZ.TEX", "texte");
  dir.Write("a/DATEN/BERICHT.KLK", "bericht");
  ASSERT_EQ(::chmod((dir / "a/FEST.KLK").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "a/QZ.TEX").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "a/DATEN/BERICHT.KLK").c_str(), 0444), 0);
  // The folder is closed last, since no file could be written into it afterwards. If the target
  // folder took over mode 555, BERICHT.KLK could not be created in it. The end of the test sets
  // 755 again, as removing an entry needs write permission on its folder.
  ASSERT_EQ(::chmod((dir / "a/DATEN").c_str(), 0555), 0);
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 0);
  EXPECT_EQ(Lines({"COPY   A:\\FEST.KLK", "COPY   A:\\QZ.TEX", "2 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\DATEN",
                   "", "COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("c/KALKULO/FEST.KLK"), "read-only");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "bericht");
  ::chmod((dir / "a/DATEN").c_str(), 0755);
}

TEST_F(CopyTest, FailedLastFileDoesNotSkipAnExistingSubdirectory) {
  dir.Write("a/ZZ.KLK", "last of the root");
  // ZZ.KLK is the last file of the root, so its error 5 is still the current code when the
  // subdirectories begin. DATEN must be entered all the same; it exists, hence no MKDIR line.
  dir.MakeDir("c/KALKULO/ZZ.KLK");  // a folder in its place: the target cannot be made
  dir.Write("a/DATEN/BERICHT.KLK", "bericht");
  dir.MakeDir("c/KALKULO/DATEN");
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(Lines({"COPY   A:\\ZZ.KLK", "Fehler 5 : Datei Zugriff abgelehnt.", "0 Datei(en) kopiert.", "",
                   "COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "bericht");
}

TEST_F(CopyTest, SubdirectoryThatCannotBeMadeIsSkipped) {
  dir.Write("a/QZ.TEX", "texte");
  dir.Write("a/DATEN/BERICHT.KLK", "bericht");
  dir.Write("c/KALKULO/DATEN", "a file in the way");
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  // The failed MKDIR is the last step, so its code is what remains. The subdirectory gets no COPY
  // and no count line, while the root's file stays copied.
  EXPECT_EQ(CopyError(), 5);
  EXPECT_EQ(Lines({"COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\DATEN",
                   "Fehler 5 : Datei Zugriff abgelehnt."}),
            "");
}

// The path is printed expanded, in upper case and without its closing backslash, and an empty row
// follows only on success. An existing folder gives 5, a missing parent gives 3 and is not made
// along the way.
TEST_F(CopyTest, MakeDirCreatesOneLevel) {
  const struct {
    std::string path;
    std::int16_t code;
    std::vector<std::string> lines;
  } cases[] = {
      {"c:\\neu\\", 0, {"MKDIR  C:\\NEU", ""}},
      {"C:\\KALKULO", 5, {"MKDIR  C:\\KALKULO", "Fehler 5 : Datei Zugriff abgelehnt."}},
      {"C:\\FEHLT\\NEU", 3, {"MKDIR  C:\\FEHLT\\NEU", "Fehler 3 : Pfad nicht gefunden."}},
      {"D:\\NEU", 15, {"MKDIR  D:\\NEU", "Fehler 15 : Festplatte nicht gefunden. Dr\x81" "cken Sie Esc."}},
  };
  for (const auto& c : cases) {
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    CopyMakeDir(c.path);
    EXPECT_EQ(CopyError(), c.code) << c.path;
    EXPECT_EQ(Lines(c.lines), "") << c.path;
  }
  // Looks at the folder of the first row after all rows have run: given as c:\neu\, it is NEU on
  // the host.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c/NEU")) << "made with its expanded name";
}

TEST_F(CopyTest, BreakBetweenFilesFinishesTheCurrentFileThenStops) {
  dir.Write("a/1.DAT", Content(6, 100));
  dir.Write("a/2.DAT", Content(7, 5 * kCopyBlockSize));
  dir.Write("a/3.DAT", Content(8, 100));
  dir.Write("a/DATEN/4.DAT", "four");
  SetPaths("C:\\KALKULO");
  // The sixth read fires the break: three belong to 1.DAT, two more to the first blocks of 2.DAT.
  Fault::readsLeft = 5;  // 1.DAT takes three reads; the break comes at 2.DAT's third block
  Fault::breakOnRead = true;
  // Switches off the write fault an earlier test may have left armed. writesLeft and readErrno
  // need no value, as neither is used in this setting.
  Fault::writeErrno = 0;
  {
    pf::ScopedSys sys;
    Fault::Arm();
    CopyTree("*.*");
  }
  const std::int16_t code = CopyError();
  EXPECT_EQ(code, kCopyBreak);
  EXPECT_EQ(CopyErrorText(code), "^C");
  EXPECT_EQ(Lines({"COPY   A:\\1.DAT", "COPY   A:\\2.DAT"}), "") << "no count line";
  EXPECT_EQ(dir.Read("c/KALKULO/2.DAT"), Content(7, 5 * kCopyBlockSize)) << "the current file is finished";
  EXPECT_FALSE(dir.Exists("c/KALKULO/3.DAT"));
  EXPECT_FALSE(dir.Exists("c/KALKULO/DATEN"));
  // The flag stays: every later step ends at once, writing nothing.
  CopyMakeDir("C:\\NEU");
  EXPECT_EQ(CopyError(), kCopyBreak);
  CopyFile("A:\\3.DAT", "C:\\KALKULO\\3.DAT");
  EXPECT_EQ(CopyError(), kCopyBreak);
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), kCopyBreak);
  EXPECT_FALSE(dir.Exists("c/NEU"));
  EXPECT_FALSE(dir.Exists("c/KALKULO/3.DAT"));
  EXPECT_EQ(Lines({"COPY   A:\\1.DAT", "COPY   A:\\2.DAT"}), "");
}

// Does nothing; its address serves to recognise the handler that was installed before the window
// opened.
void MarkerHandler() {}

TEST_F(CopyTest, WindowCatchesTheBreakOnlyWhileOpen) {
  // SetUp has already opened a window, so it is closed first; otherwise the marker would be
  // installed on top of the copy's handler.
  CopyCloseWindow();
  pf::BreakInstall(MarkerHandler);
  pf::Console& con = pf::Con();
  con.SetAttr(0x1E);
  con.SetWindow({1, 1, 80, 25});
  // Fills 24 rows and not 25, because a character in the last cell of the window would scroll the
  // screen. Row 25 is left out of the checks below for that reason.
  con.Write(std::string(80 * 24, 'X'));
  CopyOpenWindow(5, 5, 72, 12, 0x07);
  // BreakInstall returns the handler it replaces, so installing the expected one again reads the
  // current handler without changing it.
  EXPECT_EQ(pf::BreakInstall(CopyBreakHandler), CopyBreakHandler) << "the copy's handler while open";
  // The opening takes column, row, width and height, while the window is kept by its corners: 5 +
  // 72 - 1 = 76 and 5 + 12 - 1 = 16.
  EXPECT_EQ(con.Window(), (pf::TextWindow{5, 5, 76, 16}));
  EXPECT_EQ(con.Attr(), 0x07);
  for (int i = 1; i <= 30; ++i) pf::ConsoleWriteLine("Zeile " + std::to_string(i));
  for (int row = 1; row <= 24; ++row) {
    const std::string text = dev->Row(row);
    if (row < 5 || row > 16) {
      EXPECT_EQ(text, std::string(80, 'X')) << "row " << row << " outside is untouched";
    } else {
      // The last 11 lines and the cursor's empty row, scrolled inside.
      const std::string line = row == 16 ? "" : "Zeile " + std::to_string(row + 15);
      EXPECT_EQ(text, "XXXX" + line + std::string(72 - line.size(), ' ') + "XXXX") << "row " << row;
    }
  }
  CopyCloseWindow();
  EXPECT_EQ(con.Window(), (pf::TextWindow{1, 1, 80, 25}));
  EXPECT_EQ(con.Attr(), 0x1E);
  CopyCloseWindow();  // twice: the same state again
  EXPECT_EQ(con.Window(), (pf::TextWindow{1, 1, 80, 25}));
  EXPECT_EQ(pf::BreakInstall(MarkerHandler), MarkerHandler) << "the handler found at the opening is back";
  // Opened twice without a close: the handler to put back is still the
  // one found before the first.
  CopyOpenWindow(5, 5, 72, 12, 0x07);
  CopyOpenWindow(5, 5, 72, 12, 0x07);
  CopyCloseWindow();
  EXPECT_EQ(pf::BreakInstall(nullptr), MarkerHandler);
}

// Names of `width` characters, sorted as the directory search gives them.
std::string Name(int i, int width) {
  // Name(1, 8) is D0000001: one letter, six zeros, one digit. The padding makes the order of names
  // follow the numbers. The digits must fit into width - 1 places, since the unsigned subtraction
  // would wrap.
  std::string n = std::to_string(i);
  return "D" + std::string(static_cast<std::size_t>(width - 1) - n.size(), '0') + n;
}

TEST_F(CopyTest, SubdirectoryListHoldsUpTo255Characters) {
  // 28 names of 8 characters make a list of 28 * 9 characters with a ";"
  // before each; a last name fits while that length plus its own stays
  // below 255.
  const struct {
    // 28 * 9 = 252, so ZZ gives 254 and fits, while ZZZ gives 255 and does not.
    std::string last;
    bool listed;
  } cases[] = {{"ZZ", true}, {"ZZZ", false}};
  for (const auto& c : cases) {
    // The source is built anew for each row; a ZZ left from the first would be listed before ZZZ
    // in the second.
    std::filesystem::remove_all(dir / "a");
    std::filesystem::remove_all(dir / "c/KALKULO");
    dir.MakeDir("c/KALKULO");
    std::string want;
    for (int i = 1; i <= 28; ++i) {
      dir.Write("a/" + Name(i, 8) + "/F.DAT", "f");
      want += (i > 1 ? ";" : "") + Name(i, 8);
    }
    dir.Write("a/" + c.last + "/F.DAT", "f");
    dir.Write("a/ZZZZ/F.DAT", "after the full list");
    if (c.listed) want += ";" + c.last;
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    EXPECT_EQ(CopyListSubdirs("A:\\"), want) << c.last;
    // Both rows end with a full list. Where ZZ was taken, the length has grown to 255 and ZZZZ no
    // longer fits; where ZZZ was refused, 252 + 4 is too long as well.
    EXPECT_EQ(CopyError(), kCopyListFull) << c.last;
    EXPECT_EQ(Lines({"Fehler : Dir-Liste ist voll."}), "") << "said when it happens: " << c.last;
    // The search attribute shared with the path code must be back at its general value even when
    // listing stops early.
    EXPECT_EQ(pathFindAttr, pf::kAttrAny);
    // SetPaths requires error 0, so the full list just reported must not hold up later steps the
    // way a break does.
    SetPaths("C:\\KALKULO");
    CopyTree("*.*");
    EXPECT_EQ(dir.Exists("c/KALKULO/" + c.last + "/F.DAT"), c.listed) << c.last;
    EXPECT_TRUE(dir.Exists("c/KALKULO/" + Name(28, 8) + "/F.DAT")) << "the listed ones are copied";
    EXPECT_FALSE(dir.Exists("c/KALKULO/ZZZZ"));
  }
}

// A medium that fails under the copy: an entry that cannot be looked at is
// not copied and says so under its name, a subdirectory that cannot be
// read says why instead of "0 Datei(en) kopiert.", and the run goes on.
TEST_F(CopyTest, EntriesThatCannotBeLookedAtOrReadAreReportedNotSkipped) {
  dir.Write("a/A.DAT", "a");
  dir.Write("a/B.DAT", "b");
  dir.Write("a/C.DAT", "c");
  dir.Write("a/DATEN/D.DAT", "d");
  const std::string kRead = "Fehler 100 : Unbekannter Fehler";
  {
    test::SysFault fault(test::FaultAt::kStat, dir / "a/B.DAT", EIO);
    SetPaths("C:\\KALKULO");
    CopyTree("*.*");
    EXPECT_EQ(CopyError(), 0) << "the last file was copied";
    EXPECT_EQ(Lines({"COPY   A:\\A.DAT", "COPY   A:\\B.DAT", kRead, "COPY   A:\\C.DAT", "2 Datei(en) kopiert.", "",
                     "MKDIR  C:\\KALKULO\\DATEN", "", "COPY   A:\\DATEN\\D.DAT", "1 Datei(en) kopiert.", ""}),
              "");
    EXPECT_FALSE(dir.Exists("c/KALKULO/B.DAT"));
    EXPECT_EQ(dir.Read("c/KALKULO/C.DAT"), "c");
  }
  // With the target folder gone, DATEN has to be made again and its MKDIR line appears before the
  // failed reading. The fault is declared after this set-up and stays in force to the end of the
  // test.
  std::filesystem::remove_all(dir / "c/KALKULO");
  dir.MakeDir("c/KALKULO");
  Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
  test::SysFault fault(test::FaultAt::kReadDir, dir / "a/DATEN", ENXIO);
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 152);
  EXPECT_EQ(Lines({"COPY   A:\\A.DAT", "COPY   A:\\B.DAT", "COPY   A:\\C.DAT", "3 Datei(en) kopiert.", "",
                   "MKDIR  C:\\KALKULO\\DATEN", "", "Fehler 152 : Laufwerk nicht bereit."}),
            "");
}

// Standard input, for as long as it lives: a pipe that holds `keys`,
// its writing end closed, so that a read of the console ends at once.
class KeysOnStandardInput {
 public:
  explicit KeysOnStandardInput(const std::string& keys) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    EXPECT_EQ(::write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ::close(p[1]);
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(p[0], STDIN_FILENO);
    ::close(p[0]);
  }
  ~KeysOnStandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  KeysOnStandardInput(const KeysOnStandardInput&) = delete;
  KeysOnStandardInput& operator=(const KeysOnStandardInput&) = delete;
  // What is still unread.
  static std::string Unread() {
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::fcntl(STDIN_FILENO, F_SETFL, flags);
    return out;
  }

 private:
  int saved_ = -1;
};

// A file on the medium whose name is a device's (CON, NUL, PRN, AUX,
// LPT1, with any extension) is the file the search found: it is read as a
// file, its copy is a file of that name, and neither the console nor the
// null device takes part: the keys waiting stay unread.
TEST_F(CopyTest, DeviceNamesOnTheMediumAreFilesAndAreCopied) {
  if (const std::string tool = test::MissingTool({"bsdtar", "mkfs.fat", "mcopy"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  const std::vector<std::string> names = {"AUX.DAT", "CON.TXT", "LPT1.X", "NUL.TXT", "PRN.KLK"};
  for (std::size_t i = 0; i < names.size(); ++i) dir.Write("src/" + names[i], Content(static_cast<int>(i) + 20, 300 + i));
  for (const std::string n : {"CON.TXT", "NUL.TXT"}) dir.Write("fat/" + n, dir.Read("src/" + n));
  for (const std::string& n : names) {
    std::string lower = n;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    dir.Write("zip/" + lower, dir.Read("src/" + n));
  }
  ASSERT_EQ(std::system(("cd " + test::ShellQuote(dir / "zip") + " && bsdtar -a -cf ../m.zip *").c_str()), 0);
  // mtools gives the short names aliases (CON~1); the entries are set to
  // the names themselves, as DOS wrote them.
  const std::string img = dir / "m.img";
  ASSERT_EQ(std::system(("mkfs.fat -C " + test::ShellQuote(img) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                         test::ShellQuote(img) + " " + test::ShellQuote(dir / "fat") + "/* ::/")
                            .c_str()),
            0);
  std::string image = dir.Read("m.img");
  for (const std::string alias : {"CON~1   TXT", "NUL~1   TXT"}) {
    const auto at = image.find(alias);
    ASSERT_NE(at, std::string::npos) << alias;
    image.replace(at, 11, alias.substr(0, 3) + "     TXT");
  }
  dir.Write("m.img", image);
  const struct {
    const char* medium;
    std::vector<std::string> names;
  } media[] = {{"src", names}, {"m.zip", names}, {"m.img", {"CON.TXT", "NUL.TXT"}}};
  for (const auto& m : media) {
    SCOPED_TRACE(m.medium);
    std::filesystem::remove_all(dir / "c/KALKULO");
    dir.MakeDir("c/KALKULO");
    Map({{"QZ_DRIVE_A", dir / m.medium}, {"QZ_DRIVE_C", dir / "c"}});
    KeysOnStandardInput keys("getippt\r");
    SetPaths("C:\\KALKULO");
    CopyTree("*.*");
    EXPECT_EQ(CopyError(), 0);
    std::vector<std::string> want;
    for (const std::string& n : m.names) want.push_back("COPY   A:\\" + n);
    want.insert(want.end(), {std::to_string(m.names.size()) + " Datei(en) kopiert.", ""});
    EXPECT_EQ(Lines(want), "");
    for (const std::string& n : m.names) EXPECT_EQ(dir.Read("c/KALKULO/" + n), dir.Read("src/" + n)) << n;
    EXPECT_EQ(KeysOnStandardInput::Unread(), "getippt\r") << "the keys stay the keyboard's";
  }
}

// A read of the medium file that fails in the middle of a file of a FAT
// image or of a ZIP entry is that file's read failure, as on a folder: its
// COPY line, "Fehler 100", no partial copy, and the copy goes on.
TEST_F(CopyTest, ReadErrorInsideAMediumFileIsThatFilesFailure) {
  if (const std::string tool = test::MissingTool(test::MediumTools()); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  const std::string big = Content(30, 1300000);
  for (const auto& [file, kind] : {std::pair{"m.img", test::MediumKind::kFatImage}, std::pair{"m.zip", test::MediumKind::kZip}}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(dir / "c/KALKULO");
    dir.MakeDir("c/KALKULO");
    const std::string medium = dir / file;
    const std::string data = kind == test::MediumKind::kZip ? big : big.substr(0, 300000);
    ASSERT_TRUE(test::MakeMedium(kind, medium, {{"A.DAT", data}, {"B.DAT", "b\r\n"}}));
    const std::int64_t middle = test::OffsetIn(medium, data) + static_cast<std::int64_t>(data.size() / 2);
    Map({{"QZ_DRIVE_A", medium}, {"QZ_DRIVE_C", dir / "c"}});
    SetPaths("C:\\KALKULO");
    {
      test::FailCall<&pf::SysIo::pread> fault(EIO, 1, test::ReadCovering(middle));
      CopyTree("*.*");
      EXPECT_EQ(fault.Failures(), 1);
    }
    EXPECT_EQ(Lines({"COPY   A:\\A.DAT", "Fehler 100 : Unbekannter Fehler", "COPY   A:\\B.DAT", "1 Datei(en) kopiert.", ""}),
              "");
    EXPECT_FALSE(dir.Exists("c/KALKULO/A.DAT"));
    EXPECT_EQ(dir.Read("c/KALKULO/B.DAT"), "b\r\n");
  }
}

// A look at an entry that fails as a path (a loop of links, a link through
// a file, a link to a name too long) is that entry's failure: its COPY
// line says so, and the walk goes on with the files and directories after
// it. A link that leads nowhere and one to a fifo are passed over.
TEST_F(CopyTest, EntryWhoseLookFailsAsAPathIsNamedAndTheWalkGoesOn) {
  dir.Write("a/A.DAT", "a");
  dir.Write("a/Z.DAT", "z");
  dir.Write("a/ZDATEN/D.DAT", "d");
  ASSERT_EQ(::symlink("0.LNK", (dir / "a/0.LNK").c_str()), 0);                        // itself, the first entry
  ASSERT_EQ(::symlink("B1.LNK", (dir / "a/B1.LNK").c_str()), 0);                      // itself
  ASSERT_EQ(::symlink("B3.LNK", (dir / "a/B2.LNK").c_str()), 0);                      // a loop of two
  ASSERT_EQ(::symlink("B2.LNK", (dir / "a/B3.LNK").c_str()), 0);
  ASSERT_EQ(::symlink("A.DAT/X", (dir / "a/C.LNK").c_str()), 0);                      // through a file
  ASSERT_EQ(::symlink(std::string(300, 'n').c_str(), (dir / "a/D.LNK").c_str()), 0);  // a name too long
  ASSERT_EQ(::symlink("FEHLT", (dir / "a/E.LNK").c_str()), 0);                        // leads nowhere
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "a/F.LNK").c_str()), 0);
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 0);
  const std::string kPath = "Fehler 3 : Pfad nicht gefunden.";
  EXPECT_EQ(Lines({"COPY   A:\\0.LNK", kPath, "COPY   A:\\A.DAT", "COPY   A:\\B1.LNK", kPath, "COPY   A:\\B2.LNK", kPath, "COPY   A:\\B3.LNK", kPath,
                   "COPY   A:\\C.LNK", kPath, "COPY   A:\\D.LNK", kPath, "COPY   A:\\Z.DAT", "2 Datei(en) kopiert.", "",
                   "MKDIR  C:\\KALKULO\\ZDATEN", "", "COPY   A:\\ZDATEN\\D.DAT", "1 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("c/KALKULO/Z.DAT"), "z");
  EXPECT_EQ(dir.Read("c/KALKULO/ZDATEN/D.DAT"), "d");
}

// CopyPopName shortens the list it is given: it returns the text before the first ";" and removes
// both. The last name has no separator and leaves the list empty, and an empty list yields an
// empty name, which can end a loop.
TEST_F(CopyTest, PopNameTakesNamesFromTheFront) {
  std::string list = "DATEN;HILFE;X";
  EXPECT_EQ(CopyPopName(list), "DATEN");
  EXPECT_EQ(list, "HILFE;X");
  EXPECT_EQ(CopyPopName(list), "HILFE");
  EXPECT_EQ(CopyPopName(list), "X");
  EXPECT_EQ(list, "");
  EXPECT_EQ(CopyPopName(list), "");
  EXPECT_EQ(CopyListSubdirs("A:\\"), "") << "no subdirectories";
}

TEST_F(CopyTest, TargetEntriesThereAlreadyAreTestedAsEver) {
  dir.Write("a/ALT.DAT", "neu");
  dir.Write("a/NUR.DAT", "lesen");
  dir.Write("a/ORDNER.DAT", "datei");
  dir.Write("a/ZZ.DAT", "zz");
  // Longer than the new content, so a copy that did not empty the file first would leave old bytes
  // behind "neu".
  dir.Write("c/KALKULO/alt.dat", "eine aeltere, laengere Kopie");  // found ignoring case
  dir.Write("c/KALKULO/NUR.DAT", "alt");
  ASSERT_EQ(::chmod((dir / "c/KALKULO/NUR.DAT").c_str(), 0444), 0);
  dir.MakeDir("c/KALKULO/ORDNER.DAT");
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(Lines({"COPY   A:\\ALT.DAT", "COPY   A:\\NUR.DAT", "Fehler 5 : Datei Zugriff abgelehnt.",
                   "COPY   A:\\ORDNER.DAT", "Fehler 5 : Datei Zugriff abgelehnt.", "COPY   A:\\ZZ.DAT",
                   "2 Datei(en) kopiert.", ""}),
            "");
  EXPECT_EQ(dir.Read("c/KALKULO/alt.dat"), "neu");
  EXPECT_FALSE(std::filesystem::exists(dir / "c/KALKULO/ALT.DAT")) << "written in place, not beside it";
  // A target that cannot be opened keeps its old content. This differs from a failed read or
  // write, after which the target is deleted.
  EXPECT_EQ(dir.Read("c/KALKULO/NUR.DAT"), "alt");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c/KALKULO/ORDNER.DAT"));
  EXPECT_EQ(dir.Read("c/KALKULO/ZZ.DAT"), "zz");
}

TEST_F(CopyTest, TwoThousandFilesInTwentySubdirectoriesByteForByte) {
  // Sizes around the buffer's edges and between them.
  const std::size_t edges[] = {0, 1, kCopyBlockSize - 1, kCopyBlockSize, kCopyBlockSize + 1, 3 * kCopyBlockSize};
  // Keeps each path with its expected bytes, so the comparison at the end does not depend on the
  // source folder.
  std::vector<std::pair<std::string, std::string>> files;
  int seed = 0;
  for (int d = 0; d <= 20; ++d) {
    const std::string sub = d == 0 ? "" : Name(d, 5) + "/";
    const int count = d == 0 ? 10 : 100;
    for (int f = 0; f < count; ++f, ++seed) {
      // Six of seven seeds take an edge size in turn; the seventh gets a size in between, such as
      // 6 * 37 = 222 for seed 6.
      const std::size_t size = seed % 7 < 6 ? edges[seed % 7] : static_cast<std::size_t>(seed * 37 % 20000);
      files.emplace_back(sub + "F" + std::to_string(f) + ".DAT", Content(seed, size));
      dir.Write("a/" + files.back().first, files.back().second);
    }
  }
  SetPaths("C:\\KALKULO");
  CopyTree("*.*");
  EXPECT_EQ(CopyError(), 0);
  // The window has scrolled: the last lines are at its bottom.
  EXPECT_EQ(dev->Row(23), "100 Datei(en) kopiert.");
  // F99.DAT is the last name in text order, and D0020 the last folder. Below the count on row 23
  // come the empty row and the cursor's row 25.
  EXPECT_EQ(dev->Row(22), "COPY   A:\\" + Name(20, 5) + "\\F99.DAT");
  std::size_t same = 0;
  for (const auto& [name, bytes] : files) same += dir.Read("c/KALKULO/" + name) == bytes ? 1 : 0;
  EXPECT_EQ(same, files.size());
  std::size_t copied = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "c/KALKULO"))
    copied += e.is_regular_file() ? 1 : 0;
  // 10 files in the root and 20 * 100 below it. Counting what is on the disk also catches files
  // that should not be there, which the comparison by name would miss.
  EXPECT_EQ(copied, 2010u);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Files of the host folder `root`, relative, with their bytes.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[std::filesystem::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A second copy into the same folder keeps each old file whose bytes
// differ from the medium's in the first free KALKULO.nnn beside it, in its
// subfolder; equal ones are copied as before and kept nowhere; a run
// without a difference makes no folder. The lines are those of any copy.
TEST_F(CopyTest, ReplacedFilesAreKeptInTheFirstFreeBackupFolder) {
  dir.Write("a/HAUSHALT.KLK", "Haushalt vom Medium");
  dir.Write("a/QZ.TEX", Content(6, 2 * kCopyBlockSize + 5));
  dir.Write("a/DATEN/BERICHT.KLK", Content(7, kCopyBlockSize));
  dir.Write("a/DATEN/NEU.KLK", "neu");
  const std::vector<std::string> lines = {"COPY   A:\\HAUSHALT.KLK",      "COPY   A:\\QZ.TEX",
                                          "2 Datei(en) kopiert.",        "",
                                          "COPY   A:\\DATEN\\BERICHT.KLK", "COPY   A:\\DATEN\\NEU.KLK",
                                          "2 Datei(en) kopiert.",        ""};
  const auto run = [&] {
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    SetPaths("C:\\KALKULO");
    CopyTree("*.*");
    EXPECT_EQ(CopyError(), 0);
    EXPECT_EQ(Lines(lines), "");
  };
  // The user's own edits: one sheet shorter, one of the same size with one
  // byte changed (the last of a block), the text file as installed.
  dir.Write("c/KALKULO/HAUSHALT.KLK", "Haushalt 2026");
  std::string edited = Content(7, kCopyBlockSize);
  edited.back() = static_cast<char>(edited.back() ^ 1);
  dir.Write("c/KALKULO/DATEN/BERICHT.KLK", edited);
  dir.Write("c/KALKULO/QZ.TEX", Content(6, 2 * kCopyBlockSize + 5));
  dir.Write("c/KALKULO.001", "a file of that name: passed over");
  run();
  EXPECT_EQ(CopyKeptCount, 2u);
  EXPECT_EQ(CopyKeptDir, "C:\\KALKULO.002");
  EXPECT_EQ(FilesBelow(dir / "c/KALKULO.002"),
            (std::map<std::string, std::string>{{"HAUSHALT.KLK", "Haushalt 2026"}, {"DATEN/BERICHT.KLK", edited}}));
  EXPECT_EQ(dir.Read("c/KALKULO/HAUSHALT.KLK"), "Haushalt vom Medium");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), Content(7, kCopyBlockSize));

  // Nothing differs now: no folder.
  run();
  EXPECT_EQ(CopyKeptCount, 0u);
  EXPECT_EQ(CopyKeptDir, "");
  EXPECT_FALSE(dir.Exists("c/KALKULO.003"));

  // Edited again, longer this time: the next free number.
  dir.Write("c/KALKULO/HAUSHALT.KLK", "Haushalt vom Medium, erg\xC3\xA4nzt");
  run();
  EXPECT_EQ(CopyKeptDir, "C:\\KALKULO.003");
  EXPECT_EQ(FilesBelow(dir / "c/KALKULO.003"),
            (std::map<std::string, std::string>{{"HAUSHALT.KLK", "Haushalt vom Medium, erg\xC3\xA4nzt"}}));
  EXPECT_EQ(FilesBelow(dir / "c/KALKULO.002").size(), 2u) << "an older backup stays";
}

// Installed into a drive's root, the backup folder is \SICHER.001.
TEST_F(CopyTest, ReplacedFilesOfTheRootAreKeptInSicher) {
  dir.Write("a/QZ.TEX", "neu");
  dir.Write("c/QZ.TEX", "alt");
  SetPaths("C:\\");
  CopyTree("*.*");
  EXPECT_EQ(CopyKeptDir, "C:\\SICHER.001");
  EXPECT_EQ(dir.Read("c/SICHER.001/QZ.TEX"), "alt");
  EXPECT_EQ(dir.Read("c/QZ.TEX"), "neu");
}

// A disk that is read-only or full while the old file is being kept: the
// file is not copied and its message follows its COPY line; the old file
// stays as it was, and the copy goes on with the next.
TEST_F(CopyTest, ReadOnlyOrFullTargetWhileKeepingNeverLosesTheOldFile) {
  const struct {
    int mkdirErrno, createErrno, createsLeft, writesLeft, writeErrno;
    std::string message;
  } cases[] = {
      {EROFS, 0, 0, 0, 0, "Fehler 150 : Disk ist schreibgesch\x81tzt."},   // the backup folder
      {ENOSPC, 0, 0, 0, 0, "Fehler 101 : Disk ist voll."},                   // the backup folder
      {0, EROFS, 0, 0, 0, "Fehler 150 : Disk ist schreibgesch\x81tzt."},   // the old file's copy
      {0, EROFS, 1, 0, 0, "Fehler 150 : Disk ist schreibgesch\x81tzt."},   // the new file, after the backup
      {0, 0, 0, 0, ENOSPC, "Fehler 101 : Disk ist voll."},                   // writing the old file's copy
      {0, 0, 0, 1, ENOSPC, "Fehler 101 : Disk ist voll."},                   // writing the new file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " " + std::to_string(c.mkdirErrno) + " " + std::to_string(c.createErrno) + " " +
                 std::to_string(c.createsLeft) + " " + std::to_string(c.writesLeft));
    std::filesystem::remove_all(dir / "c");
    dir.Write("c/KALKULO/A.KLK", "meine Zahlen");
    dir.Write("a/A.KLK", Content(8, 3000));
    dir.Write("a/B.KLK", "b");
    Map({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}});
    SetPaths("C:\\KALKULO");
    TargetFault::createErrno = c.createErrno;
    TargetFault::createsLeft = c.createsLeft;
    TargetFault::closeErrno = 0;
    TargetFault::mkdirErrno = c.mkdirErrno;
    TargetFault::createdFd = -1;
    Fault::writesLeft = c.writesLeft;
    Fault::writeErrno = c.writeErrno;
    Fault::readsLeft = -1;
    {
      pf::ScopedSys sys;
      sys->open = &TargetFault::Open;
      sys->mkdir = &TargetFault::Mkdir;
      sys->write = &Fault::Write;
      CopyTree("*.*");
      TargetFault::mkdirErrno = 0;
    }
    EXPECT_EQ(Lines({"COPY   A:\\A.KLK", c.message, "COPY   A:\\B.KLK", "1 Datei(en) kopiert.", ""}), "");
    EXPECT_EQ(dir.Read("c/KALKULO/A.KLK"), "meine Zahlen");
    EXPECT_EQ(dir.Read("c/KALKULO/B.KLK"), "b");
    EXPECT_EQ(CopyKeptCount, 0u);
    const auto kept = FilesBelow(dir / "c/KALKULO.001");
    EXPECT_TRUE(kept.empty()) << "no half copy: " << kept.size();
  }
}

}  // namespace
}  // namespace qz

// Name lookup through the listings kept for the run: what other programs
// change in a directory between two lookups is seen, names fold as they
// always did, and a large directory is read once for any number of lookups.
#include "platform/host/dos/dir_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/drives.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/sys/sys_io.h"
#include "test_support.h"

namespace qz::platform {
namespace {

int directoryReads = 0;

DIR* CountingOpendir(const char* path) {
  ++directoryReads;
  return ::opendir(path);
}

std::int64_t Ns(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::int64_t ChangeStampOf(const std::string& dir) {
  struct stat st {};
  EXPECT_EQ(::stat(dir.c_str(), &st), 0);
  return Ns(st.st_ctim);
}

// Waits until `clock` has passed `ns`.
void WaitPast(clockid_t clock, std::int64_t ns) {
  timespec t{};
  do {
    ::clock_gettime(clock, &t);
  } while (Ns(t) <= ns);
}

// Another program's file, made in the middle of the program's own next
// create: after the directory's state before that create was taken and
// before its state after.
std::string sneakPath;
int CreateWithAnotherFirst(const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) != 0 && !sneakPath.empty()) {
    const int fd = ::open(sneakPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    sneakPath.clear();
  }
  return ::open(path, flags, mode);
}

class DirCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetAllListings();
    // Any change after a read is told by the directory's times alone.
    SetUntrustedWindow(std::chrono::nanoseconds(0));
    directoryReads = 0;
    sys_->opendir = &CountingOpendir;
    dir_.MakeDir("c");
  }
  void TearDown() override {
    SetUntrustedWindow(std::nullopt);
    ForgetAllListings();
  }
  // Puts the directory's modification time far back, so that the next
  // change shows in it however coarse the file system's clock is.
  void Age() {
    const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, Dir().c_str(), times, 0), 0);
  }
  // Another program working in the directory.
  void Shell(const std::string& command) {
    const std::string line = "cd '" + Dir() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  std::string Dir() const { return dir_ / "c"; }
  std::optional<std::string> Find(std::string_view dosName) { return MatchHostEntry(Dir(), dosName); }
  // Looks `dosName` up until it is found, or five seconds after the
  // directory's last change; `at` is the time of the last lookup.
  std::optional<std::string> FindWithinSeconds(std::string_view dosName, std::int64_t& at) {
    const std::int64_t deadline = ChangeStampOf(Dir()) + 5'000'000'000;
    std::optional<std::string> found;
    timespec now{};
    do {
      found = Find(dosName);
      ::clock_gettime(CLOCK_REALTIME, &now);
    } while (!found && Ns(now) < deadline);
    at = Ns(now);
    return found;
  }
  std::vector<std::string> Search(const std::string& pattern) {
    const std::array<std::string, 26> roots = [&] {
      std::array<std::string, 26> r;
      r[2] = Dir();
      return r;
    }();
    const DriveMap drives(roots, Dir());
    std::vector<std::string> names;
    DirSearch s;
    for (IoCode c = s.First(drives, pattern, kAttrAny); c == kOk; c = s.Next()) names.push_back(s.Current().name);
    return names;
  }
  test::TempDir dir_;
  ScopedSys sys_;  // last: the real calls are back before the rest goes
};

using Found = std::optional<std::string>;

TEST_F(DirCacheTest, ChangesByAnotherProgramBetweenTwoLookupsAreSeen) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // host names at the start
    const char* command;              // what the other program does
    const char* lookup;
    Found first, second;
  };
  const Case cases[] = {
      {"created", {"a.klk"}, "touch neu.klk", "NEU.KLK", std::nullopt, "neu.klk"},
      {"removed", {"a.klk", "alt.klk"}, "rm alt.klk", "ALT.KLK", "alt.klk", std::nullopt},
      {"renamed away", {"alt.klk"}, "mv alt.klk Neu.Klk", "ALT.KLK", "alt.klk", std::nullopt},
      {"renamed here", {"alt.klk"}, "mv alt.klk Neu.Klk", "neu.klk", std::nullopt, "Neu.Klk"},
      {"exact spelling added", {"ZWEI.KLK"}, "touch zwei.klk", "zwei.klk", "ZWEI.KLK", "zwei.klk"},
      {"earlier in byte order added", {"zwei.klk"}, "touch Zwei.klk", "ZWEI.KLK", "zwei.klk", "Zwei.klk"},
      {"replaced by a directory", {"x.klk"}, "rm x.klk && mkdir X.KLK", "x.KLK", "x.klk", "X.KLK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell("rm -rf ./* && true");
    for (const std::string& name : c.before) dir_.Write("c/" + name, "x");
    Age();
    EXPECT_EQ(Find(c.lookup), c.first);
    EXPECT_EQ(Find(c.lookup), c.first) << "the second lookup answers from the listing";
    Shell(c.command);
    EXPECT_EQ(Find(c.lookup), c.second);
  }
}

TEST_F(DirCacheTest, SearchSeesFilesOtherProgramsCreateAndRemove) {
  dir_.Write("c/A.KLK", "a");
  dir_.Write("c/B.KLK", "b");
  Age();
  EXPECT_EQ(Search("*.KLK"), (std::vector<std::string>{"A.KLK", "B.KLK"}));
  Shell("rm A.KLK && touch c.klk");
  EXPECT_EQ(Search("*.KLK"), (std::vector<std::string>{"B.KLK", "C.KLK"}));
}

TEST_F(DirCacheTest, TenThousandEntriesAreReadOnceForTenThousandLookups) {
  constexpr int kEntries = 10000;
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    // Half of them in lower case on the host, found through folding.
    std::snprintf(name, sizeof name, i % 2 == 0 ? "%s/F%05d.KLK" : "%s/f%05d.klk", Dir().c_str(), i);
    const int fd = ::open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  Age();
  int wrong = 0;
  for (int i = 0; i < kEntries; ++i) {
    // Every third lookup asks for a name that is not there.
    const int n = i % 3 == 2 ? kEntries + i : (i * 7919) % kEntries;
    std::snprintf(name, sizeof name, "F%05d.KLK", n);
    Found expected;
    if (n < kEntries) {
      char host[32];
      std::snprintf(host, sizeof host, n % 2 == 0 ? "F%05d.KLK" : "f%05d.klk", n);
      expected = host;
    }
    if (Find(name) != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Search("F0999?.KLK").size(), 10u);
  EXPECT_EQ(directoryReads, 1) << "one read of the directory for every lookup and the search";
}

TEST_F(DirCacheTest, DirectoryChangedJustBeforeItsReadIsReadAgain) {
  // A window longer than the test: each change counts as too recent for
  // its stamp to be told from the next one's.
  SetUntrustedWindow(std::chrono::hours(1));
  dir_.Write("c/A.KLK", "a");
  EXPECT_EQ(Find("a.klk"), Found("A.KLK"));
  EXPECT_EQ(Find("a.klk"), Found("A.KLK"));
  EXPECT_EQ(directoryReads, 2);
}

TEST_F(DirCacheTest, TheProgramsOwnChangesAreSeenAtOnce) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  SetUntrustedWindow(std::chrono::nanoseconds(0));
  dir_.Write("c/ALT.TXT", "a");
  Age();
  EXPECT_EQ(Find("NEU.TXT"), std::nullopt);
  File f;
  ASSERT_EQ(f.Create("Neu.Txt"), kOk);
  f.Close();
  EXPECT_EQ(Find("NEU.TXT"), Found("Neu.Txt"));
  ASSERT_EQ(DeleteFile("ALT.TXT"), kOk);
  EXPECT_EQ(Find("ALT.TXT"), std::nullopt);
  ASSERT_EQ(MakeDir("Unter"), kOk);
  EXPECT_EQ(Find("UNTER"), Found("Unter"));
}

TEST_F(DirCacheTest, FilesTheProgramCreatesInOneDirectoryCostOneRead) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  // Every stamp counts as too recent to be trusted: only the program's own
  // changes keep the listing.
  SetUntrustedWindow(std::chrono::hours(1));
  constexpr int kFiles = 500;
  char name[32];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "Datei%03d.Dat", i);
    File f;
    ASSERT_EQ(f.Create(name), kOk) << name;
    ASSERT_EQ(f.Close(), kOk);
  }
  ASSERT_EQ(MakeDir("Unter"), kOk);
  ASSERT_EQ(DeleteFile("DATEI007.DAT"), kOk);
  int wrong = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "DATEI%03d.DAT", i);
    char host[32];
    std::snprintf(host, sizeof host, "Datei%03d.Dat", i);
    if (Find(name) != (i == 7 ? Found() : Found(host))) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Find("UNTER"), Found("Unter"));
  EXPECT_EQ(Search("DATEI00?.DAT").size(), 9u);
  EXPECT_EQ(directoryReads, 1) << "the directory is read once, before the first create";
}

TEST_F(DirCacheTest, AnotherProgramsFileBetweenTwoOwnCreatesIsSeen) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  SetUntrustedWindow(std::chrono::hours(1));
  File f;
  ASSERT_EQ(f.Create("EINS.DAT"), kOk);
  f.Close();
  // The other program's change comes on a later tick of the stamping clock.
  WaitPast(CLOCK_REALTIME_COARSE, ChangeStampOf(Dir()));
  Shell("touch fremd.dat");
  ASSERT_EQ(f.Create("ZWEI.DAT"), kOk);
  f.Close();
  EXPECT_EQ(Find("FREMD.DAT"), Found("fremd.dat"));
  EXPECT_EQ(Find("EINS.DAT"), Found("EINS.DAT"));
  EXPECT_EQ(Find("ZWEI.DAT"), Found("ZWEI.DAT"));
  EXPECT_EQ(Search("*.DAT"), (std::vector<std::string>{"EINS.DAT", "FREMD.DAT", "ZWEI.DAT"}));
}

TEST_F(DirCacheTest, AChangeHiddenByTheProgramsOwnIsSeenOnceTheDirectoryIsLeftAlone) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  constexpr auto kWindow = std::chrono::milliseconds(50);
  SetUntrustedWindow(kWindow);
  File f;
  ASSERT_EQ(f.Create("EINS.DAT"), kOk);
  f.Close();
  // Made in the midst of the program's create, the other file's stamp is
  // covered by the create's.
  sneakPath = Dir() + "/fremd.dat";
  sys_->open = &CreateWithAnotherFirst;
  ASSERT_EQ(f.Create("ZWEI.DAT"), kOk);
  f.Close();
  ASSERT_TRUE(sneakPath.empty());
  // Seen once the program has left the directory alone for the window,
  // and at the latest a second after its first unconfirmed change.
  const int readsBefore = directoryReads;
  std::int64_t now = 0;
  const Found found = FindWithinSeconds("FREMD.DAT", now);
  EXPECT_EQ(found, Found("fremd.dat"));
  EXPECT_GE(now, ChangeStampOf(Dir()) + std::chrono::nanoseconds(kWindow).count()) << "not before the window";
  EXPECT_EQ(directoryReads, readsBefore + 1) << "read again once, to confirm the program's own changes";
  EXPECT_EQ(Find("ZWEI.DAT"), Found("ZWEI.DAT"));
}

// Fills C:\ through one DirWriter with `names`, each file holding its
// name.
void FillThroughOneWriter(const std::vector<std::string>& names) {
  DirWriter into;
  ASSERT_EQ(into.Open("C:\\"), kOk);
  for (const std::string& name : names) {
    File f;
    ASSERT_EQ(into.Create("C:\\" + name, f, nullptr, nullptr), kOk) << name;
    std::size_t put = 0;
    ASSERT_EQ(f.Write(name.data(), name.size(), put), kOk);
    ASSERT_EQ(f.Close(), kOk);
  }
}

TEST_F(DirCacheTest, ADirectoryFilledThroughOneWriterIsReadOnce) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  SetUntrustedWindow(std::chrono::hours(1));
  dir_.Write("c/alt.dat", "an older copy");
  std::vector<std::string> names = {"ALT.DAT"};
  char name[32];
  for (int i = 0; i < 500; ++i) {
    std::snprintf(name, sizeof name, "DATEI%03d.DAT", i);
    names.push_back(name);
  }
  FillThroughOneWriter(names);
  int wrong = 0;
  for (const std::string& n : names) {
    if (Find(n) != Found(n == "ALT.DAT" ? "alt.dat" : n)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(dir_.Read("c/alt.dat"), "ALT.DAT") << "the entry there, found ignoring case, is emptied and written";
  EXPECT_EQ(Search("*.DAT").size(), names.size());
  EXPECT_EQ(directoryReads, 1) << "the directory is read once, when the writer opens it";
}

TEST_F(DirCacheTest, AFileAnotherProgramMakesUnderANameTheWriterCreatesIsEmptiedAsEver) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  // Made after the listing was read, just before the writer's create.
  sneakPath = Dir() + "/NEU.DAT";
  sys_->open = &CreateWithAnotherFirst;
  FillThroughOneWriter({"NEU.DAT"});
  ASSERT_TRUE(sneakPath.empty());
  EXPECT_EQ(dir_.Read("c/NEU.DAT"), "NEU.DAT");
  EXPECT_EQ(Search("*.DAT"), (std::vector<std::string>{"NEU.DAT"}));
}

TEST_F(DirCacheTest, AnotherProgramsFileMadeWhileAWriterFillsTheDirectoryIsSeen) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  constexpr auto kWindow = std::chrono::milliseconds(50);
  SetUntrustedWindow(kWindow);
  {
    DirWriter into;
    ASSERT_EQ(into.Open("C:\\"), kOk);
    File f;
    ASSERT_EQ(into.Create("C:\\EINS.DAT", f, nullptr, nullptr), kOk);
    f.Close();
    WaitPast(CLOCK_REALTIME_COARSE, ChangeStampOf(Dir()));
    Shell("touch fremd.dat");
    ASSERT_EQ(into.Create("C:\\ZWEI.DAT", f, nullptr, nullptr), kOk);
    f.Close();
  }
  // The writer looks at the directory's times once, at its end: the
  // other file is seen once the directory has been left alone for the
  // window.
  std::int64_t now = 0;
  const Found found = FindWithinSeconds("FREMD.DAT", now);
  EXPECT_EQ(found, Found("fremd.dat"));
  EXPECT_EQ(Search("*.DAT"), (std::vector<std::string>{"EINS.DAT", "FREMD.DAT", "ZWEI.DAT"}));
}

TEST_F(DirCacheTest, ChangeOfTheDirectoryItselfDuringAWriterDropsItsListing) {
  test::UseHost({{"QZ_DRIVE_C", Dir()}}, Dir());
  SetUntrustedWindow(std::chrono::hours(1));
  {
    DirWriter into;
    ASSERT_EQ(into.Open("C:\\"), kOk);
    File f;
    ASSERT_EQ(into.Create("C:\\EINS.DAT", f, nullptr, nullptr), kOk);
    f.Close();
    // A change of the directory's mode stamps its change time alone,
    // which no change of entries explains.
    WaitPast(CLOCK_REALTIME_COARSE, ChangeStampOf(Dir()));
    ASSERT_EQ(::chmod(Dir().c_str(), 0700), 0);
  }
  const int readsBefore = directoryReads;
  EXPECT_EQ(Find("EINS.DAT"), Found("EINS.DAT"));
  EXPECT_EQ(directoryReads, readsBefore + 1) << "read again";
}

TEST(UntrustedWindowTest, AReadIsSettledOnlyAfterTheWindowThatFollowsAChange) {
  constexpr std::int64_t kMs = 1'000'000;
  const std::int64_t fine = 1'700'000'000'123'456'789;  // a stamp with a fraction of a millisecond
  const std::int64_t coarse = 1'700'000'000'000'000'000;  // whole seconds: FAT's two-second window
  struct Case {
    std::optional<std::chrono::nanoseconds> window;
    std::int64_t changed, readAfter;
    bool settled;
  } cases[] = {
      {std::chrono::milliseconds(10), fine, 9 * kMs, false},
      {std::chrono::milliseconds(10), fine, 10 * kMs, true},
      {std::nullopt, coarse, 1999 * kMs, false},
      {std::nullopt, coarse, 2000 * kMs, true},
      {std::nullopt, fine, 0, false},
  };
  for (const Case& c : cases) {
    SetUntrustedWindow(c.window);
    EXPECT_EQ(ReadAfterWindow(c.changed, c.changed + c.readAfter), c.settled) << c.readAfter;
  }
  SetUntrustedWindow(std::nullopt);
}

TEST_F(DirCacheTest, NamesWithoutADosSpellingStayInvisible) {
  dir_.Write("c/Preis\xE2\x82\xAC.klk", "e");  // the euro sign is not in code page 437
  dir_.Write("c/M\xC3\xA4rz.klk", "m");
  Age();
  EXPECT_EQ(Search("*.KLK"), (std::vector<std::string>{"M\x84RZ.KLK"}));
  EXPECT_EQ(Find("PREIS_.KLK"), std::nullopt);
  EXPECT_EQ(Find("m\x84rz.KLK"), Found("M\xC3\xA4rz.klk"));
}

// A listing's names: a DOS name opens the host entry spelled exactly so,
// else the first in byte order of those that fold to it; each DOS name is
// listed once, with that entry, in host byte order; the program's own
// changes keep all of that true.
TEST(DirListingTest, FoldedNamesOpenTheirFirstEntryThroughEveryChange) {
  DirListing listing({{"b.klk", true}, {"B.KLK", true}, {"a", false}, {"M\xC3\xA4rz", true},
                      {"Preis\xE2\x82\xAC", true}, {"back\\slash", true}, {"\xFF", true}, {"B.kLk", false}});
  const auto names = [&] {
    std::vector<std::string> out;
    for (const DirEntryName& n : listing.Names()) out.push_back(n.host + "=" + n.dos);
    return out;
  };
  const auto find = [&](std::string_view dos) {
    const std::string* host = listing.Find(dos);
    return host == nullptr ? std::string("-") : *host;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"B.KLK=B.KLK", "M\xC3\xA4rz=M\x84rz", "a=a"}));
  struct Case { std::string dos, host; };
  for (const Case& c : {Case{"B.KLK", "B.KLK"}, Case{"b.klk", "b.klk"}, Case{"B.kLk", "B.kLk"},
                        Case{"b.KLK", "B.KLK"}, Case{"A", "a"}, Case{"m\x84RZ", "M\xC3\xA4rz"},
                        Case{"PREIS_", "-"}, Case{"C.KLK", "-"}}) {
    EXPECT_EQ(find(c.dos), c.host) << c.dos;
  }
  EXPECT_TRUE(listing.IsRegularFile("b.klk"));
  EXPECT_FALSE(listing.IsRegularFile("B.kLk"));
  EXPECT_FALSE(listing.IsRegularFile("a"));
  EXPECT_FALSE(listing.IsRegularFile("back\\slash")) << "a name the DOS side cannot see";

  listing.Remove("B.KLK");
  EXPECT_EQ(find("b.KLK"), "B.kLk") << "the next in byte order";
  EXPECT_EQ(find("b.klk"), "b.klk");
  listing.Add("A.KLK");
  listing.Add("B.KLK");
  listing.Add("b.klk");  // there already
  EXPECT_EQ(find("b.KLK"), "B.KLK");
  EXPECT_FALSE(listing.IsRegularFile("B.KLK")) << "not known for an entry the program made";
  EXPECT_TRUE(listing.IsRegularFile("b.klk"));
  EXPECT_EQ(names(), (std::vector<std::string>{"A.KLK=A.KLK", "B.KLK=B.KLK", "M\xC3\xA4rz=M\x84rz", "a=a"}));
  for (const char* host : {"B.KLK", "B.kLk", "b.klk", "a", "nie.da"}) listing.Remove(host);
  EXPECT_EQ(find("B.KLK"), "-");
  EXPECT_EQ(find("A"), "-");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.KLK=A.KLK", "M\xC3\xA4rz=M\x84rz"}));
}

}  // namespace
}  // namespace qz::platform

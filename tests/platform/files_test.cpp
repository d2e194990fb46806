#include "platform/host/dos/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sys/heap.h"
#include "platform/host/sys/sys_io.h"
#include "test_support.h"

namespace qz::platform {
namespace {

// GoogleTest builds a new fixture object for each test, so files made in one test do not show up
// in the next.
class FilesTest : public ::testing::Test {
 protected:
  // The second argument becomes the current directory, which is why the tests can open T.TXT
  // without a drive or path.
  void SetUp() override { test::UseHost({{"QZ_DRIVE_C", dir_.Path()}}, dir_.Path()); }
  // The lines of `bytes` as ReadLine reads them, or as ReadLineView shows
  // them when `views`.
  std::vector<std::string> ReadAllLines(const std::string& bytes, bool views = false) {
    // Written in lower case and opened in upper case: names are found whatever their case.
    dir_.Write("t.txt", bytes);
    TextReader r;
    EXPECT_EQ(r.Open("T.TXT"), kOk);
    std::vector<std::string> lines;
    IoCode code = kOk;
    std::string room;
    // AtEnd is asked before each line because a read past the end also succeeds and gives an empty
    // line; only this question tells an empty last line from the end of the file.
    while (!r.AtEnd(code)) {
      std::string line;
      std::string_view view;
      EXPECT_EQ(views ? r.ReadLineView(view, room) : r.ReadLine(line), kOk);
      // The view may point into the reader's buffer, which the next AtEnd can fill anew, so the
      // text is copied out before the loop goes on.
      lines.push_back(views ? std::string(view) : line);
    }
    EXPECT_EQ(code, kOk);
    return lines;
  }
  // Both ways of reading give `lines`.
  void ExpectLines(const std::string& bytes, const std::vector<std::string>& lines, const std::string& what) {
    // The bytes are written and read twice, once by copying and once in place, and the message
    // says which way failed.
    EXPECT_EQ(ReadAllLines(bytes), lines) << what;
    EXPECT_EQ(ReadAllLines(bytes, true), lines) << what << " (in place)";
  }
  test::TempDir dir_;
};

// A regular file is read to its end without a read that only finds the
// end: a short read is the end. A file of whole buffers ends with an empty
// read.
int gReads = 0;
// Stands in for read and counts the calls, while the real one does the work.
ssize_t CountedRead(int fd, void* buf, std::size_t n) {
  ++gReads;
  return ::read(fd, buf, n);
}

// The counts follow from the 4096-byte buffer. Three lines are 12 bytes, a short read, so one call
// is enough. 1024 lines fill the buffer exactly, and only a second, empty read shows the end. 1500
// lines are 6000 bytes: 4096 and then a short 1904, again two calls.
TEST_F(FilesTest, TextFileIsReadToItsEndWithoutAnEmptyRead) {
  const struct {
    std::size_t lines;
    int reads;
  } cases[] = {{0, 1}, {3, 1}, {1024, 2}, {1500, 2}};  // lines of four bytes; the buffer holds 1024
  for (const auto& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.lines; ++i) bytes += "ab\r\n";
    ScopedSys sys;
    sys->read = &CountedRead;
    // Set back for each case, since the counter is global and would otherwise add up over the
    // loop.
    gReads = 0;
    const std::vector<std::string> lines = ReadAllLines(bytes);
    EXPECT_EQ(lines, std::vector<std::string>(c.lines, "ab")) << c.lines;
    EXPECT_EQ(gReads, c.reads) << c.lines;
  }
}

// CR ends a line and an LF straight behind it goes with it; Ctrl-Z ends the file wherever it
// stands. In a CR CR LF the first CR ends the text and the second ends an empty line. Of a line
// over 255 characters the rest is dropped up to its CR, so 300 x give 255, and the next line
// starts cleanly.
TEST_F(FilesTest, TextLineRule) {
  using L = std::vector<std::string>;
  struct Case { std::string bytes; L lines; };
  const Case cases[] = {
      {"", L{}},
      {"\x1A", L{}},
      {"a\r\nb\r\n", L{"a", "b"}},
      {"a\r\nb", L{"a", "b"}},
      {"a\r\n\r\n", L{"a", ""}},
      {"a\rb\r", L{"a", "b"}},
      {"a\nb\r\n", L{"a\nb"}},  // a lone LF is part of the line
      {"a\r\n\x1A" "b\r\n", L{"a"}},
      {"ab\x1A" "cd", L{"ab"}},
      {"a\r\r\nb", L{"a", "", "b"}},
      {std::string(300, 'x') + "\r\nnext", L{std::string(255, 'x'), "next"}},
  };
  for (const auto& c : cases) ExpectLines(c.bytes, c.lines, "bytes: " + c.bytes.substr(0, 20));
}

TEST_F(FilesTest, CrAndLfAcrossTheReadBuffer) {
  // The reader's buffer holds 4096 bytes: put the CR at its last byte.
  const std::string first(4095, 'a');
  // The CR sits at offset 4095 and its LF is the first byte of the next read. The reader must
  // remember the CR, or b would come out with an LF in front.
  ExpectLines(first + "\r\nb", {std::string(255, 'a'), "b"}, "one long line");
}

// Short lines in front of the reader's buffer's end, as the in-place way
// takes them, and lines that meet the end in every way.
TEST_F(FilesTest, LinesAtTheReadBuffersEndReadAsEverywhereElse) {
  using L = std::vector<std::string>;
  constexpr std::size_t kBuffer = 4096;
  // `n` bytes of lines of 8 characters and CR LF (the first one longer
  // to make up the count), and those lines.
  auto filler = [](std::size_t n, L& lines) {
    // The first line takes up the odd bytes and the others are ten each. For 4096 it has 14
    // characters, 16 bytes with CR LF, and 408 lines of ten follow. This meets the count exactly
    // for any n from 10 up.
    const std::size_t first = n % 10 + 8;
    std::string bytes = std::string(first, 'f') + "\r\n";
    lines.assign(1, std::string(first, 'f'));
    while (bytes.size() < n) {
      bytes += "ffffffff\r\n";
      lines.push_back("ffffffff");
    }
    return bytes;
  };
  struct Case { const char* what; std::size_t before; std::string tail; L tailLines; };
  // The second value is where the tail starts. At 4090, abcde takes offsets 4090 to 4094 and its
  // CR the last byte, 4095; at 4089 the CR LF just fits; at 4093 three characters lie before the
  // end and the rest behind it.
  const Case cases[] = {
      {"CR at the last byte, LF in the next read", kBuffer - 6, "abcde\r\nnext", L{"abcde", "next"}},
      {"CR LF as the last two bytes", kBuffer - 7, "abcde\r\nnext\r\n", L{"abcde", "next"}},
      {"line across the end", kBuffer - 3, "abcdefgh\r\nz", L{"abcdefgh", "z"}},
      {"CR at the last byte, no LF", kBuffer - 6, "abcde\rb\r\n", L{"abcde", "b"}},
      {"CR as the file's last byte at the buffer's end", kBuffer - 6, "abcde\r", L{"abcde"}},
      {"file of whole buffers", kBuffer, "", L{}},
      {"Ctrl-Z first in the next read", kBuffer, "\x1A" "rest\r\n", L{}},
      {"Ctrl-Z inside a line in the next read", kBuffer, "ab\x1A" "cd\r\nef\r\n", L{"ab"}},
      {"Ctrl-Z inside a line across the end", kBuffer - 3, "abcd\x1A" "e\r\n", L{"abcd"}},
      {"Ctrl-Z starts a line before the end", 100, "\x1A" "ab\r\n", L{}},
      {"Ctrl-Z inside a line before the end", 100, "ab\x1A" "cd\r\nef\r\n", L{"ab"}},
      {"line over 255 across the end", kBuffer - 100, std::string(300, 'y') + "\r\nq", L{std::string(255, 'y'), "q"}},
      {"line over 255 before the end", 100, std::string(256, 'y') + "\r\nq\r\n", L{std::string(255, 'y'), "q"}},
      {"line of 255 before the end", 100, std::string(255, 'y') + "\r\nq\r\n", L{std::string(255, 'y'), "q"}},
      {"no CR at the end", 100, "last", L{"last"}},
      {"empty lines at the end", kBuffer - 2, "\r\n\r\n\r", L{"", "", ""}},
  };
  for (const auto& c : cases) {
    L lines;
    const std::string bytes = filler(c.before, lines) + c.tail;
    // A filler one byte off would move the tail away from the buffer's end and the case would pass
    // without testing it, hence the check of the length first.
    ASSERT_EQ(bytes.size(), c.before + c.tail.size()) << c.what;
    lines.insert(lines.end(), c.tailLines.begin(), c.tailLines.end());
    ExpectLines(bytes, lines, c.what);
  }
}

// A line the buffer holds whole is shown where it lies, one that crosses
// the buffer's end is given in the caller's string.
TEST_F(FilesTest, InPlaceLinesLieInTheBufferUntilTheNextRead) {
  // The first line with its CR LF is 4094 plus 2, exactly one buffer, so the second line can only
  // come from the next read.
  dir_.Write("t.txt", std::string(4094, 'a') + "\r\n" + "bc\r\n");
  TextReader r;
  ASSERT_EQ(r.Open("T.TXT"), kOk);
  // The string starts with other text to show that the copying way replaces it instead of
  // appending to it.
  std::string room = "vorher";
  std::string_view line;
  ASSERT_EQ(r.ReadLineView(line, room), kOk);
  EXPECT_EQ(line, std::string(255, 'a'));
  // Comparing the addresses, not the text, tells where the line lies: in the caller's string or in
  // the reader's buffer.
  EXPECT_EQ(line.data(), room.data()) << "a line over 255 characters goes the copying way";
  IoCode code = kOk;
  EXPECT_FALSE(r.AtEnd(code)) << "which reads the buffer anew";
  ASSERT_EQ(r.ReadLineView(line, room), kOk);
  EXPECT_EQ(line, "bc");
  EXPECT_NE(line.data(), room.data()) << "a short line inside the buffer is not copied";
  EXPECT_TRUE(r.AtEnd(code));
  EXPECT_EQ(code, kOk);
  ASSERT_EQ(r.ReadLineView(line, room), kOk);
  EXPECT_EQ(line, "") << "past the end a line is empty";
}

// The code depends on which part of the name fails: a missing last part gives file not found, a
// missing directory path not found, a letter without a mapping invalid drive. The same File is
// tried again after each refusal, so a failed opening must leave it usable.
TEST_F(FilesTest, OpeningCodes) {
  dir_.Write("ro.txt", "x");
  ::chmod((dir_ / "ro.txt").c_str(), 0444);
  dir_.MakeDir("sub");
  File f;
  EXPECT_EQ(f.Open("FEHLT.TXT", OpenMode::kRead), kFileNotFound);
  EXPECT_EQ(f.Open("C:\\FEHLT\\X.TXT", OpenMode::kRead), kPathNotFound);
  EXPECT_EQ(f.Open("Q:\\X.TXT", OpenMode::kRead), kInvalidDrive);
  EXPECT_EQ(f.Open("SUB", OpenMode::kRead), kAccessDenied) << "a directory is not a file";
  EXPECT_EQ(f.Open("RO.TXT", OpenMode::kReadWrite), kAccessDenied) << "read-only by attribute, also for root";
  EXPECT_EQ(f.Create("RO.TXT"), kAccessDenied);
  EXPECT_EQ(f.Open("RO.TXT", OpenMode::kRead), kOk);
  EXPECT_EQ(f.Close(), kOk);
  EXPECT_EQ(f.Open("NUL", OpenMode::kRead), kOk);
  char buf[4];
  // Starts at 9 so that the zero seen after reading NUL must have been set by Read. The end of the
  // data is success with no bytes, not an error.
  std::size_t got = 9;
  EXPECT_EQ(f.Read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(got, 0u);
}

// CON named by the program's own words is standard input: a read gives
// what is there at once, never waiting to fill its buffer (keys come one
// line at a time), and a short read there is not the end of the text.
TEST_F(FilesTest, ConsoleGivesWhatIsThereWithoutWaitingToFillTheBuffer) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(p[0], STDIN_FILENO);
  ::close(p[0]);
  // Only a read that waits for more would ever see these bytes: after the
  // test's wait they fill any buffer, and the pipe ends.
  std::promise<void> done;
  std::thread filler([&, finished = done.get_future()] {
    if (finished.wait_for(std::chrono::milliseconds(test::kWaitMs)) == std::future_status::ready) return;
    const std::string more(5000, 'X');
    EXPECT_EQ(::write(p[1], more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(p[1]);
    p[1] = -1;
  });
  // Whatever fails below, the filler is let go and standard input put back.
  struct Ending {
    std::promise<void>& done;
    std::thread& filler;
    int saved;
    bool told = false;
    void Tell() {
      if (!told) done.set_value();
      told = true;
      if (filler.joinable()) filler.join();
    }
    ~Ending() {
      Tell();
      ::dup2(saved, STDIN_FILENO);
      ::close(saved);
    }
  } ending{done, filler, saved};
  ASSERT_EQ(::write(p[1], "eins\r\n", 6), 6);
  File f;
  ASSERT_EQ(f.Open("CON", OpenMode::kRead), kOk);
  char buf[2048];
  std::size_t got = 0;
  EXPECT_EQ(f.Read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(std::string(buf, got), "eins\r\n");
  f.Close();
  TextReader r;
  ASSERT_EQ(r.Open("CON"), kOk);
  ASSERT_EQ(::write(p[1], "zwei\r\n", 6), 6);
  std::string line;
  EXPECT_EQ(r.ReadLine(line), kOk);
  EXPECT_EQ(line, "zwei");
  ASSERT_EQ(::write(p[1], "drei\r\n", 6), 6);
  IoCode code = kOk;
  EXPECT_FALSE(r.AtEnd(code)) << "a short read of a device is not its end";
  EXPECT_EQ(r.ReadLine(line), kOk);
  EXPECT_EQ(line, "drei");
  ending.Tell();
  if (p[1] >= 0) ::close(p[1]);
  EXPECT_TRUE(r.AtEnd(code));
  r.Close();
}

TEST_F(FilesTest, CreateWriteSeekReadSizeDelete) {
  File f;
  ASSERT_EQ(f.Create("Neu.Dat"), kOk);
  EXPECT_TRUE(dir_.Exists("Neu.Dat")) << "created with the name as written";
  std::size_t n = 0;
  EXPECT_EQ(f.Write("0123456789", 10, n), kOk);
  EXPECT_EQ(n, 10u);
  std::int64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 10);
  // From offset 7 of ten bytes only three are left. A request for eight gives those three with
  // kOk, so callers must look at the count.
  EXPECT_EQ(f.Seek(7), kOk);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8, n), kOk);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(f.Close(), kOk);
  // After Close the object answers with a code of its own and does not pass a dead descriptor to
  // the system.
  EXPECT_EQ(f.Read(buf, 1, n), kFileNotOpen);
  EXPECT_EQ(DeleteFile("NEU.DAT"), kOk);
  EXPECT_EQ(DeleteFile("NEU.DAT"), kFileNotFound);
  EXPECT_EQ(MakeDir("Ordner"), kOk);
  EXPECT_EQ(MakeDir("ORDNER"), kAccessDenied) << "making a directory that exists";
  EXPECT_EQ(MakeDir("FEHLT\\X"), kPathNotFound);
}

// A copy's target grants no read access its source lacks, whether it is
// made or emptied, and is always writable by its owner; a target that is
// the source itself is left alone.
TEST_F(FilesTest, CopyTargetTakesNoMoreReadAccessThanItsSource) {
  // The mask can only be read by setting it, so it is set to 0 and put back at once. The expected
  // modes are computed from it and hold under any umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 a new file would get 0644. A 0600 source takes away the group and other
  // bits and leaves 0600; a 0640 source takes away those for others and leaves 0640. A target
  // already there can lose access but not gain it: 0644 drops to 0600 for a private source, while
  // 0600 stays under a readable one.
  const struct {
    const char* what;
    mode_t source;
    int target;  // the mode of a target there already; -1: none
    mode_t want;
  } cases[] = {
      {"private source, new target", 0600, -1, static_cast<mode_t>(((0666 & ~mask) & ~0066) | 0200)},
      {"group-readable source, new target", 0640, -1, static_cast<mode_t>(((0666 & ~mask) & ~0006) | 0200)},
      {"owner-read-only source, new target", 0400, -1, static_cast<mode_t>(((0666 & ~mask) & ~0066) | 0200)},
      {"readable source, new target", 0444, -1, static_cast<mode_t>((0666 & ~mask) | 0200)},
      {"private source, readable target emptied", 0600, 0644, 0600},
      {"readable source, private target emptied", 0644, 0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("QUELLE.DAT", "Inhalt");
    ASSERT_EQ(::chmod((dir_ / "QUELLE.DAT").c_str(), c.source), 0);
    ::unlink((dir_ / "ZIEL.DAT").c_str());
    if (c.target >= 0) {
      dir_.Write("ZIEL.DAT", "alt");
      ASSERT_EQ(::chmod((dir_ / "ZIEL.DAT").c_str(), static_cast<mode_t>(c.target)), 0);
    }
    File source, target;
    ASSERT_EQ(source.Open("QUELLE.DAT", OpenMode::kRead), kOk);
    // Preset to a refusal, so that kNone afterwards proves the call sets it on success too.
    CopyRefusal refusal = CopyRefusal::kIsSource;
    ASSERT_EQ(target.CreateCopyOf("ZIEL.DAT", source, refusal), kOk);
    EXPECT_EQ(refusal, CopyRefusal::kNone);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "ZIEL.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want);
    EXPECT_EQ(st.st_size, 0) << "emptied";
  }
  File source, target;
  // With write permission on the source, the refusal below has to come from finding that both
  // names are the same file.
  ASSERT_EQ(::chmod((dir_ / "QUELLE.DAT").c_str(), 0644), 0);
  ASSERT_EQ(source.Open("QUELLE.DAT", OpenMode::kRead), kOk);
  CopyRefusal refusal = CopyRefusal::kNone;
  EXPECT_EQ(target.CreateCopyOf("QUELLE.DAT", source, refusal), kAccessDenied);
  EXPECT_EQ(refusal, CopyRefusal::kIsSource);
  // The text must still be there: the comparison with the source has to come before the emptying.
  EXPECT_EQ(dir_.Read("QUELLE.DAT"), "Inhalt");
}

// A copy's target that is a link is written through only when it leads
// out of the source's drive: one into the drive (the medium) is refused as
// such, one that leads nowhere with 5.
TEST_F(FilesTest, CopyTargetIsWrittenThroughALinkOnlyOutOfTheSourcesDrive) {
  test::TempDir outside;
  dir_.Write("QUELLE.DAT", "neu");
  dir_.Write("ANDERE.DAT", "bleibt");
  outside.Write("AUSSEN.DAT", "alt");
  // Three links: one to another file on the same drive, one to a name that does not exist, and one
  // to a file in the other directory.
  ASSERT_EQ(::symlink((dir_ / "ANDERE.DAT").c_str(), (dir_ / "INNEN.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "fehlt").c_str(), (dir_ / "LEER.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "AUSSEN.DAT").c_str(), (dir_ / "RAUS.DAT").c_str()), 0);
  const struct {
    const char* target;
    IoCode code;
    CopyRefusal refusal;
  } cases[] = {
      {"INNEN.DAT", kAccessDenied, CopyRefusal::kInSourceTree},
      {"LEER.DAT", kAccessDenied, CopyRefusal::kNone},
      {"RAUS.DAT", kOk, CopyRefusal::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    File source, target;
    ASSERT_EQ(source.Open("QUELLE.DAT", OpenMode::kRead), kOk);
    CopyRefusal refusal = CopyRefusal::kIsSource;
    EXPECT_EQ(target.CreateCopyOf(c.target, source, refusal), c.code);
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_EQ(dir_.Read("ANDERE.DAT"), "bleibt");
  // Opening a dangling link with permission to create would make the file it names, so the missing
  // name must still be missing.
  EXPECT_FALSE(dir_.Exists("fehlt"));
  EXPECT_EQ(outside.Read("AUSSEN.DAT"), "") << "emptied for the copy";
}

TEST_F(FilesTest, ReadAndWriteFailuresBecomeDosCodes) {
  dir_.Write("a.txt", "abc\r\n");
  File f;
  ASSERT_EQ(f.Open("A.TXT", OpenMode::kReadWrite), kOk);
  std::size_t n = 0;
  {
    ScopedSys sys;
    // Functions without captures convert to the plain function pointers the table holds.
    sys->read = [](int, void*, std::size_t) -> ssize_t { errno = EIO; return -1; };
    sys->write = [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; };
    char buf[4];
    EXPECT_EQ(f.Read(buf, 4, n), kReadError);
    EXPECT_EQ(f.Write("x", 1, n), kWriteError);
  }
  {
    // EINTR and short writes are retried.
    ScopedSys sys;
    // Static because a lambda that goes into a function pointer cannot capture a local. It keeps
    // its value between calls of the test, hence the reset.
    static int calls;
    calls = 0;
    // The first call is interrupted and the later ones take one byte each, so xyz needs four
    // calls. Write must go on from where it stopped and still report 3.
    sys->write = [](int fd, const void* p, std::size_t k) -> ssize_t {
      if (++calls == 1) { errno = EINTR; return -1; }
      return ::write(fd, p, k > 1 ? 1 : k);
    };
    EXPECT_EQ(f.Write("xyz", 3, n), kOk);
    EXPECT_EQ(n, 3u);
  }
  f.Close();
  // The failed read and write never reached the file, so its position was still 0 and xyz lies
  // over abc, with the line end untouched.
  EXPECT_EQ(dir_.Read("a.txt"), "xyz\r\n");
}

// The errno the failing system calls below set.
int gFailWith = 0;
// Fails without touching the disk; like the functions below it, it gives whatever errno the test
// put into gFailWith.
int FailOpen(const char*, int, mode_t) { errno = gFailWith; return -1; }
int FailClose(int fd) {
  ::close(fd);  // the descriptor is gone, as on Linux after any close
  errno = gFailWith;
  return -1;
}
int FailFstat(int, struct stat*) { errno = gFailWith; return -1; }
off_t FailLseek(int, off_t, int) { errno = gFailWith; return -1; }
int FailMkdir(const char*, mode_t) { errno = gFailWith; return -1; }
int FailUnlink(const char*) { errno = gFailWith; return -1; }

TEST_F(FilesTest, OpenAndCreateFailuresBecomeDosCodes) {
  dir_.Write("a.txt", "abc");
  struct Case {
    bool create;
    int err;
    IoCode code;
  };
  const Case cases[] = {
      {false, EMFILE, kTooManyOpenFiles},
      {false, ENFILE, kTooManyOpenFiles},
      {false, ENOENT, kFileNotFound},  // the file vanished after it was found
      {false, EACCES, kAccessDenied},
      {true, EMFILE, kTooManyOpenFiles},
      {true, ENOSPC, kWriteError},  // no room for another directory entry
      {true, EDQUOT, kWriteError},
      {true, EROFS, kWriteProtected},
      {true, ENOENT, kPathNotFound},  // the directory vanished
  };
  // The same errno can mean different codes: ENOENT is file not found when opening, but path not
  // found when creating, where only the directory can be missing.
  for (const Case& c : cases) {
    gFailWith = c.err;
    // Declared before the ScopedSys and so destroyed after it, which means that the File goes away
    // with the real calls back in place.
    File f;
    ScopedSys sys;
    sys->open = &FailOpen;
    const IoCode got = c.create ? f.Create("A.TXT") : f.Open("A.TXT", OpenMode::kRead);
    EXPECT_EQ(got, c.code) << (c.create ? "create" : "open") << ", errno " << c.err;
    EXPECT_FALSE(f.IsOpen());
  }
  // The status of what was opened cannot be read: nothing stays open.
  gFailWith = EIO;
  File f;
  {
    ScopedSys sys;
    sys->fstat = &FailFstat;
    // Only a failure is asked for here, not a certain code; what matters is that the descriptor
    // already opened is not kept.
    EXPECT_NE(f.Open("A.TXT", OpenMode::kRead), kOk);
  }
  EXPECT_FALSE(f.IsOpen());
  // The failed Create calls on this name must not have emptied the file.
  EXPECT_EQ(dir_.Read("a.txt"), "abc");
}

// Delayed write errors may show up only at close, so the code must reach the caller. The
// descriptor is gone even then, and a second close could hit a number already given to another
// file.
TEST_F(FilesTest, FailedCloseIsReportedOnceAndLeavesTheFileClosed) {
  const std::pair<int, IoCode> cases[] = {{EIO, kWriteError}, {ENOSPC, kWriteError}, {EDQUOT, kWriteError}};
  for (const auto& [err, code] : cases) {
    File f;
    ASSERT_EQ(f.Create("B.TXT"), kOk);
    std::size_t n = 0;
    ASSERT_EQ(f.Write("data", 4, n), kOk);
    gFailWith = err;
    ScopedSys sys;
    sys->close = &FailClose;
    EXPECT_EQ(f.Close(), code) << "errno " << err;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Close(), kOk) << "closed already: nothing to report again";
    char buf[1];
    EXPECT_EQ(f.Read(buf, 1, n), kFileNotOpen);
  }
}

TEST_F(FilesTest, SeekSizeMakeDirAndDeleteFailuresBecomeDosCodes) {
  dir_.Write("a.txt", "abc");
  File f;
  ASSERT_EQ(f.Open("A.TXT", OpenMode::kRead), kOk);
  gFailWith = EIO;
  {
    ScopedSys sys;
    sys->lseek = &FailLseek;
    EXPECT_EQ(f.Seek(1), kReadError);
    sys->fstat = &FailFstat;
    // Size and id start with values that are not empty, to show that a failed call clears them and
    // does not leave old data for a caller who ignores the code.
    std::int64_t size = 7;
    EXPECT_EQ(f.Size(size), kReadError);
    EXPECT_EQ(size, 0);
    FileId id{1, 1};
    EXPECT_EQ(f.Id(id), kReadError);
    EXPECT_EQ(id, FileId{});
  }
  EXPECT_EQ(f.Close(), kOk);

  struct Case {
    bool makeDir;
    int err;
    IoCode code;
  };
  const Case cases[] = {
      {true, ENOSPC, kWriteError},      // full disk
      {true, EROFS, kWriteProtected},   // read-only disk
      {true, EACCES, kAccessDenied},
      {false, EROFS, kWriteProtected},
      {false, EACCES, kAccessDenied},
      {false, ENOENT, kFileNotFound},   // vanished before it was deleted
  };
  for (const Case& c : cases) {
    gFailWith = c.err;
    ScopedSys sys;
    // Both calls are replaced in each round, though a case uses only one of them.
    sys->mkdir = &FailMkdir;
    sys->unlink = &FailUnlink;
    const IoCode got = c.makeDir ? MakeDir("NEU") : DeleteFile("A.TXT");
    EXPECT_EQ(got, c.code) << (c.makeDir ? "make dir" : "delete") << ", errno " << c.err;
  }
  EXPECT_FALSE(dir_.Exists("NEU"));
  EXPECT_TRUE(dir_.Exists("a.txt"));
}

// A look at an entry that fails after the listing showed it (the file
// vanished, a directory on the way cannot be searched).
int FailStatOfAFile(const char* path, struct stat* st) {
  // Only the one file fails; other paths go to the real stat, so that the directories on the way
  // still resolve and the fault strikes the entry itself.
  if (std::string_view(path).ends_with("/a.txt")) {
    errno = gFailWith;
    return -1;
  }
  return ::stat(path, st);
}
char* FailRealpath(const char*, char*) {
  errno = gFailWith;
  return nullptr;
}

TEST_F(FilesTest, FailedLooksAtAnEntryBecomeDosCodes) {
  dir_.Write("a.txt", "abc");
  dir_.MakeDir("UNTER");
  ScopedSys sys;
  sys->stat = &FailStatOfAFile;
  gFailWith = ENOENT;
  File f;
  EXPECT_EQ(f.Open("A.TXT", OpenMode::kReadWrite), kFileNotFound);
  gFailWith = EACCES;
  FileId id;
  EXPECT_EQ(FileIdOf("A.TXT", id), kAccessDenied);
  sys->realpath = &FailRealpath;
  // Starts as true, the answer that must not survive a failed look.
  bool within = true;
  EXPECT_EQ(DirWithin("UNTER", "C:\\", within), kAccessDenied);
  EXPECT_FALSE(within);
}

int renameErrno = 0;
int FailRename(const char*, const char*, unsigned) {
  errno = renameErrno;
  return -1;
}

// Names are looked up through a listing of the directory, so after a rename the old name must be
// gone from it and the new one present, without waiting for the directory to be read again.
TEST_F(FilesTest, RenameNeverReplacesAndItsNewNameIsFoundAtOnce) {
  dir_.Write("alt.txt", "alt");
  dir_.Write("DA.TXT", "da");
  dir_.MakeDir("UNTER");
  File f;
  ASSERT_EQ(f.Open("ALT.TXT", OpenMode::kRead), kOk);  // the directory is in the listing
  f.Close();
  EXPECT_EQ(RenameFile("ALT.TXT", "Neu.Txt"), kOk);
  EXPECT_EQ(f.Open("NEU.TXT", OpenMode::kRead), kOk);
  f.Close();
  EXPECT_EQ(f.Open("ALT.TXT", OpenMode::kRead), kFileNotFound);
  EXPECT_EQ(RenameFile("NEU.TXT", "UNTER\\WEG.TXT"), kOk);
  EXPECT_EQ(dir_.Read("UNTER/WEG.TXT"), "alt");
  EXPECT_EQ(f.Open("NEU.TXT", OpenMode::kRead), kFileNotFound);
  // Never over an entry that is there, in whatever case it is spelled.
  EXPECT_EQ(RenameFile("UNTER\\WEG.TXT", "da.txt"), kAccessDenied);
  // On a host that tells case apart, da.txt would be a free name beside DA.TXT. The refusal must
  // come from the lookup that ignores case, and both files keep their contents.
  EXPECT_EQ(dir_.Read("DA.TXT"), "da");
  EXPECT_EQ(dir_.Read("UNTER/WEG.TXT"), "alt");
  EXPECT_EQ(RenameFile("FEHLT.TXT", "X.TXT"), kFileNotFound);
  EXPECT_EQ(RenameFile("DA.TXT", "FEHLT\\X.TXT"), kPathNotFound);
  const struct {
    int err;
    IoCode code;
  } faults[] = {{EROFS, kWriteProtected}, {ENOENT, kFileNotFound}, {EACCES, kAccessDenied}, {EXDEV, kAccessDenied}};
  // The target is a free name in each round, so the codes come from the failing call and not from
  // the check for an existing entry.
  for (const auto& c : faults) {
    renameErrno = c.err;
    ScopedSys sys;
    sys->rename = &FailRename;
    EXPECT_EQ(RenameFile("DA.TXT", "ZIEL.TXT"), c.code) << "errno " << c.err;
  }
  EXPECT_EQ(dir_.Read("DA.TXT"), "da");
  EXPECT_FALSE(dir_.Exists("ZIEL.TXT"));
}

// Drives are counted from 1 for A, with 0 for the current one: 3 is the mapped C, 4 is D without a
// mapping, and 27 lies beyond Z. Failure is -1, which no amount of free space can be.
TEST_F(FilesTest, DiskFreeOfMappedAndUnmappedDrives) {
  EXPECT_GT(DiskFree(0), 0);
  EXPECT_GT(DiskFree(3), 0);
  EXPECT_EQ(DiskFree(4), -1);
  EXPECT_EQ(DiskFree(27), -1);
}

TEST_F(FilesTest, CurrentDirectoryOfMappedUnmappedAndVanishedDrives) {
  dir_.MakeDir("sub");
  dir_.MakeDir("weg");
  // Maps the host anew with a second drive, E, and a current directory below the root of C. Drive
  // 0 and drive 3 must then give the same path, while E stands at its root.
  test::UseHost({{"QZ_DRIVE_C", dir_.Path()}, {"QZ_DRIVE_E", dir_ / "weg"}}, dir_ / "sub");
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), kOk);
  EXPECT_EQ(dir, "C:\\SUB");
  EXPECT_EQ(GetDir(3, dir), kOk);
  EXPECT_EQ(dir, "C:\\SUB");
  EXPECT_EQ(GetDir(5, dir), kOk);
  EXPECT_EQ(dir, "E:\\");
  for (const int unmapped : {-1, 4, 27}) {
    EXPECT_EQ(GetDir(unmapped, dir), kInvalidDrive) << unmapped;
    // The string still held a path from the call before, so an empty one shows that failure clears
    // it.
    EXPECT_EQ(dir, "") << unmapped;
  }
  // Removed behind the back of the file functions, after drive 5 had answered: a mapping alone is
  // not enough, the directory must still exist.
  ASSERT_EQ(::rmdir((dir_ / "weg").c_str()), 0);
  EXPECT_EQ(GetDir(5, dir), kPathNotFound);
  EXPECT_EQ(dir, "");
}

TEST_F(FilesTest, EntriesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
  // A fifo would block an opening for reading until a writer comes, and
  // /dev/zero would give a line without end.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0666), 0);
  ASSERT_EQ(::symlink((dir_ / "pipe.txt").c_str(), (dir_ / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir_ / "zero.txt").c_str()), 0);
  dir_.Write("real.txt", "Zeile\r\n");
  ASSERT_EQ(::symlink((dir_ / "real.txt").c_str(), (dir_ / "tofile.txt").c_str()), 0);
  // Two of the names are links, to the fifo and to a device, so the kind has to be judged by what
  // a link leads to and not by the link itself.
  for (const std::string name : {"PIPE.TXT", "LINK.TXT", "ZERO.TXT"}) {
    SCOPED_TRACE(name);
    File f;
    EXPECT_EQ(f.Open(name, OpenMode::kRead), kAccessDenied);
    EXPECT_EQ(f.Open(name, OpenMode::kReadWrite), kAccessDenied);
    EXPECT_EQ(f.Create(name), kAccessDenied);
    EXPECT_FALSE(f.IsOpen());
    TextReader r;
    EXPECT_EQ(r.Open(name), kAccessDenied);
  }
  TextReader viaLink;
  ASSERT_EQ(viaLink.Open("TOFILE.TXT"), kOk) << "a symlink to a regular file is that file";
  std::string line;
  EXPECT_EQ(viaLink.ReadLine(line), kOk);
  EXPECT_EQ(line, "Zeile");
}

// Which paths were opened through the seam.
std::vector<std::string> gOpened;
// Notes the path and passes the call on, so a test can prove that an opening was not even tried.
int RecordingOpen(const char* path, int flags, mode_t mode) {
  gOpened.emplace_back(path);
  return ::open(path, flags, mode);
}

// A regular file that another process replaces by a fifo between two
// openings, after its directory was listed, is refused and never opened.
TEST_F(FilesTest, RegularFileReplacedByAFifoIsRefusedWithoutOpeningIt) {
  dir_.Write("blatt.txt", "Zeile\r\n");
  TextReader r;
  // This first opening gets the directory listed while the name is still a regular file; the
  // second must not trust what was learned then.
  ASSERT_EQ(r.Open("BLATT.TXT"), kOk);
  ASSERT_EQ(r.Close(), kOk);
  ASSERT_EQ(::mkfifo((dir_ / "neu.fifo").c_str(), 0666), 0);
  // A rename on the host replaces the file in one step under the same name, so the listed name
  // still fits but its kind has changed.
  ASSERT_EQ(::rename((dir_ / "neu.fifo").c_str(), (dir_ / "blatt.txt").c_str()), 0);
  gOpened.clear();
  {
    ScopedSys sys;
    sys->open = &RecordingOpen;
    EXPECT_EQ(r.Open("BLATT.TXT"), kAccessDenied);
    File f;
    EXPECT_EQ(f.Open("BLATT.TXT", OpenMode::kRead), kAccessDenied);
  }
  // The code alone would not do: it could also come from a check after opening, and opening a fifo
  // can block or wake a process waiting at its other end. The empty list shows that the kind was
  // checked first.
  EXPECT_EQ(gOpened, std::vector<std::string>{});
}

}  // namespace
}  // namespace qz::platform

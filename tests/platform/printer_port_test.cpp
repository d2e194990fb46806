/*
 * Exercises opening, writing, closing and status checks of printer ports against real files,
 * /dev/null and shell commands. Tests open a port into a `PrinterOutput`, write bytes, close it,
 * and compare the returned codes with what reached the temporary directory. Later tests swap
 * single system calls for the fakes below, which share the globals `gFailWith` and `gWaits`, so
 * each test sets them before opening a port.
 */
#include "platform/printer/printer_port.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/host/frame/host.h"
#include "platform/host/sys/sys_io.h"
#include "test_support.h"

namespace qz::platform {
namespace {

class PrinterPortTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(PrinterPortTest, FilePortIsCreatedAndWrittenThrough) {
  const PortSetting file{PortKind::kFile, dir_ / "lpt1.prn"};
  // The file needs contents beforehand, or the check for an empty file after opening would prove
  // nothing about truncation.
  dir_.Write("lpt1.prn", "old contents");
  EXPECT_EQ(PortSettingStatus(file), kPrinterReady);
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPortSetting(file, out), kOk);
  EXPECT_EQ(dir_.Read("lpt1.prn"), "") << "emptied on opening";
  EXPECT_EQ(out->Write("\x1B@abc"), kOk);
  EXPECT_EQ(dir_.Read("lpt1.prn"), "\x1B@abc") << "each write reaches the file at once";
  EXPECT_EQ(out->Close(), kOk);
}

TEST_F(PrinterPortTest, StatusOfTargetsThatCannotBeWritten) {
  EXPECT_EQ(PortSettingStatus({PortKind::kFile, dir_ / "fehlt/lpt1.prn"}), kPrinterIoError);
  EXPECT_EQ(PortSettingStatus({PortKind::kFile, dir_.Path()}), kPrinterIoError) << "a directory";
  EXPECT_EQ(PortSettingStatus({PortKind::kFile, "/dev/null"}), kPrinterReady) << "a character device";
  EXPECT_EQ(PortSettingStatus({PortKind::kCommand, "cat"}), kPrinterReady);
}

TEST_F(PrinterPortTest, DeviceIsOpenedWithoutTruncation) {
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPortSetting({PortKind::kFile, "/dev/null"}, out), kOk);
  EXPECT_EQ(out->Write("x"), kOk);
  EXPECT_EQ(out->Close(), kOk);
}

TEST_F(PrinterPortTest, CommandReceivesTheStreamAndIsWaitedFor) {
  std::unique_ptr<PrinterOutput> out;
  const std::string target = dir_ / "piped";
  ASSERT_EQ(OpenPortSetting({PortKind::kCommand, "cat > '" + target + "'"}, out), kOk);
  // The explicit length 6 keeps the NUL at index 1 and what follows it; built from the bare
  // literal, the string would end after "a".
  EXPECT_EQ(out->Write(std::string("a\0b\r\n\x0C", 6)), kOk);
  EXPECT_EQ(out->Close(), kOk);
  // Reading is sound only after Close has waited for `cat`; before that the file could still be
  // incomplete.
  EXPECT_EQ(dir_.Read("piped"), std::string("a\0b\r\n\x0C", 6));
}

TEST_F(PrinterPortTest, FailingCommandIsADeviceFault) {
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPortSetting({PortKind::kCommand, "exit 3"}, out), kOk);
  // The loop stops at the first error and offers at most 100 * 4096 = 409600 bytes, so a port that
  // never reports the fault fails the test instead of looping forever.
  IoCode last = kOk;
  // Writes may still succeed until the pipe notices the reader is gone.
  for (int i = 0; i < 100 && last == kOk; ++i) last = out->Write(std::string(4096, 'x'));
  EXPECT_EQ(last, kDeviceWriteFault);
  EXPECT_EQ(out->Close(), kDeviceWriteFault);
}

TEST_F(PrinterPortTest, DeviceNamesOfTheDefinition) {
  test::UseHost({{"QZ_DRIVE_C", dir_.Path()}, {"QZ_LPT2", dir_ / "zwei.prn"}}, dir_.Path());
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPrinter("LPT2", out), kOk);
  out->Write("2");
  out->Close();
  EXPECT_EQ(dir_.Read("zwei.prn"), "2");
  ASSERT_EQ(OpenPrinter("DRUCK.TXT", out), kOk);
  out->Write("d");
  out->Close();
  EXPECT_EQ(dir_.Read("DRUCK.TXT"), "d") << "any other name is a file of the DOS side";
  EXPECT_EQ(OpenPrinter("X:\\DRUCK.TXT", out), kInvalidDrive);
  EXPECT_EQ(PrinterStatus(255), kPrinterReady);
  EXPECT_EQ(PrinterStatus(1), kPrinterReady);
}

// The host failing under a command port, through the system-call seam:
// the DOS code, and the port and reason the user is shown.
int gFailWith = 0;
// Follows pipe2's convention: -1 as the result, the reason in errno.
int FailPipe(int*, int) {
  errno = gFailWith;
  return -1;
}
// posix_spawn returns its error number directly, so errno is left alone here.
int FailSpawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const*,
              char* const*) {
  return gFailWith;
}
int gWaits = 0;
// Only the first call fails, without reaping anything; later ones go to the real waitpid, so the
// true exit status still arrives.
pid_t InterruptedOnce(pid_t pid, int* status, int options) {
  if (gWaits++ == 0) {
    errno = EINTR;
    return -1;
  }
  return ::waitpid(pid, status, options);
}
// Claims there is no child but reaps none, so the real process remains for the test to collect.
pid_t AlreadyReaped(pid_t, int*, int) {
  errno = ECHILD;
  return -1;
}

TEST_F(PrinterPortTest, ACommandThatCannotBeStartedIsADosCodeOfItsPort) {
  const struct {
    bool atPipe;
    int err;
    IoCode code;
    const char* why;
  } cases[] = {{true, EMFILE, kTooManyOpenFiles, "zu viele offene Dateien"},
               {false, EAGAIN, kDeviceWriteFault, "Ger\x84te-Schreibfehler"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atPipe ? "pipe2" : "posix_spawn");
    ScopedSys sys;
    gFailWith = c.err;
    if (c.atPipe) {
      sys->pipe2 = &FailPipe;
    } else {
      sys->posix_spawn = &FailSpawn;
    }
    std::unique_ptr<PrinterOutput> out;
    EXPECT_EQ(OpenPortSetting({PortKind::kCommand, "cat"}, out), c.code);
    // A failed open must leave no output object behind that a caller could write to.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LastPrinterFault().where, "|cat");
    EXPECT_EQ(LastPrinterFault().why, c.why);
  }
}

TEST_F(PrinterPortTest, TheWaitForTheCommandIsTakenUpAgainAfterASignal) {
  ScopedSys sys;
  gWaits = 0;
  sys->waitpid = &InterruptedOnce;
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPortSetting({PortKind::kCommand, "exit 3"}, out), kOk);
  EXPECT_EQ(out->Close(), kDeviceWriteFault);
  EXPECT_EQ(LastPrinterFault().why, "der Befehl endete mit Status 3");
  // One interrupted call plus the one that succeeded.
  EXPECT_EQ(gWaits, 2);
  // A command that cannot be waited for (reaped elsewhere) has nothing to
  // report.
  sys->waitpid = &AlreadyReaped;
  ASSERT_EQ(OpenPortSetting({PortKind::kCommand, "exit 3"}, out), kOk);
  EXPECT_EQ(out->Close(), kOk);
  int status = 0;
  // Calls the system's waitpid directly, past the replaced one, and so also collects the child
  // that would otherwise stay a zombie of the test process.
  EXPECT_GT(::waitpid(-1, &status, 0), 0) << "the command is still to be reaped";
}

}  // namespace
}  // namespace qz::platform

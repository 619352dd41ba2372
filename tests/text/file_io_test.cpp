// Whole files on a real file system: the atomic writer, the reader (EINTR included, from a real
// signal on a real pipe) and the descriptor's one owner.
#include "text/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zorvane {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvane-atomic.XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(AtomicWriteTest, ReplacesTheFileWholeAndLeavesNothingElse) {
  const mode_t mask = ::umask(022);
  EXPECT_EQ(WriteFileAtomically(folder_, "a.txt", "first\n"), "");
  EXPECT_EQ(WriteFileAtomically(folder_, "a.txt", "second\n"), "");
  EXPECT_EQ(WriteFileAtomically(folder_, "empty.txt", ""), "");
  ::umask(mask);
  EXPECT_EQ(ReadFile(folder_ + "/a.txt"), "second\n");
  EXPECT_EQ(FolderNames(folder_), (std::vector<std::string>{"a.txt", "empty.txt"}));
  struct stat status {};
  ASSERT_EQ(::stat((folder_ + "/a.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(AtomicWriteTest, AFailureSaysWhyAndLeavesTheEarlierFile) {
  ASSERT_EQ(WriteFileAtomically(folder_, "a.txt", "kept\n"), "");
  // A name that is a folder cannot be replaced by a file.
  ASSERT_EQ(::mkdir((folder_ + "/sub.txt").c_str(), 0755), 0);
  ASSERT_EQ(::close(::creat((folder_ + "/sub.txt/x").c_str(), 0644)), 0);
  EXPECT_EQ(WriteFileAtomically(folder_, "sub.txt", "new\n"), "Is a directory");
  EXPECT_EQ(WriteFileAtomically(folder_ + "/missing", "a.txt", "new\n"),
            "No such file or directory");
  EXPECT_EQ(ReadFile(folder_ + "/a.txt"), "kept\n");
  EXPECT_EQ(FolderNames(folder_), (std::vector<std::string>{"a.txt", "sub.txt"}));
}

TEST_F(AtomicWriteTest, TemporaryFilesLeftByAKilledRunAreRemovedALiveWritersAreNot) {
  for (const char* name : {".zorvane-partial-abc123", ".zorvane-partial-x", "keep.txt", ".keep",
                           ".zorvane-partial-live"}) {
    ASSERT_EQ(::close(::creat((folder_ + "/" + name).c_str(), 0644)), 0);
  }
  // Another process writing ".zorvane-partial-live" holds it locked, as every writer does.
  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string live = folder_ + "/.zorvane-partial-live";
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(release[1]);
    const int fd = ::open(live.c_str(), O_WRONLY);
    char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    static_cast<void>(::write(locked[1], &byte, 1));
    static_cast<void>(::read(release[0], &byte, 1));  // until the test closes its end
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  RemoveLeftTemporaryFiles(folder_);
  EXPECT_EQ(FolderNames(folder_),
            (std::vector<std::string>{".keep", ".zorvane-partial-live", "keep.txt"}));
  ::close(release[1]);
  int status = 0;
  ::waitpid(writer, &status, 0);
  ::close(locked[0]);
  RemoveLeftTemporaryFiles(folder_);
  EXPECT_EQ(FolderNames(folder_), (std::vector<std::string>{".keep", "keep.txt"}))
      << "gone with its writer";
}

TEST_F(AtomicWriteTest, OwnerOnlyFilesAreMode0600WhateverTheUmask) {
  for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(umask);
    const mode_t mask = ::umask(umask);
    EXPECT_EQ(WriteFileAtomically(folder_, "secret.txt", "s\n", FileAccess::kOwnerOnly), "");
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat((folder_ + "/secret.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
}

TEST(ReadWholeFileTest, ReadsAFileWholeOrSaysWhy) {
  char pattern[] = "/tmp/zorvane-read.XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string big(200000, 'x');  // more than one piece
  std::ofstream(folder + "/big") << big;
  std::ofstream(folder + "/empty");
  const struct {
    const char* label;
    std::string path;
    std::size_t limit;
    std::string bytes;
    std::string error;
    int number;
  } cases[] = {
      {"a file of several pieces", folder + "/big", big.size(), big, "", 0},
      {"an empty file", folder + "/empty", 0, "", "", 0},
      {"one byte over the limit", folder + "/big", big.size() - 1, "", "File too large", EFBIG},
      {"no such file", folder + "/none", 10, "", "No such file or directory", ENOENT},
      {"a folder", folder, 10, "", "Is a directory", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const FileBytes read = ReadWholeFile(c.path, c.limit);
    EXPECT_EQ(read.bytes, c.bytes);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.number, c.number);
  }
  std::filesystem::remove_all(folder);
}

// True while thread `tid` of this process waits in read() (system call 0 on x86-64, as
// /proc/self/task/TID/syscall gives it first).
bool WaitsInRead(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  file >> number;
  return number == "0";
}

// A signal that arrives while the reader waits on a pipe interrupts the read (the handler is
// installed without SA_RESTART); the reader reads again and gets every byte.
TEST(ReadWholeFileTest, AReadInterruptedByASignalIsMadeAgain) {
  static std::atomic<int> signalled{0};
  signalled = 0;  // the test may run more than once in a process
  struct sigaction action {};
  action.sa_handler = [](int) { ++signalled; };
  action.sa_flags = 0;  // no SA_RESTART: read() fails with EINTR
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  const pthread_t reader = ::pthread_self();
  const pid_t readerTid = ::gettid();
  std::atomic<bool> readerDone{false};
  std::thread writer([&] {
    // Once the reader waits in read(): a signal, then, once it waits again, the bytes.
    while (!WaitsInRead(readerTid)) std::this_thread::yield();
    ::pthread_kill(reader, SIGUSR1);
    while (signalled == 0) std::this_thread::yield();
    while (!readerDone && !WaitsInRead(readerTid)) std::this_thread::yield();
    if (::write(writeEnd.Get(), "abc", 3) != 3) std::abort();
    writeEnd.Reset();
  });
  const FileBytes read = ReadWholeFile(readEnd.Get());
  readerDone = true;
  writer.join();
  ::sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(signalled.load(), 1);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.bytes, "abc");
}

TEST(FileDescriptorTest, ClosesWhatItOwnsOnceAndPassesItOnWhenMoved) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int readFd = ends[0];
  {
    FileDescriptor first(readFd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(second.Get(), readFd);
    EXPECT_NE(::fcntl(readFd, F_GETFD), -1) << "closed while still owned";
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), readFd);
  }
  EXPECT_EQ(::fcntl(readFd, F_GETFD), -1) << "still open after its owner went";
  ::close(ends[1]);
}

}  // namespace
}  // namespace zorvane

#include "text/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zorvane {
namespace {

constexpr std::size_t kReadPiece = 65536;

// A temporary file is locked (flock) by its writer for as long as it has a temporary name, so
// that RemoveLeftTemporaryFiles tells a live writer's file from a killed one's. A file made
// under its name (mkstemp) has it for a moment before the lock: a clean-up that took it away
// then leaves the writer a file without a name, which it finds here and makes anew.
bool LockedWithItsName(int fd) {
  if (LockFile(fd, FileLock::kExclusive) != 0) return false;
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

// The mode of a file that the user's umask shapes, as open() would make it.
mode_t SharedMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes all of `bytes` to `fd`, a write that a signal interrupts being made again. Gives 0, or
// errno's number.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

FileBytes Unread(int error) { return {{}, SystemReason(error), error}; }

}  // namespace

void FileDescriptor::Reset(int fd) noexcept {
  // close() frees the descriptor even when it fails (EINTR included, on Linux): never again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string SystemReason(int number) { return std::strerror(number); }

FileBytes ReadWholeFile(int fd, std::size_t limit) {
  FileBytes result;
  char piece[kReadPiece];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Unread(errno);
    if (got == 0) return result;
    if (static_cast<std::size_t>(got) > limit - result.bytes.size()) return Unread(EFBIG);
    result.bytes.append(piece, static_cast<std::size_t>(got));
  }
}

FileBytes ReadWholeFile(const std::string& path, std::size_t limit) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) return Unread(errno);
  return ReadWholeFile(fd.Get(), limit);
}

std::string WriteFileAtomically(const std::string& folder, std::string_view name,
                                std::string_view bytes, FileAccess access) {
  // The new file is made without a name (O_TMPFILE), so that a process killed while writing it
  // leaves nothing behind; it is given a temporary name only once it is whole and on the disk.
  // Where the file system cannot make such a file, it is made under the temporary name at once.
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.IsOpen()) return SystemReason(errno);
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : SharedMode();
  std::string temporary = folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
  bool named = false;
  FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd.IsOpen() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 8 && !named; ++attempt) {
      temporary = folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
      fd.Reset(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
      if (!fd.IsOpen()) break;
      named = LockedWithItsName(fd.Get());
    }
    if (fd.IsOpen() && !named) return SystemReason(ENOENT);
  } else if (fd.IsOpen()) {
    static_cast<void>(LockFile(fd.Get(), FileLock::kExclusive));  // held once it is named below
  }
  if (!fd.IsOpen()) return SystemReason(errno);
  const auto failed = [&](int error) {
    if (named) ::unlink(temporary.c_str());
    return SystemReason(error);
  };
  // The mode is set on the open file, before it has any name that others could open.
  if (::fchmod(fd.Get(), mode) != 0) return failed(errno);
  if (const int error = WriteAll(fd.Get(), bytes); error != 0) return failed(error);
  if (::fsync(fd.Get()) != 0) return failed(errno);
  if (!named) {
    // A name that no other file has: mkstemp's, freed again, then taken by the link (which
    // fails rather than replace a file that took the name meanwhile).
    for (int attempt = 0; !named; ++attempt) {
      temporary = folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
      const FileDescriptor probe(::mkostemp(temporary.data(), O_CLOEXEC));
      if (!probe.IsOpen()) return SystemReason(errno);
      ::unlink(temporary.c_str());
      const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named = true;
      } else if (errno != EEXIST || attempt > 8) {
        return SystemReason(errno);
      }
    }
  }
  const std::string target = folder + "/" + std::string(name);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return failed(errno);
  fd.Reset();  // the lock goes with the temporary name
  // The rename is kept only once the folder that records it is on the disk as well.
  if (::fsync(folderFd.Get()) != 0) return SystemReason(errno);
  return {};
}

std::string NameFinishedFile(const std::string& temporary, const std::string& target,
                             const std::string& folder, ExistingFile existing) {
  if (existing == ExistingFile::kReplace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return SystemReason(errno);
  } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
             0) {
    if (errno != EINVAL || ::link(temporary.c_str(), target.c_str()) != 0) {
      return SystemReason(errno);
    }
    ::unlink(temporary.c_str());
  }
  // The rename is kept only once the folder that records it is on the disk as well.
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.IsOpen()) return SystemReason(errno);
  if (::fsync(folderFd.Get()) != 0) return SystemReason(errno);
  return {};
}

void RemoveLeftTemporaryFiles(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // A keyword's own files may begin like a temporary file too, but they end in ".txt", ".csv"
    // or ".tsv", which a temporary name never does.
    if (!name.starts_with(kTemporaryPrefix) || name.ends_with(".txt") || name.ends_with(".csv") ||
        name.ends_with(".tsv")) {
      continue;
    }
    // One that its writer still holds locked is a live process's: it stays. Otherwise the lock
    // is held here while the name goes, once the name is seen to be still the file's.
    const FileDescriptor fd(::openat(::dirfd(dir.get()), entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen() || LockFile(fd.Get(), FileLock::kExclusiveNoWait) != 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd.Get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::fstatat(::dirfd(dir.get()), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
  }
}

int LockFile(int fd, FileLock lock) {
  const int operation = lock == FileLock::kExclusive          ? LOCK_EX
                        : lock == FileLock::kExclusiveNoWait ? LOCK_EX | LOCK_NB
                                                             : LOCK_SH | LOCK_NB;
  for (;;) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace zorvane

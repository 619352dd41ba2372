// Whole files: one owner of a file descriptor, one reader of a whole file and one writer that
// replaces a file atomically. Every file the program reads whole or writes goes through here
// (the keyword list, summary.tsv, the files of ids, the export, the remembered cookies).
//
// Errors are values: the system's words for what failed ("No space left on device"), and the
// empty string when all went well.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace zorvane {

// The one owner of an open file descriptor: closes it when it goes. Move-only; -1 holds none.
//   FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd.IsOpen()) return SystemReason(errno);
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(); }

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// Locks on an open file or folder, as flock(2) takes them: held by the open file (each open of
// the same file holds its own), given up when it is closed, and so when its process ends however
// it ends.
enum class FileLock {
  kExclusive,        // waits until no other holds a lock on it
  kExclusiveNoWait,  // fails with EWOULDBLOCK while another holds one
  kSharedNoWait,     // beside other shared ones; fails with EWOULDBLOCK while one is exclusive
};
// Takes `lock` on `fd`: 0 when taken, else errno's number (EWOULDBLOCK: held by another; ENOLCK:
// a file system without locks, as some network ones).
//   if (LockFile(folder.Get(), FileLock::kExclusiveNoWait) == EWOULDBLOCK) { /* in use */ }
[[nodiscard]] int LockFile(int fd, FileLock lock);

// The system's words for errno's `number`: SystemReason(ENOSPC) == "No space left on device".
[[nodiscard]] std::string SystemReason(int number);

struct FileBytes {
  std::string bytes;  // empty when `error` is set
  std::string error;  // why the file could not be read whole; empty when it was
  int number = 0;     // errno's number for `error` (ENOENT: no such file); 0 when read
};

// Reads `fd` from where it stands to its end, a read that a signal interrupts (EINTR) being
// made again. More than `limit` bytes are refused with EFBIG ("File too large"), after reading
// at most `limit` and one piece more. `fd` stays open.
//   ReadWholeFile(STDIN_FILENO, 64 << 20).bytes == everything piped in
[[nodiscard]] FileBytes ReadWholeFile(int fd,
                                      std::size_t limit = std::numeric_limits<std::size_t>::max());
// The same for the file at `path`, opened for reading and closed again.
[[nodiscard]] FileBytes ReadWholeFile(const std::string& path,
                                      std::size_t limit = std::numeric_limits<std::size_t>::max());

// Who may read the files WriteFileAtomically makes: everyone the user's umask lets (a result
// shared as a file normally is), or the user alone (mode 0600, for secrets).
enum class FileAccess { kAsUmaskAllows, kOwnerOnly };

// The temporary files of WriteFileAtomically are named so: they begin with this and never end
// in ".txt", ".csv" or ".tsv". One left behind by a process that was killed is no result.
inline constexpr std::string_view kTemporaryPrefix = ".zorvane-partial-";

// Writes `bytes` as `folder`/`name`: into a new temporary file in `folder`, which is flushed to
// the disk (fsync) and then renamed over `name`, after which the folder is flushed too. A
// failure leaves the earlier file as it was and no temporary file, and gives the reason;
// otherwise the empty string. A process killed on the way leaves either nothing or a whole
// temporary file (kTemporaryPrefix), never a partial `name`.
//   WriteFileAtomically("/tmp/out", "summary.tsv", rows) == ""
//   WriteFileAtomically("/tmp/missing", "a.txt", "x") == "No such file or directory"
[[nodiscard]] std::string WriteFileAtomically(const std::string& folder, std::string_view name,
                                              std::string_view bytes,
                                              FileAccess access = FileAccess::kAsUmaskAllows);

// What naming a finished file does when a file already has that name.
enum class ExistingFile {
  kKeep,     // fails with EEXIST: --merge never overwrites
  kReplace,  // replaces it whole: a batch folder's files, a save the user confirmed
};

// The last steps of a file written aside: gives `temporary`, already whole and flushed to the
// disk, the name `target` in the same folder `folder`, then flushes the folder, so that the name
// is kept too. With kKeep a file that has the name fails it (a file system that cannot rename
// without replacing is asked for a hard link, which fails as well rather than replace). Gives the
// reason of a failure, else "". A failure of the rename leaves `temporary` as it was.
//   NameFinishedFile("found/.zorvane-partial-x1", "found/a.txt", "found", ExistingFile::kReplace)
[[nodiscard]] std::string NameFinishedFile(const std::string& temporary, const std::string& target,
                                           const std::string& folder, ExistingFile existing);

// Removes the temporary files of WriteFileAtomically left in `folder` by a killed process: the
// names that begin with kTemporaryPrefix and end in none of ".txt", ".csv" and ".tsv" (the files
// of a keyword that itself begins like that are kept). A temporary file that a live process is
// still writing is kept: every writer of such a file holds it locked (flock) while it has the
// temporary name (WriteFileAtomically, and a table being written, app/table_file.h), and the
// lock goes with the process.
void RemoveLeftTemporaryFiles(const std::string& folder);

}  // namespace zorvane

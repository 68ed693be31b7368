#include "driver/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/files.h"
#include "driver/interrupt.h"

namespace quv {
namespace {

// The permissions of a file that open() creates: 0666 less the umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Renaming over a large file frees its blocks, which takes the file system
// a while (some 15 ms for 80 MB on ext4), at the very end of the run, where
// nothing else is left to do. So a large file is held open across the
// rename and let go by a child process, which the run does not wait for:
// the last close of the old file frees its blocks there.
constexpr off_t LARGE_FILE = off_t{8} << 20;

// An open descriptor of "path" if it is a regular file of LARGE_FILE bytes
// or more, else -1.
int hold_large_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < LARGE_FILE) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Closes "fd" in a child process that keeps no other file (the run's
// console and pipes close at its own end); at once where there is none.
// The child holds the signals back all its short life: its copy of the
// interrupt handler's list names the temporaries of the run.
void let_go_later(int fd) {
  {
    detail::HeldSignals held;
    if (::fork() == 0) {  // the child never leaves this block
      ::close_range(0, static_cast<unsigned>(fd) - 1, 0);
      ::close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
      ::close(fd);
      ::_exit(0);
    }
  }
  ::close(fd);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open_temporary() {
  struct stat st {};
  mode_t mode = new_file_mode();
  bool keep_owner = false;
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || ::access(path_.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
    keep_owner = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
  } else if (errno != ENOENT) {
    return false;
  }
  const std::filesystem::path target(path_);
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".XXXXXX");
  std::string name = (target.parent_path() / leaf).string();
  // Made and listed with the signals held back: a signal in between would
  // leave it behind.
  const int fd = with_signals_held([&] {
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) return made;
    slot_ = list_temporary(name);
    if (slot_ < 0) {
      ::close(made);
      ::unlink(name.c_str());
      return -1;
    }
    temporary_ = name;
    return made;
  });
  if (fd < 0) return false;
  // A new file would belong to this user; where the old one belongs to
  // another and may not be given to it, the file is written through.
  bool kept = ::fchmod(fd, mode) == 0;
  if (kept && keep_owner) kept = ::fchown(fd, st.st_uid, st.st_gid) == 0 && ::fchmod(fd, mode) == 0;
  ::close(fd);
  if (kept) stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!kept || !stream_.is_open()) {
    stream_.clear();
    discard();
    return false;
  }
  return true;
}

int OutputFile::open(const std::string& path, LateTruncation* emptying) {
  path_ = path;
  if (open_temporary()) return 0;
  errno = 0;
  if (emptying == nullptr || !emptying->open(stream_, path)) stream_.open(path, std::ios::binary | std::ios::trunc);
  if (stream_.is_open()) return 0;
  return errno != 0 ? errno : EIO;
}

int OutputFile::commit() {
  if (!replaces()) {
    if (stream_.is_open()) stream_.flush();
    return 0;
  }
  // A run that ends with an I/O error puts in place what it wrote, as a
  // file written through would hold it; the error is reported all the same.
  stream_.clear();
  errno = 0;
  stream_.close();
  const int closed = stream_.fail() ? (errno != 0 ? errno : EIO) : 0;
  const int old_file = hold_large_file(path_);
  const int renamed = with_signals_held([&] {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return errno;
    unlist_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
    return 0;
  });
  if (renamed != 0) discard();
  if (old_file >= 0) let_go_later(old_file);
  return closed != 0 ? closed : renamed;
}

void OutputFile::discard() {
  if (temporary_.empty()) return;
  if (stream_.is_open()) stream_.close();
  with_signals_held([&] {
    ::unlink(temporary_.c_str());
    unlist_temporary(slot_);
    return 0;
  });
  slot_ = -1;
  temporary_.clear();
}

FolderError MadeFolders::make(const std::string& path) {
  std::filesystem::path so_far;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    so_far /= part;
    if (part.empty() || part == "/" || is_directory(so_far.string())) continue;
    if (::mkdir(so_far.c_str(), 0777) == 0) {
      made_.push_back(so_far.string());
      continue;
    }
    // A file of that name is no folder to write into.
    const int e = errno == EEXIST ? ENOTDIR : errno;
    return {so_far.string(), e};
  }
  return {};
}

void MadeFolders::remove() {
  for (auto f = made_.rbegin(); f != made_.rend(); ++f) ::rmdir(f->c_str());
  made_.clear();
}

}  // namespace quv

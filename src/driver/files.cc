#include "driver/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "util/abort.h"

namespace quv {
namespace {

class RegularSource : public SourceFile {
 public:
  // Reads "fd", which the caller keeps open, by offset.
  RegularSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  long read_at(uint64_t offset, char* buf, std::size_t n) const override {
    for (;;) {
      const ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
      if (r >= 0 || errno != EINTR) return static_cast<long>(r);
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A name that can stand in for the source's own: it exists and is no
// directory.
bool readable_candidate(const std::string& path) { return exists(path) && !is_directory(path); }

std::string lower_ascii(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return s;
}

bool ends_with_adv(const std::string& s) {
  return s.size() >= 4 && lower_ascii(s.substr(s.size() - 4)) == ".adv";
}

struct Spelling {
  std::string base;    // the translation is written as base + ".kmr"
  std::string source;
};

// The files of "folder" whose names equal "name" when A to Z are taken
// for a to z (the names a DOS disk gave in upper case), directories left
// out.
std::vector<std::string> same_but_case(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, e)) {
    const std::string leaf = entry.path().filename().string();
    if (lower_ascii(leaf) != name) continue;
    const std::string path = (folder / leaf).string();
    if (readable_candidate(path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The base name is the argument with A to Z lower-cased and one final
// ".adv" removed, and the source is base + ".adv". Where that does not
// exist, other spellings are tried in turn, for games from case-sensitive
// file systems and from DOS disks, which wrote upper-case names:
//   Spiel       -> Spiel.adv   (the argument's own spelling with ".adv")
//   HOEHLE.ADV  -> HOEHLE.ADV  (the argument as typed, when it ends in .adv)
//   HOEHLE      -> HOEHLE.ADV  (the argument with ".ADV")
// The first one that exists wins; the main output file follows its base.
// With "fold_case", a name of the folder that is the lower-case one but
// for the case of A to Z comes last (hoehle -> HoeHle.adv), if it is the
// only one. When none exists, the lower-case name stands, and its open
// fails.
Spelling choose_spelling(const std::string& arg, bool fold_case, FileNames& f) {
  std::string base = lower_ascii(arg);
  if (ends_with_adv(base)) base.resize(base.size() - 4);
  const Spelling lower{base, base + ".adv"};
  f.tried.push_back(lower.source);
  if (exists(lower.source)) return lower;

  std::string own = arg;
  if (ends_with_adv(own)) own.resize(own.size() - 4);
  const Spelling candidates[] = {
      {own, own + ".adv"},
      {own, ends_with_adv(arg) ? arg : std::string()},
      {arg, arg + ".ADV"},
  };
  for (const Spelling& s : candidates) {
    if (s.source.empty() || std::find(f.tried.begin(), f.tried.end(), s.source) != f.tried.end()) continue;
    f.tried.push_back(s.source);
    if (readable_candidate(s.source)) return s;
  }
  if (!fold_case) return lower;
  const std::filesystem::path lower_path(lower.source);
  const std::vector<std::string> found = same_but_case(lower_path.parent_path(), lower_path.filename().string());
  if (found.size() == 1) return {found[0].substr(0, found[0].size() - 4), found[0]};
  if (found.size() > 1) f.same_but_case = found;
  return lower;
}

}  // namespace

FileNames find_files(const std::string& arg, const std::string& output_dir, bool fold_case) {
  FileNames f;
  const Spelling s = choose_spelling(arg, fold_case, f);
  f.source = s.source;
  f.main = s.base + ".kmr";
  f.proto = "proto.kmi";
  if (!output_dir.empty()) {
    // The output folder takes both files, the main one under the last part
    // of the base name.
    const std::filesystem::path dir(output_dir);
    f.main = (dir / std::filesystem::path(s.base).filename()).string() + ".kmr";
    f.proto = (dir / f.proto).string();
  }
  return f;
}

bool names_a_file_of_the_run(const std::string& path, const FileNames& files) {
  namespace fs = std::filesystem;
  std::error_code canonical_error;
  const fs::path a = fs::weakly_canonical(path, canonical_error);
  for (const std::string* other : {&files.source, &files.main, &files.proto}) {
    // Hard links and symbolic links to a file share its identity; a file
    // not made yet is known by its name alone.
    std::error_code e;
    if (fs::equivalent(path, *other, e)) return true;
    const fs::path b = fs::weakly_canonical(*other, e);
    if (!canonical_error && !e && a == b) return true;
  }
  return false;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct LateTruncation::Emptying {
  std::string path;
  std::error_code error;
  std::thread thread;
};

LateTruncation::LateTruncation() = default;

LateTruncation::~LateTruncation() {
  for (auto& f : files_) {
    if (f->thread.joinable()) f->thread.join();
  }
}

bool LateTruncation::open(std::ofstream& file, const std::string& path) {
  // Under a limit on the address space the stack of one more thread may
  // be more than the whole translation needs.
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return false;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return false;
  file.open(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) {
    file.clear();
    return false;
  }
  auto f = std::make_unique<Emptying>();
  f->path = path;
  Emptying* e = f.get();
  try {
    f->thread = std::thread([e] { std::filesystem::resize_file(e->path, 0, e->error); });
  } catch (const std::system_error&) {
    std::filesystem::resize_file(path, 0, e->error);  // no thread to spare: at once
  }
  files_.push_back(std::move(f));
  return true;
}

void LateTruncation::wait() {
  for (auto& f : files_) {
    if (f->thread.joinable()) f->thread.join();
  }
  for (auto& f : files_) {
    if (f->error) throw io_error(f->error.value(), f->path);
  }
}

// Reads the open source from where it stands, as a file stream reads it:
// a large read is served in one call, read(2) after read(2) up to its
// size or the end; a failed read loses what it read and leaves the stream
// bad, with errno telling why.
class SourceStream::Reader : public std::streambuf {
 public:
  explicit Reader(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    if (gptr() < egptr() && n > 0) {  // the byte that underflow read
      *s = *gptr();
      gbump(1);
      got = 1;
    }
    while (got < n) {
      const ssize_t r = ::read(fd_, s + got, static_cast<std::size_t>(n - got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw errno;  // the stream turns it into its bad state; errno stays
      if (r == 0) break;
      got += r;
    }
    return got;
  }
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (xsgetn(&byte_, 1) != 1) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

 private:
  int fd_;
  char byte_ = 0;
};

SourceStream::SourceStream(const std::string& path) : std::istream(nullptr) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    setstate(std::ios::badbit);
    return;
  }
  reader_ = std::make_unique<Reader>(fd_);
  rdbuf(reader_.get());
  if (S_ISREG(st.st_mode)) {
    by_offset_ = std::make_unique<RegularSource>(fd_, static_cast<uint64_t>(st.st_size));
    by_offset_->name = path;
  }
}

SourceStream::~SourceStream() {
  if (fd_ >= 0) ::close(fd_);
}

const SourceFile* SourceStream::by_offset(uint64_t min_size) const {
  return by_offset_ && by_offset_->size() >= min_size ? by_offset_.get() : nullptr;
}

}  // namespace quv

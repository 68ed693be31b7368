#include "output/outfile.h"
#include "output/provenance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quv {

void OutFile::grow(std::size_t n) {
  // Room for a flush block and a long line beyond it; a single line of the
  // formatter may be longer still.
  const std::size_t cap = std::max({cap_ * 2, size_ + n, OUT_FLUSH_AT + 4096});
  std::unique_ptr<char[]> bigger(new char[cap]);
  if (size_ > 0) std::memcpy(bigger.get(), buf_.get(), size_);
  buf_ = std::move(bigger);
  cap_ = cap;
}

void OutFile::flush() { flush_before(size_); }

void OutFile::write_block(std::string_view s) {
  while (!s.empty()) {
    if (size_ == 0 && s.size() >= OUT_FLUSH_AT && !kept_) {
      // A whole flush block, straight from the caller's bytes.
      if (origins_ != nullptr) [[unlikely]] keep_written(*origins_, s.data(), OUT_FLUSH_AT);
      handed_ += OUT_FLUSH_AT;
      if (os_ == nullptr) throw io_error(errno);
      errno = 0;
      os_->write(s.data(), static_cast<std::streamsize>(OUT_FLUSH_AT));
      os_->flush();
      if (!*os_) throw io_error(errno);
      s.remove_prefix(OUT_FLUSH_AT);
      continue;
    }
    const std::size_t n = std::min(s.size(), size_ < OUT_FLUSH_AT ? OUT_FLUSH_AT - size_ : std::size_t{1});
    write(s.substr(0, n));
    s.remove_prefix(n);
  }
}

OutFile::Bytes OutFile::take_front(std::size_t n) {
  n = std::min(n, size_);
  Bytes taken;
  taken.size = n;
  handed_ += n;
  if (n == size_) {
    taken.data = std::move(buf_);
    size_ = cap_ = 0;
    return taken;
  }
  taken.data.reset(new char[n]);
  std::memcpy(taken.data.get(), buf_.get(), n);
  std::memmove(buf_.get(), buf_.get() + n, size_ - n);
  size_ -= n;
  return taken;
}

void OutFile::flush_before(std::size_t keep) {
  if (kept_) {
    if (!spill_ || keep == 0) return;
    // As on disk, the bytes offered leave the buffer even when the spill
    // fails.
    const auto drop = [&](std::size_t n) {
      handed_ += n;
      std::memmove(buf_.get(), buf_.get() + n, size_ - n);
      size_ -= n;
    };
    std::size_t n = keep;
    try {
      n = std::min(keep, spill_(std::string_view(buf_.get(), keep)));
    } catch (...) {
      drop(keep);
      throw;
    }
    drop(n);
    return;
  }
  // The bytes before "keep" leave the buffer even when the write fails.
  const std::size_t rest = size_ - keep;
  if (origins_ != nullptr) [[unlikely]] keep_written(*origins_, buf_.get(), keep);
  handed_ += keep;
  const auto drop_written = [&] {
    if (rest > 0) std::memmove(buf_.get(), buf_.get() + keep, rest);
    size_ = rest;
  };
  if (os_ == nullptr) {
    drop_written();
    throw io_error(errno);
  }
  errno = 0;
  if (keep > 0) os_->write(buf_.get(), static_cast<std::streamsize>(keep));
  drop_written();
  os_->flush();
  if (!*os_) throw io_error(errno);
}

}  // namespace quv

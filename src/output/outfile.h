// Buffered writing of one output file (or the console) to a stream. Output
// goes out in large blocks; a failed write ends the translation with an
// I/O error report, never silently.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "util/abort.h"

namespace quv {

struct LineOrigins;  // output/provenance.h
void note_direct_line(LineOrigins& o);
void keep_written(LineOrigins& o, const char* p, std::size_t n);

class OutFile {
 public:
  // "*os" must remain live while this OutFile is in use; nullptr means the
  // file is not open (every write then fails with an I/O error).
  explicit OutFile(std::ostream* os = nullptr) : os_(os) {}

  void write(std::string_view s) {
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
    if (full()) flush();
  }
  void end_line() {
    char* p = room(2);
    p[0] = '\r';
    p[1] = '\n';
    size_ += 2;
    if (origins_ != nullptr) [[unlikely]] note_direct_line(*origins_);
    if (full()) flush();
  }
  void line(std::string_view s) {
    write(s);
    end_line();
  }
  // Like write, for many bytes at once: the stream gets them in the flush
  // blocks it would get if they came a line at a time.
  void write_block(std::string_view s);
  // Hands the buffered bytes to the stream and flushes it; throws Abort
  // with the error's number if the stream fails.
  void flush();

  // Direct access for the line formatter, which lays out its lines in the
  // buffer itself. room(n) makes space for n more bytes after the buffered
  // ones and returns where they go; it may move the buffer, so positions
  // are kept as offsets. A caller that fills them adds them with
  // set_size. Neither hands anything to the stream.
  char* room(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    return buf_.get() + size_;
  }
  char* data() { return buf_.get(); }
  std::size_t size() const { return size_; }
  // Every byte written so far, handed to the stream or not.
  uint64_t total() const { return handed_ + size_; }
  void set_size(std::size_t n) { size_ = n; }
  bool full() const { return size_ >= flush_at_; }
  // Like flush for the bytes before "keep"; the rest stays buffered and
  // moves to the front.
  void flush_before(std::size_t keep);

  // A file kept in memory: nothing is handed to a stream, the buffer
  // grows, and take_front hands its first n bytes to the caller (all of
  // them without a copy).
  struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
  };
  void keep_in_memory(std::size_t expected) {
    kept_ = true;
    flush_at_ = SIZE_MAX;
    if (cap_ - size_ < expected) grow(expected);
  }
  Bytes take_front(std::size_t n);
  // A file kept in memory that holds "bound" bytes or more hands them, at
  // the next point where a file on disk would be flushed, to "spill": it
  // returns how many of the first it took, and may throw to end the
  // translation there. Without a spill the file grows without bound.
  using Spill = std::function<std::size_t(std::string_view)>;
  void spill_at(std::size_t bound, Spill spill) {
    flush_at_ = spill ? bound : SIZE_MAX;
    spill_ = std::move(spill);
  }

  // The source of each line, while provenance is recorded: a line ended by
  // end_line or line counts as written whole; the line formatter notes
  // its own lines. Null (the default) records nothing.
  void trace(LineOrigins* o) { origins_ = o; }
  LineOrigins* origins() const { return origins_; }

 private:
  static constexpr std::size_t OUT_FLUSH_AT = 1 << 16;
  void grow(std::size_t n);

  std::ostream* os_;
  std::unique_ptr<char[]> buf_;
  std::size_t size_ = 0, cap_ = 0;
  uint64_t handed_ = 0;  // bytes that left the buffer
  bool kept_ = false;
  LineOrigins* origins_ = nullptr;
  std::size_t flush_at_ = OUT_FLUSH_AT;  // full() from this size on
  Spill spill_;
};

}  // namespace quv

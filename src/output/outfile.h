// Buffered writing of one output file (or the console) to a stream. Output
// goes out in large blocks; a failed write ends the translation with an
// I/O error report, never silently.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quv {

// Thrown to end the translation at once: an I/O error or the text pool
// overflow. The driver turns it into the console report and the exit code.
struct Abort {
  int exit_code;
  std::string report;  // console line to write (UTF-8 source text), or empty
};

// The Abort for a failed file or console operation with the system's error
// number (EIO when the system gave none).
Abort io_error(int error_number);

class OutFile {
 public:
  // "*os" must remain live while this OutFile is in use; nullptr means the
  // file is not open (every write then fails with an I/O error).
  explicit OutFile(std::ostream* os = nullptr) : os_(os) {}
  void attach(std::ostream* os) { os_ = os; }

  void write(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kFlushAt) flush();
  }
  void put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kFlushAt) flush();
  }
  void end_line() { write("\r\n"); }
  void line(std::string_view s) {
    write(s);
    end_line();
  }
  // Hands the buffered bytes to the stream and flushes it; throws Abort
  // with the error's number if the stream fails.
  void flush();

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::ostream* os_;
  std::string buf_;
};

}  // namespace quv

// A source that fails while it is read ends the translation at once with
// the I/O error report and the system's error number as exit code; what
// was read before the failing block stays intact.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "context.h"
#include "driver/driver.h"
#include "translation/translation.h"
#include "util/abort.h"

namespace quv {
namespace {

// Serves the first "good" bytes of "bytes", then fails the way a failed
// read(2) does: errno set, and an exception, which the istream turns into
// its badbit.
class FailingBuf : public std::streambuf {
 public:
  FailingBuf(std::string bytes, std::size_t good, int error) : bytes_(std::move(bytes)), good_(good), error_(error) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + std::min(good_, bytes_.size()));
  }

 protected:
  int_type underflow() override {
    if (good_ >= bytes_.size()) return traits_type::eof();
    errno = error_;
    throw std::runtime_error("read failed");
  }

 private:
  std::string bytes_;
  std::size_t good_;
  int error_;
};

// A source of numbered lines "konst kN N", far longer than one read block.
std::string numbered_lines(int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s.append("konst k").append(std::to_string(k)).append(" 1\r\n");
  return s;
}

TEST(ReadError, EndsTheTranslationWithTheReportAndTheErrorNumber) {
  const std::string src = numbered_lines(60000);
  struct Case {
    std::size_t good;  // bytes served before the failure
    int error;         // errno of the failed read; 0 stands for EIO
  } cases[] = {{0, EIO}, {10, EISDIR}, {300000, 0}, {src.size() - 1, EIO}};
  for (const Case& k : cases) {
    FailingBuf buf(src, k.good, k.error);
    std::istream in(&buf);
    std::ostringstream main, proto, console;
    Context c(in, main, proto, console);
    try {
      translate(c);
      ADD_FAILURE() << "no error after " << k.good << " bytes";
    } catch (const Abort& a) {
      const Abort want = io_error(k.error);
      EXPECT_EQ(a.exit_code, k.error == 0 ? EIO : k.error) << k.good;
      EXPECT_EQ(a.report, want.report) << k.good;
    }
  }
}

TEST(ReadError, LinesOfTheBlocksReadBeforeStayIntact) {
  // The failure lies in the second read block: the lines of the first come
  // whole and in order, then the reader throws.
  const std::string src = numbered_lines(60000);
  FailingBuf buf(src, 400000, EIO);
  std::istream in(&buf);
  std::ostringstream main, proto, console;
  Context c(in, main, proto, console);
  int k = 0;
  try {
    for (;; ++k) {
      scan_line(c);
      ASSERT_FALSE(c.scanner.at_end_of_file) << "line " << k;
      ASSERT_EQ(token_text(c, 2), std::string("k").append(std::to_string(k)));
      ASSERT_EQ(token_pos(c, 2).line, static_cast<uint32_t>(k + 1));
    }
  } catch (const Abort& a) {
    EXPECT_EQ(a.exit_code, EIO);
  }
  // All of the first block's lines came, and none beyond the failure.
  std::size_t delivered = 0;
  for (int l = 0; l < k; ++l) delivered = src.find('\n', delivered) + 1;
  EXPECT_GE(delivered, (1u << 18) - 20);
  EXPECT_LE(delivered, 400000u);
}

}  // namespace
}  // namespace quv

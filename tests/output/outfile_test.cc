/*
 * Checks that OutFile hands its stream the same bytes in the same order however they were written,
 * keeps what a partial flush leaves over, and throws Abort when a flush has no working stream.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "output/outfile.h"

namespace quv {
namespace {

// Every way of writing, over many buffer blocks, arrives in order and whole.
TEST(OutFile, LargeOutputArrivesWhole) {
  std::ostringstream os;
  OutFile f(&os);
  std::string expected;
  for (int k = 0; k < 40000; ++k) {
    // Lengths run from 0 to 22, so empty words occur too; 23 and 4 share no factor, so each length
    // meets each way of writing.
    const std::string word(static_cast<std::size_t>(k % 23), static_cast<char>('a' + k % 26));
    switch (k % 4) {
      case 0: f.write(word); expected += word; break;
      case 1: f.line(word); expected += word + "\r\n"; break;
      case 2: f.write("#"); expected += '#'; break;
      default: f.end_line(); expected += "\r\n"; break;
    }
  }
  f.write(std::string(200000, 'z'));
  expected += std::string(200000, 'z');
  f.flush();
  EXPECT_EQ(os.str(), expected);
}

TEST(OutFile, FlushBeforeKeepsTheRest) {
  std::ostringstream os;
  OutFile f(&os);
  f.write("line one\r\npart");
  // "line one" and its CR LF are 8 + 2 = 10 bytes, so the cut falls just before "part".
  f.flush_before(10);
  EXPECT_EQ(os.str(), "line one\r\n");
  EXPECT_EQ(std::string(f.data(), f.size()), "part");
  f.line(" two");
  f.flush();
  EXPECT_EQ(os.str(), "line one\r\npart two\r\n");
}

TEST(OutFile, FailuresAreIoErrors) {
  OutFile closed;  // no file: the first handing over fails
  // Outside the try: an Abort thrown already here would fail the test.
  closed.write("x");
  try {
    closed.flush();
    FAIL() << "no Abort";
  } catch (const Abort& a) {
    EXPECT_NE(a.exit_code, 0);
  }
  std::ostream broken(nullptr);  // a stream that cannot write
  OutFile f(&broken);
  f.write("x");
  try {
    f.flush();
    FAIL() << "no Abort";
  } catch (const Abort& a) {
    // EIO is 5 on Linux, the number the report must show.
    EXPECT_EQ(a.exit_code, EIO);
    EXPECT_NE(a.report.find("Nr. 5"), std::string::npos) << a.report;
  }
}

}  // namespace
}  // namespace quv

// A line with more tokens than the token line holds keeps its first 63;
// whether it continues on the next line still depends on its real last word.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// "count" words w1, w2 ... and then "last".
std::string words(int count, std::string_view last) {
  std::string s;
  for (int i = 1; i <= count; ++i) s.append("w").append(std::to_string(i)).append(" ");
  return s + std::string(last);
}

TEST(FullLine, ContinuationFollowsTheLastWordMetNotTheLastWordKept) {
  struct Case {
    const char* what;
    std::string first;
    bool joined;  // the line "next" belongs to the first logical line
  } cases[] = {
      {"a kept last word und", words(62, "und"), true},
      {"a dropped last word und", words(70, "und"), true},
      {"a kept und with dropped words after it", words(62, "und extra"), false},
      {"a dropped word that is no joiner", words(70, "ende"), false},
  };
  for (const Case& k : cases) {
    TestContext tc(k.first + "\nnext\nkonst a 1\n");
    scan_line(*tc);
    EXPECT_EQ(token_count(*tc), 63) << k.what;
    scan_line(*tc);
    EXPECT_EQ(token_text(*tc, 1), k.joined ? "konst" : "next") << k.what;
  }
}

TEST(FullLine, JoinerInTheLastSlotAtTheEndOfTheFileEnds) {
  // The end-of-file line "#end" is dropped as well; it is still the last
  // word met, so the line ends instead of joining "#end" for ever.
  TestContext tc(words(62, "und"));
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 63), "und");
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1), "#end");
}

}  // namespace
}  // namespace quv

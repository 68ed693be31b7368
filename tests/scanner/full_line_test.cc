// A line with more tokens than the token line holds keeps its first 63;
// whether it continues on the next line still depends on its real last word.
// The console says so once per line, where the first dropped token stands.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "support.h"
#include "util/abort.h"

namespace quv {
namespace {

using test::TestContext;

const std::string CUT = "// Fehler: Zu viele W\x94rter in einer Zeile; der Rest wird \x81" "bergangen.\r\n";
std::string bad(char ch) { return std::string("// Fehler: Nicht erlaubtes Zeichen im Quelltext: ") + ch + "\r\n"; }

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
    const char* kept_last;  // token 63
  } cases[] = {
      {"a kept last word und", words(62, "und"), true, "und"},
      {"a dropped 65th word und", words(64, "und"), true, "w63"},
      {"a dropped last word und", words(70, "und"), true, "w63"},
      {"a kept und with dropped words after it", words(62, "und extra"), false, "und"},
      {"a dropped word that is no joiner", words(70, "ende"), false, "w63"},
  };
  for (const Case& k : cases) {
    TestContext tc(k.first + "\nnext\nkonst a 1\n");
    scan_line(*tc);
    EXPECT_EQ(token_count(*tc), 63) << k.what;
    EXPECT_EQ(token_text(*tc, 63), k.kept_last) << k.what;
    scan_line(*tc);
    EXPECT_EQ(token_text(*tc, 1), k.joined ? "konst" : "next") << k.what;
    // A joined line's tokens are dropped with the rest: still one message.
    EXPECT_EQ(tc.console(), CUT) << k.what;
  }
}

TEST(FullLine, TheMessageStandsWhereTheFirstTokenIsDropped) {
  struct Case {
    const char* what;
    std::string source;
    std::string console;
  } cases[] = {
      {"bad characters before and after the first dropped word", words(62, "? w63 & w64 [ w65 ]"),
       bad('?') + bad('&') + CUT + bad('[') + bad(']')},
      {"a dropped symbol and text", words(63, "? + 'a' &"), bad('?') + CUT + bad('&')},
      {"the dropped words go on after \"und\"", words(70, "und") + "\nx ? y", CUT + bad('?')},
      {"two long lines, one message each", words(64, "&") + "\n" + words(64, "?"),
       CUT + bad('&') + CUT + bad('?')},
  };
  for (const Case& k : cases) {
    TestContext tc(k.source);
    scan_line(*tc);
    scan_line(*tc);
    EXPECT_EQ(tc.console(), k.console) << k.what;
  }
  // An insertion has 16 slots.
  TestContext tc;
  scan_nested(*tc, "n1 n2 n3 n4 n5 n6 n7 n8 n9 n10 n11 n12 n13 n14 n15 n16 ? n17 & n18");
  EXPECT_EQ(nested_count(*tc), 80);
  EXPECT_EQ(tc.console(), bad('?') + CUT + bad('&'));
}

// The texts of a line that dropped tokens may still fill the pool and end
// the run: the message is written before the overflow, not lost with it.
TEST(FullLine, TheMessageSurvivesATextPoolOverflowOnItsLine) {
  const std::string text = "'" + std::string(2100, 'x') + "'";
  TestContext tc(words(62, "") + text + " " + text + "\n");
  EXPECT_THROW(scan_line(*tc), Abort);
  EXPECT_EQ(tc.console(), CUT);

  const MemoryResult r = translate_in_memory("raum a\n" + words(62, "") + text + " " + text + "\nraum b\n");
  EXPECT_EQ(r.exit_code, 1);
  const std::string tail = CUT + "Fehler: Speicher\x81" "berlauf\r\n";
  ASSERT_GE(r.console.size(), tail.size());
  EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
}

TEST(FullLine, JoinerInTheLastSlotAtTheEndOfTheFileEnds) {
  // The end-of-file line "#end" is dropped as well; it is still the last
  // word met, so the line ends instead of joining "#end" for ever.
  TestContext tc(words(62, "und"));
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 63), "und");
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1), "#end");
  EXPECT_EQ(tc.console(), CUT);
}

}  // namespace
}  // namespace quv

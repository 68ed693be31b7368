// Every token knows the physical line and byte column where it starts, also
// on lines joined into one logical line and after a ";".
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace quv {
namespace {

using test::positions;
using test::TestContext;

TEST(Positions, TokensOfLogicalLines) {
  struct Case {
    std::string_view source;
    int scans;  // the dump is of the last of them
    std::string_view tokens;
    uint32_t line_number;
  } cases[] = {
      {"raum Halle", 1, "raum@1:1 halle@1:6", 1},
      {"  a\tb,c<=d", 1, "a@1:3 b@1:5 c@1:7 <@1:8 =@1:9 d@1:10", 1},
      // CR LF, LF and CR each end one physical line.
      {"x\r\ny\nz\rw", 4, "w@4:1", 4},
      {"a\r\n\r\n   \r\n  b", 4, "b@4:3", 4},
      {"a ; b ;c", 3, "c@1:8", 1},
      {"wenn (a) und\r\n   (b)", 1, "wenn@1:1 (@1:6 a@1:7 )@1:8 und@1:10 (@2:4 b@2:5 )@2:6", 1},
      {"x\r\na und\r\n\r\n! nichts\r\n\tb", 2, "a@2:1 und@2:3 b@5:2", 2},
      {"fort \\\r\n  setzung", 1, "fort@1:1 setzung@2:3", 1},
      {"vor /* a\r\nb */ nach", 1, "vor@1:1 nach@2:6", 1},
      // A text carries where its quote stands; what follows it on its last
      // line keeps its own column, the cut leading blanks counted.
      {"t 'abc  \r\n    def' x 'y'", 1, "t@1:1 abc def@1:3 x@2:10 y@2:12", 1},
      {"a und ; b", 1, "a@1:1 und@1:3 b@1:9", 1},
      {"/* x */ k\xC4se", 1, "kaese@1:9", 1},
  };
  for (const Case& k : cases) {
    TestContext tc(k.source, false);
    for (int i = 0; i < k.scans; ++i) scan_line(*tc);
    EXPECT_EQ(positions(*tc), k.tokens) << k.source;
    EXPECT_EQ(tc->scanner.line_number(), k.line_number) << k.source;
  }
}

TEST(Positions, EndOfFileAndAbsentTokensHaveNone) {
  TestContext tc("a b\r\nc\r\n", false);
  scan_line(*tc);
  scan_line(*tc);
  EXPECT_EQ(positions(*tc, 1, 2), "c@2:1 @0:0");
  scan_line(*tc);
  EXPECT_EQ(positions(*tc), "#end@0:0");
  EXPECT_EQ(tc->scanner.line_number(), 0u);
}

TEST(Positions, DosSourcesKeepTheirColumns) {
  TestContext tc("\x84 \x84rger 'gr\x81n' x", false);
  tc->scanner.encoding = SourceEncoding::DOS;
  scan_line(*tc);
  EXPECT_EQ(positions(*tc), "ae@1:1 aerger@1:3 gr\xFCn@1:9 x@1:16");
}

TEST(Positions, NestedTokensStandWhereTheirTextStands) {
  TestContext tc("x\r\nname 'eins' 'zwei [der tisch]'\r\n", false);
  scan_line(*tc);
  scan_line(*tc);
  const std::string_view text = quoted_text(*tc, 3);
  scan_nested(*tc, text.substr(6, 9));
  EXPECT_EQ(positions(*tc, NESTED_FIRST, nested_count(*tc)), "der@2:13 tisch@2:13");
  // A line that is no text of the main line has no position.
  scan_nested(*tc, "liste 1");
  EXPECT_EQ(positions(*tc, NESTED_FIRST, nested_count(*tc)), "liste@0:0 1@0:0");
  EXPECT_EQ(positions(*tc), "name@2:1 eins@2:6 zwei [der tisch]@2:13");
}

}  // namespace
}  // namespace quv

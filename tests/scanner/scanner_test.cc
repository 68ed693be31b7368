/*
 * Checks the scanner on short written-out sources, comparing its tokens, text pool and warnings
 * with fixed expectations. A test puts its source into a context of its own, calls scan_line once
 * per logical line and reads the result through token(), token_text() or quoted_text(). The two
 * table tests go through scan_all, which turns every scan into a string with dump. Results have to
 * be read before the next main scan, which replaces the tokens, while a nested scan fills separate
 * slots from 65 on. Pool, pending rest, encoding and the repeat flag live in the context's scanner
 * and carry over from scan to scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// The tokens of the main line as "kind:text" words, joined by blanks;
// kind W, T or S.
std::string dump(Context& c) {
  std::string s;
  for (int i = 1; i <= token_count(c); ++i) {
    const Token& t = token(c, i);
    if (!s.empty()) s += ' ';
    s += t.kind == TOKEN_WORD ? "W:" : t.kind == TOKEN_TEXT ? "T:" : "S:";
    // The contents of a quoted text are found in the pool through the token's offset; for words
    // and symbols the token's own text is used.
    s += t.kind == TOKEN_TEXT ? std::string(pool_text(c, t.offset)) : t.text;
  }
  return s;
}

// Scans "source" line by line and dumps every logical line, "|" between lines.
std::string scan_all(std::string_view source, int lines) {
  // "lines" must match the source: with a smaller number the remaining lines go unchecked, with a
  // larger one "W:#end" appears. An empty logical line leaves two blanks between the bars.
  TestContext tc(source, false);
  std::string out;
  for (int i = 0; i < lines; ++i) {
    scan_line(*tc);
    if (i > 0) out += " | ";
    out += dump(*tc);
  }
  return out;
}

// "#", "%" and "_" belong to words, while "." splits them and "<=" gives two symbols. Blank and
// comment lines yield a scan with no tokens, not a skipped line.
TEST(Scanner, TokensOfOneLine) {
  struct Case {
    std::string_view source;
    std::string_view tokens;
  } cases[] = {
      {"raum Halle", "W:raum W:halle"},
      {"T\xFCr Stra\xDF" "e \xC4RGER", "W:tuer W:strasse W:aerger"},
      {"#iso %akk 123 a_b", "W:#iso W:%akk W:123 W:a_b"},
      {"a,b x<=y", "W:a W:b W:x S:< S:= W:y"},
      {"lampe.mutterobj", "W:lampe S:. W:mutterobj"},
      {"'Er sagt ''Hallo''.'", "T:Er sagt 'Hallo'."},
      {"raum x ! Kommentar 'offen", "W:raum W:x"},
      {"raum x | Kommentar", "W:raum W:x"},
      {"vor /* mitten */ nach", "W:vor W:nach"},
      {"a /*/ b */ c", "W:a W:c"},
      {"x\xA0y\tz", "W:x W:y W:z"},
      {"\r\n", ""},
      {"   \t \r\n", ""},
      {"! nur Kommentar", ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(scan_all(k.source, 1), k.tokens) << k.source;
  }
}

// In the case 'ab followed by a blank and a line end, the blank is cut with the line's end and a
// joining one put in its place. Two empty lines within a text give one newline, not two.
TEST(Scanner, LogicalLinesAcrossPhysicalLines) {
  struct Case {
    std::string_view source;
    int lines;
    std::string_view tokens;
  } cases[] = {
      {"a ; b ; c\r\nd", 4, "W:a | W:b | W:c | W:d"},
      {"wenn (a) und\r\n   (b)", 1, "W:wenn S:( W:a S:) W:und S:( W:b S:)"},
      {"x oder\r\n! Kommentar\r\n\r\n  y", 1, "W:x W:oder W:y"},
      {"fort \\\r\n  setzung", 1, "W:fort W:setzung"},
      {"vor /* ein\r\nzwei */ nach", 1, "W:vor W:nach"},
      {"x /* eins *\r\n/ y", 1, "W:x W:y"},
      // A word never continues across joined lines.
      {"a oder\r\nx", 1, "W:a W:oder W:x"},
      {"'abc   \r\n     def'", 1, "T:abc def"},
      {"'abc\r\n\r\n   \r\ndef'", 1, "T:abc\ndef"},
      {"'\r\nxyz'", 1, "T: xyz"},
      {"'ab \r\ncd'", 1, "T:ab cd"},
      // Unix and old Mac line ends read alike.
      {"a\nb\rc\r\n\nd", 5, "W:a | W:b | W:c |  | W:d"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(scan_all(k.source, k.lines), k.tokens) << k.source;
  }
}

TEST(Scanner, TwoTextsFollowEachOtherInThePool) {
  TestContext tc("'abc' 'de'");
  scan_line(*tc);
  EXPECT_EQ(token(*tc, 1).offset, 0u);
  // The three bytes of "abc" and the closing 0 fill offsets 0 to 3, so the second text starts at
  // 4.
  EXPECT_EQ(token(*tc, 2).offset, 4u);
  EXPECT_EQ(quoted_text(*tc, 2), "de");
  EXPECT_EQ(quoted_text(*tc, 3), "");
}

TEST(Scanner, EndOfFileDeliversEndLineAgainAndAgain) {
  // The last literal is written in two parts because "b" is a hexadecimal digit and would
  // otherwise become part of the escape.
  for (std::string_view src : {"", "a", "a\r\n", "a\r\n\x1A" "b\r\n"}) {
    TestContext tc(src);
    if (!src.empty()) {
      scan_line(*tc);
      EXPECT_EQ(dump(*tc), "W:a");
      // The last real line does not yet announce the end; the flag is set by the scan that finds
      // nothing more to read.
      EXPECT_FALSE(tc->scanner.at_end_of_file);
    }
    for (int i = 0; i < 3; ++i) {
      scan_line(*tc);
      EXPECT_EQ(dump(*tc), "W:#end") << src;
      EXPECT_TRUE(tc->scanner.at_end_of_file);
    }
  }
}

TEST(Scanner, CommentOpenAtEndOfFileClosesThere) {
  TestContext tc("flagge a /* offen\r\nbis zum Ende");
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:flagge W:a");
  // The scan that met the end inside the comment kept it out of its own tokens, so "#end" is still
  // to come here.
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:#end");
}

TEST(Scanner, RepeatLineReturnsTheSameTokens) {
  TestContext tc("a\r\nb\r\n");
  scan_line(*tc);
  // The flag holds for one call: the next scan hands out "a" again without reading, and the one
  // after it goes on to "b".
  tc->scanner.repeat_line = true;
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:a");
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:b");
}

TEST(Scanner, AbsentTokensReadEmptyWhateverTheSlotHolds) {
  TestContext tc("a b c d\r\nx\r\n");
  scan_line(*tc);
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1), "x");
  // Slot 2 held "b" from the first line. The count of the current line decides what is present,
  // not what a slot still contains.
  EXPECT_EQ(token_text(*tc, 2), "");
  EXPECT_EQ(token(*tc, 2).kind, TOKEN_NONE);
  EXPECT_EQ(token(*tc, 0).kind, TOKEN_NONE);
  // Index 64 lies between the last main slot, 63, and the first nested one, 65, and belongs to
  // neither.
  EXPECT_EQ(token(*tc, 64).kind, TOKEN_NONE);
  EXPECT_EQ(token(*tc, 200).kind, TOKEN_NONE);
}

TEST(Scanner, NestedScanLeavesTheMainLineAlone) {
  TestContext tc("text 'x' a b ; rest\r\n");
  scan_line(*tc);
  const uint32_t pool_used = tc->scanner.pool.pos;
  scan_nested(*tc, "liste 'q' 1 ; weg");
  EXPECT_EQ(token_count(*tc), 4);  // the main line's count stands
  // The count is the index of the last nested slot, not a number of tokens: three tokens from 65
  // on end at 67.
  EXPECT_EQ(nested_count(*tc), 67);
  EXPECT_EQ(token_text(*tc, 65), "liste");
  EXPECT_EQ(pool_text(*tc, token(*tc, 66).offset), "q");
  // The nested text is stored right behind those of the main line, so the main line's offsets stay
  // valid.
  EXPECT_EQ(token(*tc, 66).offset, pool_used);
  EXPECT_EQ(token_text(*tc, 67), "1");
  EXPECT_EQ(token(*tc, 68).kind, TOKEN_NONE);
  // Slots of the main line stay readable, its pool text intact.
  EXPECT_EQ(token_text(*tc, 4), "b");
  EXPECT_EQ(quoted_text(*tc, 2), "x");
  EXPECT_EQ(tc->scanner.pending_rest(), " rest");

  // An open quote, comment or continuation ends with the nested line.
  scan_nested(*tc, "der 'offen");
  EXPECT_EQ(pool_text(*tc, token(*tc, 66).offset), "offen");
  scan_nested(*tc, "a /* b");
  EXPECT_EQ(nested_count(*tc), 65);
  scan_nested(*tc, "a oder");
  EXPECT_EQ(nested_count(*tc), 66);
  // The rest set aside by the first scan has outlasted four nested scans, one of them with a ";"
  // of its own.
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:rest");
}

TEST(Scanner, TooManyTokensKeepsTheFirstAndWarnsOnce) {
  // 62 and 63 words fit, 64 is the first count that loses one; 200 shows that the warning does not
  // multiply with the words lost.
  for (int count : {62, 63, 64, 80, 200}) {
    std::string src;
    for (int i = 1; i <= count; ++i) src.append("w").append(std::to_string(i)).append(" ");
    TestContext tc(src);
    scan_line(*tc);
    EXPECT_EQ(token_count(*tc), std::min(count, 63));
    EXPECT_EQ(token_text(*tc, std::min(count, 63)), std::string("w").append(std::to_string(std::min(count, 63))));
    std::string warning = count > 63 ? "// Fehler: Zu viele W\x94rter in einer Zeile; der Rest wird \x81" "bergangen.\r\n" : "";
    EXPECT_EQ(tc.console(), warning) << count;
  }
  TestContext tc;
  std::string nested;
  for (int i = 1; i <= 20; ++i) nested.append("n").append(std::to_string(i)).append(" ");
  scan_nested(*tc, nested);
  // Twenty words meet sixteen slots, 65 to 80, so the last one kept is n16.
  EXPECT_EQ(nested_count(*tc), 80);
  EXPECT_EQ(token_text(*tc, 80), "n16");
}

TEST(Scanner, BadCharactersAreReportedAndDropped) {
  // The backslash continues a line only as its last character; here it is a bad one and still
  // separates "c" from "d".
  TestContext tc("a ? b \"c\\d [e]");
  scan_line(*tc);
  EXPECT_EQ(dump(*tc), "W:a W:b W:c W:d W:e");
  EXPECT_EQ(tc.console(),
            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ?\r\n"
            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: \"\r\n"
            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: \\\r\n"
            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: [\r\n"
            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ]\r\n");
}

TEST(Scanner, DosConversionAppliesToSourceLinesOnly) {
  TestContext tc("k\x84se 'gr\x81\xE1" "e'\r\n");
  tc->scanner.encoding = SourceEncoding::DOS;
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1), "kaese");
  EXPECT_EQ(quoted_text(*tc, 2), "gr\xFC\xDF" "e");
  EXPECT_EQ(tc->scanner.convert_char(152), 127);
  EXPECT_EQ(tc->scanner.convert_char(255), 32);
  EXPECT_EQ(tc->scanner.convert_char('a'), 'a');
  // A nested line holds pool text, which is Latin-1 already.
  scan_nested(*tc, "\xE4rger");
  // The encoding is still DOS here, yet the byte E4 is read as it stands, which gives "ae".
  EXPECT_EQ(token_text(*tc, 65), "aerger");
  tc->scanner.encoding = SourceEncoding::LATIN1;
  EXPECT_EQ(tc->scanner.convert_char(132), 132);
}

TEST(Scanner, TrailingBlanksOfPhysicalLinesGo) {
  TestContext tc("'a \xA0\t\r\n'");
  scan_line(*tc);
  // The text ends in the next line; the removed blanks leave one joining blank.
  EXPECT_EQ(quoted_text(*tc, 1), "a ");
}

TEST(Scanner, TextPoolOverflowAborts) {
  // Quotes are not stored, so the text takes 4094 bytes and its closing 0. The two bytes that 'z'
  // needs in the second source no longer fit.
  std::string big = "'" + std::string(4094, 'y') + "'";  // 4095 bytes with its 0
  TestContext ok(big);
  EXPECT_NO_THROW(scan_line(*ok));
  TestContext over(big + " 'z'");
  EXPECT_THROW(scan_line(*over), Abort);
}

TEST(Scanner, LongLinesAreReadWhole) {
  std::string word(1000, 'q');
  TestContext tc(word + " x\r\n");
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1), word);
  EXPECT_EQ(token_text(*tc, 2), "x");
}

// The room for words grows while a word is stored, past several times the
// first room made for a line: long words (plain, and spelled out to twice
// their length) keep every byte, and so do the words stored before them.
TEST(Scanner, LongWordsGrowTheirRoomAsTheyAreStored) {
  auto repeat = [](std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // The first word has 45000 bytes. The second has 21000 in the source and 35000 once spelled out,
  // so room measured by the source line would be too small.
  const std::string plain = repeat("Abc_9", 9000), umlauts = repeat("\xE4\xDFx", 7000);
  const std::string plain_word = repeat("abc_9", 9000), umlaut_word = repeat("aessx", 7000);
  // The long comment adds no token but stands between two words, so the last word is stored after
  // 50000 skipped bytes.
  TestContext tc("kurz " + plain + " " + umlauts + " /* " + std::string(50000, 'k') + " */ " + umlauts + "\r\n");
  scan_line(*tc);
  ASSERT_EQ(token_count(*tc), 4);
  EXPECT_EQ(token_text(*tc, 1), "kurz");
  // Read after all four words are stored, so a word damaged when the room grew for a later one
  // would show.
  EXPECT_EQ(token_text(*tc, 2), plain_word);
  EXPECT_EQ(token_text(*tc, 3), umlaut_word);
  EXPECT_EQ(token_text(*tc, 4), umlaut_word);
}

}  // namespace
}  // namespace quv

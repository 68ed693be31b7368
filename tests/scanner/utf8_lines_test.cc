// UTF-8 source lines reach the tokenizer as Latin-1: words, texts, trailing
// blanks, the rest after a ";" and token columns all see characters, and a
// Latin-1 line beside them reads as it always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/latin1.h"
#include "support.h"

namespace quv {
namespace {

using test::positions;
using test::TestContext;

// The characters the scanner warned about, one after the other.
std::string warned(const std::string& console) {
  const std::string_view prefix = "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ";
  std::string s;
  for (std::size_t at = console.find(prefix); at != std::string::npos; at = console.find(prefix, at + 1)) {
    s += console.substr(at + prefix.size(), console.find("\r\n", at) - at - prefix.size());
  }
  return s;
}

TEST(Utf8Lines, ReachTheTokenizerAsLatin1) {
  struct Case {
    SourceEncoding encoding;
    std::string_view source;
    int scans;  // the dump is of the last of them
    std::string_view tokens;
    std::string_view warned = "";
  } const cases[] = {
      // Columns count characters.
      {SourceEncoding::AUTO, "raum höhle draußen", 1, "raum@1:1 hoehle@1:6 draussen@1:12"_l1},
      // A typographic apostrophe does not end the text, and no plain form
      // changes what follows it.
      {SourceEncoding::AUTO, "text 'Käpt’n – sagt; „hi“ …' x", 1, "text@1:1 Käpt´n - sagt; »hi« ...@1:6 x@1:32"_l1},
      {SourceEncoding::AUTO, "'Ein ☺ für'", 1, "Ein ? für@1:1"_l1},
      {SourceEncoding::AUTO, "a ☺ b ä", 1, "a@1:1 b@1:5 ae@1:7", "?"},
      // Without a character that Latin-1 has, the line is read as Latin-1.
      {SourceEncoding::AUTO, "'Ein ☺'", 1, "Ein \xE2\x98\xBA@1:1"},
      // A no-break space at the end is cut as the byte 160 of Latin-1 is,
      // not halfway.
      {SourceEncoding::AUTO, "'a\u00A0\n b'", 1, "a b@1:1"},
      {SourceEncoding::AUTO, "raum höhle ; raum draußen", 2, "raum@1:14 draussen@1:19"},
      // Each physical line is judged alone.
      {SourceEncoding::AUTO, "wenn (h\xF6hle) und\n(höhle)", 1,
       "wenn@1:1 (@1:6 hoehle@1:7 )@1:12 und@1:14 (@2:1 hoehle@2:2 )@2:7"},
      {SourceEncoding::AUTO, "'Gr\xE4ht ü'", 1, "Gr\xE4ht \xC3\xBC@1:1"},
      {SourceEncoding::UTF8, "'Gr\xE4ht ü'", 1, "Gr\xE4ht \xFC@1:1"},
      {SourceEncoding::LATIN1, "raum höhle", 1, "raum@1:1 h@1:6 hle@1:9", "\xC3\xB6"},
      {SourceEncoding::DOS, "raum h\x94hle", 1, "raum@1:1 hoehle@1:6"},
      // A byte order mark is no part of the first line.
      {SourceEncoding::AUTO, "\xEF\xBB\xBFraum höhle", 1, "raum@1:1 hoehle@1:6"},
      {SourceEncoding::UTF8, "\xEF\xBB\xBFraum höhle", 1, "raum@1:1 hoehle@1:6"},
      {SourceEncoding::DOS, "\xEF\xBB\xBFraum h\x94hle", 1, "raum@1:1 hoehle@1:6"},
      {SourceEncoding::LATIN1, "\xEF\xBB\xBFraum", 1, "raum@1:4", "\xEF\xBB\xBF"},
      // Further on it is a character like any other that Latin-1 lacks:
      // alone, it leaves the line Latin-1.
      {SourceEncoding::AUTO, "x\n\xEF\xBB\xBFraum", 2, "raum@2:4", "\xEF\xBB\xBF"},
      {SourceEncoding::AUTO, "x\n\xEF\xBB\xBFraum ä", 2, "raum@2:2 ae@2:7", "?"},
  };
  for (const Case& k : cases) {
    TestContext tc(k.source, false);
    tc->scanner.choose_encoding(k.encoding);
    for (int i = 0; i < k.scans; ++i) scan_line(*tc);
    EXPECT_EQ(positions(*tc), k.tokens) << k.source;
    EXPECT_EQ(warned(tc.console()), k.warned) << k.source;
  }
}

TEST(Utf8Lines, RecognisedWhereverTheCharacterFallsInTheReadBuffer) {
  // The line reader notes on its way whether a line holds bytes from 128
  // up, in blocks of 64 and 16 bytes; a line without them is never
  // decoded. An "ü" at every place against those blocks, the line end and
  // the ends of the read buffer's fills (more than two) must be seen.
  std::string source;
  std::vector<std::string> want;
  for (int k = 0; source.size() < 600000; ++k) {
    const std::string before(static_cast<std::size_t>(k % 101), 'x'), after(static_cast<std::size_t>(k % 23), 'y');
    source += "t" + before + "ü" + after + (k % 3 == 0 ? "\r\n" : "\n");
    want.push_back("t" + before + "ue" + after);
  }
  TestContext tc(source, false);
  for (std::size_t k = 0; k < want.size(); ++k) {
    scan_line(*tc);
    ASSERT_EQ(token_count(*tc), 1) << "line " << k + 1;
    ASSERT_EQ(token_text(*tc, 1), want[k]) << "line " << k + 1;
  }
  EXPECT_EQ(tc.console(), "");
}

}  // namespace
}  // namespace quv

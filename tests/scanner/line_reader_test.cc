// The line reader hands out lines in place from its read buffer, which it
// refills in large blocks; these tests put line ends on block ends, and
// words, texts and symbols at every offset of a line, where a reader or a
// tokenizer that takes many bytes at a time could slip.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// The texts of the tokens of the last main scan, pool texts for quoted
// ones, joined by "|".
std::string texts(Context& c, int first = 1, int last = -1) {
  if (last < 0) last = token_count(c);
  std::string s;
  for (int i = first; i <= last; ++i) {
    if (i > first) s += '|';
    s += is_text(c, i) ? std::string(quoted_text(c, i)) : std::string(token_text(c, i));
  }
  return s;
}

TEST(LineReader, LineEndsFallOnBlockEndsAtEveryOffset) {
  // CR LF, LF and CR in turn; with every shift of the start some line end,
  // also a CR whose LF comes with the next block, lies on a block end,
  // whatever the block size.
  const std::string_view ends[] = {"\r\n", "\n", "\r"};
  for (int shift = 0; shift < 64; ++shift) {
    std::string src(1, '!');
    src.append(shift, 'x').append("\r\n");
    int lines = 0;
    while (src.size() < 140000) src.append("alpha Beta_9 'txt'").append(ends[lines++ % 3]);
    TestContext tc(src);
    int seen = 0;
    for (;;) {
      scan_line(*tc);
      if (tc->scanner.at_end_of_file) break;
      if (token_count(*tc) == 0) continue;  // the comment line
      ASSERT_EQ(texts(*tc), "alpha|beta_9|txt") << "shift " << shift << ", line " << seen;
      ++seen;
    }
    EXPECT_EQ(seen, lines) << "shift " << shift;
  }
}

TEST(LineReader, LinesLongerThanTheBufferAreReadWhole) {
  const std::string word(300000, 'Q');
  TestContext tc("! " + std::string(200000, 'c') + "\r\n" + word + " x\r\n" + word + "\r\ny");
  scan_line(*tc);
  EXPECT_EQ(token_count(*tc), 0);
  scan_line(*tc);
  ASSERT_EQ(token_count(*tc), 2);
  EXPECT_EQ(token_text(*tc, 1), std::string(300000, 'q'));
  EXPECT_EQ(token_text(*tc, 2), "x");
  scan_line(*tc);
  EXPECT_EQ(token_text(*tc, 1).size(), 300000u);
  scan_line(*tc);
  EXPECT_EQ(texts(*tc), "y");
}

// The lines of a source as the reader must deliver them, byte by byte.
struct ModelLine {
  std::string bytes;
  bool high;
};
std::vector<ModelLine> model_lines(std::string_view src) {
  std::vector<ModelLine> lines;
  ModelLine cur{"", false};
  for (std::size_t i = 0; i < src.size(); ++i) {
    const char ch = src[i];
    if (ch == '\x1A') break;
    if (ch == '\r' || ch == '\n') {
      lines.push_back(cur);
      cur = {"", false};
      if (ch == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
      continue;
    }
    cur.bytes += ch;
    cur.high |= static_cast<unsigned char>(ch) >= 128;
  }
  if (!cur.bytes.empty()) lines.push_back(cur);
  return lines;
}

TEST(LineReader, AgreesWithAByteByByteModel) {
  // Lines of every length, short ones most, some longer than a block of
  // the reader and one longer than its read buffer, with bytes from 128 up
  // here and there, in a source of several read buffers; once ending at
  // the end of the bytes, once at a Ctrl-Z.
  std::mt19937 rng(7);
  const std::string_view bytes = "ab \t;'\xE4\x80\xFF";
  const std::string_view ends[] = {"\r\n", "\n", "\r", "\r\n"};
  std::string src;
  while (src.size() < 700000) {
    const std::size_t r = rng() % 100;
    const std::size_t len = r < 60 ? rng() % 40 : r < 95 ? rng() % 200 : r < 99 ? 64 + rng() % 3 : 5000 + rng() % 300000;
    const bool high = rng() % 3 == 0;
    for (std::size_t k = 0; k < len; ++k) src += bytes[rng() % (high ? bytes.size() : 5)];
    src += ends[rng() % 4];
  }
  for (const std::string& source : {src, src.substr(0, 650001) + "\x1A" + "after"}) {
    const std::vector<ModelLine> want = model_lines(source);
    std::istringstream in(source);
    LineReader reader(&in);
    std::string_view line;
    std::size_t n = 0;
    while (reader.next(line)) {
      ASSERT_LT(n, want.size());
      ASSERT_EQ(line, want[n].bytes) << "line " << n + 1;
      ASSERT_EQ(reader.high_bytes(), want[n].high) << "line " << n + 1;
      ++n;
      ASSERT_EQ(reader.line_count(), n);
    }
    EXPECT_EQ(n, want.size());
  }
}

// Random lines of words of 1 to 70 characters, in upper and lower case,
// with umlauts and "ß" now and then, between separators of every kind;
// "want" gets the normalised words.
std::vector<std::pair<std::string, std::string>> random_lines(int count, int max_words) {
  std::mt19937 rng(20240607);
  const std::string_view ascii = "abcxyzABCXYZ0189_#%";
  const std::string_view separators[] = {" ", "  ", "\t", ",", "\xA0", " , "};
  std::vector<std::pair<std::string, std::string>> lines;
  for (int l = 0; l < count; ++l) {
    std::string line, want;
    const int words = 1 + static_cast<int>(rng() % max_words);
    for (int w = 0; w < words; ++w) {
      if (w > 0) {
        line += separators[rng() % 6];
        want += '|';
      }
      const int len = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 70 : 12));
      for (int k = 0; k < len; ++k) {
        if (rng() % 17 == 0) {
          line += rng() % 2 ? "\xC4" : "\xDF";  // Ä, ß
          want += line.back() == '\xC4' ? "ae" : "ss";
        } else {
          const char ch = ascii[rng() % ascii.size()];
          line += ch;
          want += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        }
      }
    }
    lines.emplace_back(line, want);
  }
  return lines;
}

TEST(LineReader, WordsAtEveryOffsetFromTheFileAndFromText) {
  // A line reaches the tokenizer from the file, as the rest after ";" and
  // as a nested line; all three must give the same words.
  const auto lines = random_lines(300, 16);
  std::string src;
  for (const auto& [line, want] : lines) src += line + "\r\n" + "x;" + line + "\r\n";
  TestContext tc(src);
  for (const auto& [line, want] : lines) {
    scan_line(*tc);
    EXPECT_EQ(texts(*tc), want) << line;
    scan_line(*tc);
    EXPECT_EQ(texts(*tc), "x");
    scan_line(*tc);
    EXPECT_EQ(texts(*tc), want) << "after ;: " << line;
    scan_nested(*tc, line);
    EXPECT_EQ(texts(*tc, NESTED_FIRST, nested_count(*tc)), want) << "nested: " << line;
  }
}

TEST(LineReader, TextsAndSymbolsBetweenWordsOfEveryLength) {
  // A line of several hundred bytes mixes every kind of token, each at
  // many offsets; the same from the file and after ";".
  std::string line, want;
  for (int k = 0; k < 12; ++k) {
    const std::string n = std::to_string(k), z(k, 'z');
    line.append("Wort").append(n).append("(").append(z).append(") 'T''").append(n).append("' ");
    want.append(k ? "|wort" : "wort").append(n).append("|(").append(k ? "|" : "").append(z).append("|)|T'").append(n);
  }
  TestContext tc(line + "\r\nx;" + line);
  scan_line(*tc);
  EXPECT_EQ(texts(*tc), want);
  scan_line(*tc);
  scan_line(*tc);
  EXPECT_EQ(texts(*tc), want);
}

}  // namespace
}  // namespace quv

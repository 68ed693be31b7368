// The formatter prints runs of ordinary bytes at once. It must lay out every
// chunk exactly as printing byte by byte would: this reference formatter
// does the latter, and random chunks rich in blanks, hard spaces,
// indentation and line ends near column 72 are compared with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// Byte by byte: a line wraps at its last chunk blank as soon as it is
// longer than 72 characters. No line is indented by more than 252 blanks.
std::string reference(std::string_view chunk, int level, int hanging, std::string_view prefix) {
  auto blanks = [](int l) { return 4 * static_cast<std::size_t>(std::min(l, 63)); };
  std::size_t indent = blanks(level);
  std::string out, line(indent, ' ');
  line += prefix;
  std::size_t content = 0, break_pos = 0;
  const int base = level + hanging;
  int current = base;
  auto fresh = [&] {
    indent = blanks(current);
    line.assign(indent, ' ');
    content = break_pos = 0;
  };
  for (unsigned char b : chunk) {
    if (b == CHUNK_END) break;
    if (b == CHUNK_NEWLINE || b == CHUNK_PARAGRAPH) {
      if (content > 0) out += line;
      out += b == CHUNK_PARAGRAPH ? "\r\n\r\n" : "\r\n";
      if (b == CHUNK_NEWLINE) current = base;
      fresh();
    } else if (b == CHUNK_INDENT) {
      if (indent < 252) {
        line += "    ";
        indent += 4;
      }
      ++current;
    } else if (b != CHUNK_INLINE) {
      line += b == CHUNK_HARD_SPACE ? ' ' : static_cast<char>(b);
      ++content;
      if (b == ' ') break_pos = line.size();
      if (line.size() > 72 && break_pos > 0) {
        out += line.substr(0, break_pos - 1) + "\r\n";
        line.erase(0, break_pos);
        if (line.empty()) content = 0;
        indent = blanks(current);
        line.insert(0, indent, ' ');
        break_pos = 0;
      }
    }
  }
  if (content > 0) out += line + "\r\n";
  return out;
}

// A random chunk of "pieces" characters, control bytes and long words,
// without CHUNK_END.
std::string random_chunk(std::mt19937& rng, int pieces) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz\xE4\xFC\xDF.,";
  std::string chunk;
  for (int k = 0; k < pieces; ++k) {
    const int r = std::uniform_int_distribution<int>(0, 99)(rng);
    if (r < 14) chunk += ' ';
    else if (r < 16) chunk += static_cast<char>(CHUNK_HARD_SPACE);
    else if (r < 18) chunk += static_cast<char>(CHUNK_INDENT);
    else if (r < 19) chunk += static_cast<char>(CHUNK_NEWLINE);
    else if (r < 20) chunk += static_cast<char>(CHUNK_PARAGRAPH);
    else if (r < 21) chunk += static_cast<char>(CHUNK_INLINE);
    else if (r < 22) chunk += static_cast<char>(CHUNK_BLOCK);
    else if (r < 24) chunk += std::string(std::uniform_int_distribution<int>(20, 90)(rng), 'x');
    else chunk += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
  }
  return chunk;
}

// The chunk as the formatter lays it out, alone in the output file.
std::string formatted(const std::string& chunk, int level, int hanging, std::string_view prefix) {
  TestContext tc("", false);
  tc.reset_chunks();
  append_text(*tc, chunk);
  append_byte(*tc, CHUNK_END);
  emit_chunk(*tc, tc->main_out, level, hanging, prefix, 1);
  return tc.main();
}

TEST(FormatterRuns, LayoutEqualsBytewisePrinting) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string chunk = random_chunk(rng, std::uniform_int_distribution<int>(0, 400)(rng));
    const int level = std::uniform_int_distribution<int>(0, 3)(rng);
    const int hanging = std::uniform_int_distribution<int>(0, 2)(rng);
    const std::string prefix = round % 3 == 0 ? "Beschreibung = " : round % 3 == 1 ? "" : "Norden: antworte ";

    ASSERT_EQ(formatted(chunk, level, hanging, prefix), reference(chunk, level, hanging, prefix))
        << "round " << round << ": " << test::visible(chunk);
  }
}

// One-line chunks whose line ends just within the width or just beyond
// it, with and without a blank to break at, and with a control byte or
// none: the short line is written whole, everything else as before.
TEST(FormatterRuns, ShortLinesAroundTheWidth) {
  const std::string_view prefixes[] = {"", "Name = ", "Norden: antworte "};
  const std::string_view extras[] = {"", " ", "\xA0", "\x7F", "\xFF", "\x0D"};
  for (int level = 0; level <= 3; ++level)
    for (std::string_view prefix : prefixes)
      for (std::string_view extra : extras)
        for (std::size_t length = 0; length <= 80; ++length) {
          std::string chunk(length, 'w');
          if (length > 6) chunk[length / 2] = ' ';
          chunk.insert(length / 3, extra);
          ASSERT_EQ(formatted(chunk, level, 1, prefix), reference(chunk, level, 1, prefix))
              << level << " " << prefix << " " << test::visible(chunk);
        }
}

// Near and beyond the cap of 63 levels: from the level, the hanging
// indentation and runs of indentation bytes, on first, later and wrapped lines.
TEST(FormatterRuns, DeepIndentationIsCappedLikeBytewisePrinting) {
  std::mt19937 rng(23);
  for (int round = 0; round < 2000; ++round) {
    std::string chunk;
    for (int line = std::uniform_int_distribution<int>(1, 4)(rng); line > 0; --line) {
      chunk += std::string(std::uniform_int_distribution<std::size_t>(0, 70)(rng),
                           static_cast<char>(CHUNK_INDENT));
      chunk += random_chunk(rng, std::uniform_int_distribution<int>(0, 60)(rng));
      chunk += static_cast<char>(CHUNK_NEWLINE);
    }
    const int level = std::uniform_int_distribution<int>(0, 70)(rng);
    const int hanging = std::uniform_int_distribution<int>(0, 4)(rng);
    const std::string prefix = round % 2 == 0 ? "" : "Norden: antworte ";

    ASSERT_EQ(formatted(chunk, level, hanging, prefix), reference(chunk, level, hanging, prefix))
        << "round " << round << ": " << test::visible(chunk);
  }
}

// Chunks whose layout is far larger than the output file's buffer, written
// after other output: wrapped lines and line ends fall on every buffer
// boundary. Odd rounds are one paragraph at one level that only wraps.
TEST(FormatterRuns, LargeChunksAcrossBufferBoundaries) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    std::string chunk = random_chunk(rng, 100000 + round * 4099);
    if (round % 2 == 1) {
      for (char& b : chunk) {
        const auto u = static_cast<uint8_t>(b);
        if (u == CHUNK_NEWLINE || u == CHUNK_PARAGRAPH || u == CHUNK_INDENT) b = ' ';
      }
    }
    const std::string head(round * 997, 'h');
    TestContext tc("", false);
    tc->main_out.write(head);
    tc.reset_chunks();
    append_text(*tc, chunk);
    append_byte(*tc, CHUNK_END);
    emit_chunk(*tc, tc->main_out, round % 3, 1, "P = ", 1);
    emit_chunk(*tc, tc->main_out, 1, 0, "", 1);
    const std::string out = tc.main();
    ASSERT_EQ(out, head + reference(chunk, round % 3, 1, "P = ") + reference(chunk, 1, 0, ""))
        << "round " << round;
  }
}

// A chunk that runs to the very end of the buffer, without CHUNK_END.
TEST(FormatterRuns, EndOfTheBufferEndsTheChunk) {
  for (std::size_t length : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 300u}) {
    std::string text;
    for (std::size_t k = 0; k < length; ++k) text += k % 5 == 4 ? ' ' : 'a';
    TestContext tc("", false);
    tc->chunks.bytes = std::string(1, '\0') + text;
    tc->chunks.chunk_pos = tc->chunks.bytes.size();
    emit_chunk(*tc, tc->main_out, 0, 1, "", 1);
    EXPECT_EQ(tc.main(), reference(text, 0, 1, "")) << length;
  }
}

}  // namespace
}  // namespace quv

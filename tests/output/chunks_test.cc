/*
 * Pins how a chunk, a run of text and control bytes in the context's chunk buffer, is laid out in
 * the main output file. The helpers reset the buffer, append the bytes and CHUNK_END, and pass
 * start position 1 to the formatter or to an emitter, which adds a name and the punctuation around
 * the chunk. Lines are indented four blanks a level and wrap at column 72. The expected texts are
 * exact, CR LF included.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Builds one chunk from "bytes" (CHUNK_END appended), formats it with the
// given arguments and returns what the main output file received.
std::string format(std::string_view bytes, int level, int hanging, std::string_view prefix) {
  TestContext tc("", false);
  tc.reset_chunks();
  append_text(*tc, bytes);
  append_byte(*tc, CHUNK_END);
  // The final 1 is where the chunk starts: after a reset the first byte goes to position 1, as
  // position 0 stands for no chunk.
  emit_chunk(*tc, tc->main_out, level, hanging, prefix, 1);
  return tc.main();
}

// 92 characters, enough to wrap once in the layouts below. After "    Name = " the text up to
// "elf" ends in column 68, and "zwoelf" would reach 75, so the break falls between them.
const std::string WORDS_100 =
    "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf dreizehn vierzehn fuenfzehn";

// The first line stands at level and carries the prefix; later lines stand at level + hanging.
// Indentation bytes add to that until a newline takes them back, while a paragraph keeps them.
TEST(Formatter, LayoutRules) {
  struct Case {
    const char* what;
    std::string bytes;
    int level, hanging;
    std::string prefix;
    std::string out;
  } cases[] = {
      {"first line at level and prefix", "Wort", 1, 1, "Name = ", crlf_lines({"    Name = Wort"})},
      {"wrap at the last blank, continuation at level + hanging", WORDS_100, 1, 1, "Name = ",
       crlf_lines({"    Name = eins zwei drei vier fuenf sechs sieben acht neun zehn elf",
                   "        zwoelf dreizehn vierzehn fuenfzehn"})},
      {"newline goes back to the base level", "a\rb", 2, 0, "", crlf_lines({"        a", "        b"})},
      {"indent for the rest of the line", "a\r\tb\rc\r", 2, 0, "",
       crlf_lines({"        a", "            b", "        c"})},
      {"paragraph keeps the level", "a\nb", 0, 0, "", crlf_lines({"a", "", "b"})},
      {"a leading newline gives an empty line without prefix", "\ra", 1, 1, "P = ",
       crlf_lines({"", "        a"})},
      {"empty chunk writes nothing", "", 1, 1, "Name = ", ""},
      {"no empty line after a final newline", "a\r", 0, 0, "", crlf_lines({"a"})},
      {"byte 127 is skipped", "ab\x7F" "cd", 0, 0, "", crlf_lines({"abcd"})},
      {"byte 255 is an ordinary character", "a\xFF", 0, 0, "", crlf_lines({"a\xFF"})},
      {"a long word stands on a line of its own", "ab " + std::string(80, 'x') + " cd", 0, 1, "",
       crlf_lines({"ab", "    " + std::string(80, 'x'), "    cd"})},
      {"a run over 255 characters is written whole", std::string(300, 'y') + " z", 0, 0, "",
       crlf_lines({std::string(300, 'y'), "z"})},
      {"prefix blanks never break", std::string(80, 'q'), 0, 1, "P =   ",
       crlf_lines({"P =   " + std::string(80, 'q')})},
  };
  for (const Case& k : cases) EXPECT_EQ(format(k.bytes, k.level, k.hanging, k.prefix), k.out) << k.what;
}

TEST(Formatter, WrapHappensAfterTheCharacterThatPassesColumn72) {
  // A line of exactly 72 characters stays; one more character wraps it.
  for (int extra : {0, 1}) {
    // 60 + 1 + 11 characters fill the 72 columns exactly; with twelve "b" the line has 73 and
    // breaks at its blank.
    std::string text = std::string(60, 'a') + " " + std::string(11 + extra, 'b');
    std::string out = format(text, 0, 1, "");
    if (extra == 0) {
      EXPECT_EQ(out, crlf_lines({text}));
    } else {
      EXPECT_EQ(out, crlf_lines({std::string(60, 'a'), "    " + std::string(12, 'b')}));
    }
  }
  // A blank in column 73 is the break point itself.
  std::string out = format(std::string(72, 'a') + " b", 0, 1, "");
  EXPECT_EQ(out, crlf_lines({std::string(72, 'a'), "    b"}));
}

TEST(Formatter, HardSpacesNeverBreak) {
  // The line passes column 72 inside 'tisch' and goes back to the ordinary blank after the 66
  // letters. A0 comes out as a plain blank.
  std::string text = std::string(66, 'a') + " 'tisch'\xA0m";
  EXPECT_EQ(format(text, 0, 1, ""), crlf_lines({std::string(66, 'a'), "    'tisch' m"}));
}

// No line is indented by more than 63 levels (252 blanks), whether the
// levels come from indentation bytes, the level or the hanging indentation.
TEST(Formatter, IndentationStopsAt63Levels) {
  // One tab is one level of four blanks, so 62 tabs give 248 blanks and 63 give 252.
  const auto tabs = [](int n) { return std::string(static_cast<std::size_t>(n), '\t'); };
  const auto blanks = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  struct Case {
    const char* what;
    std::string bytes;
    int level, hanging;
    std::string out;
  } cases[] = {
      {"62 indentation bytes", tabs(62) + "x", 0, 0, crlf_lines({blanks(248) + "x"})},
      {"63 indentation bytes", tabs(63) + "x", 0, 0, crlf_lines({blanks(252) + "x"})},
      {"70 indentation bytes", tabs(70) + "x", 0, 0, crlf_lines({blanks(252) + "x"})},
      {"level and bytes together", tabs(10) + "x", 60, 0, crlf_lines({blanks(252) + "x"})},
      {"level 70", "x", 70, 0, crlf_lines({blanks(252) + "x"})},
      {"hanging indentation past the cap", "x\ry", 62, 5,
       crlf_lines({blanks(248) + "x", blanks(252) + "y"})},
      {"a wrapped line beyond the cap", tabs(70) + "ab cd", 0, 0,
       crlf_lines({blanks(252) + "ab", blanks(252) + "cd"})},
      {"the level is still counted below the cap", tabs(70) + "a\r" + tabs(2) + "b", 1, 0,
       crlf_lines({blanks(252) + "a", blanks(12) + "b"})},
  };
  // In the last case the newline drops the 70 tabs, and level 1 with two new tabs gives 12 blanks:
  // the cap limits what is written and leaves no trace on later lines.
  for (const Case& k : cases) EXPECT_EQ(format(k.bytes, k.level, k.hanging, ""), k.out) << k.what;
}

// Runs one emitter on a chunk built from "bytes".
template <typename Emit>
std::string emit(std::string_view bytes, Emit emitter, std::string_view name) {
  TestContext tc("", false);
  tc.reset_chunks();
  append_text(*tc, bytes);
  append_byte(*tc, CHUNK_END);
  // Here 1 is the start of the chunk, not a level; the emitters choose their levels themselves.
  emitter(*tc, 1, name);
  return tc.main();
}

TEST(Emitters, Shapes) {
  // The first byte tells emit_property the shape: 7F puts the value on the line of the name, FF
  // puts it in braces.
  EXPECT_EQ(emit("\x7F\"Lampe\";", emit_property, "Name"), crlf_lines({"    Name = \"Lampe\";"}));
  // The literal is split after FF because the "a" would otherwise be read as a further hex digit.
  // Lines after the first hang one level deeper here, unlike those of emit_block below.
  EXPECT_EQ(emit("\xFF" "a;\rb;\r", emit_property, "Beschreibung"),
            crlf_lines({"    Beschreibung = {", "        a;", "            b;", "    }"}));
  EXPECT_EQ(emit("a;\rb;\r", emit_block, "Vorreaktion"),
            crlf_lines({"    Vorreaktion = {", "        a;", "        b;", "    }"}));
  // An empty block still gets its braces, whereas an empty inline value or property drops the name
  // too.
  EXPECT_EQ(emit("", emit_block, "Vorreaktion"), crlf_lines({"    Vorreaktion = {", "    }"}));
  EXPECT_EQ(emit("", emit_inline, "Genus"), "");
  EXPECT_EQ(emit("\x7F", emit_property, "Name"), "");
  EXPECT_EQ(emit("f;", emit_inline, "Genus"), crlf_lines({"    Genus = f;"}));
  EXPECT_EQ(emit("Halle;", emit_answer, "Norden"), crlf_lines({"        Norden: antworte Halle;"}));
  // The first line starts with 25 characters of indentation and prefix, so "acht" ends in column
  // 68 and "neun" would reach 73.
  EXPECT_EQ(emit(WORDS_100, emit_answer, "Norden"),
            crlf_lines({"        Norden: antworte eins zwei drei vier fuenf sechs sieben acht",
                        "                neun zehn elf zwoelf dreizehn vierzehn fuenfzehn"}));
}

// Start 0 means that there is no chunk, so even emit_block leaves out the braces it writes for an
// empty one.
TEST(Emitters, StartZeroWritesNothing) {
  TestContext tc("", false);
  emit_property(*tc, 0, "Name");
  emit_inline(*tc, 0, "Genus");
  emit_answer(*tc, 0, "Norden");
  emit_block(*tc, 0, "Aktion");
  EXPECT_EQ(tc.main(), "");
}

TEST(ChunkBuffer, GrowsWithoutLimit) {
  TestContext tc("", false);
  tc.reset_chunks();
  std::string big(100000, 'x');
  append_text(*tc, big);
  append_byte(*tc, 'y');
  append_byte(*tc, CHUNK_END);
  EXPECT_EQ(tc.chunk(1), big + "y");
  // Position 0 is taken from the beginning; then come the 100000 "x", the "y" and CHUNK_END, which
  // makes 100003.
  EXPECT_EQ(tc->chunks.chunk_pos, 100003u);
}

}  // namespace
}  // namespace quv

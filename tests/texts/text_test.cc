// Quoted texts: item framing, escape codes, digraphs and insertions, the
// form byte of property texts, and what a translation leaves behind in the
// token line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "texts/texts.h"

namespace quv {
namespace {

using test::TestContext;
using test::visible;

// Puts "text" (Latin-1) into the text pool as the scanner stores a quoted
// text and returns its offset.
uint32_t put_pool(Context& c, std::string_view text) {
  uint32_t offset = c.scanner.pool.pos;
  c.scanner.pool.append(text.data(), text.size());
  c.scanner.pool.append('\0');
  return offset;
}

// The translation of "text" as a fresh chunk, control bytes made visible.
std::string translated(std::string_view text, bool with_mark = false) {
  TestContext t;
  uint32_t offset = put_pool(*t, text);
  t.reset_chunks();
  translate_text(*t, with_mark, offset);
  return visible(t.chunk());
}

struct Case {
  std::string_view source;
  std::string_view target;
};

TEST(Text, StringItemsAndEscapeCodes) {
  const Case cases[] = {
      {"", ";"},
      {"Lichtquelle", "\"Lichtquelle\";"},
      {"nicht /fhell/n.", "\"nicht \", Schriftstil(fett), \"hell\", Schriftstil(0), \".\";"},
      {"/fFett/n", "Schriftstil(fett), \"Fett\", Schriftstil(0);"},  // no leading ", "
      {"Weiter/&", "\"Weiter\", Taste();"},
      {"/", "\"\";"},
      {"ab/", "\"ab\";"},
      {"/#/x/:/_.", "\"\\p\\n  -  .\";"},
      {"/^/~///%/,/\"", "\"{e}{n}/%''\";"},
      {"/(a/)", "\"[a]\";"},
      {"/t/q/[", "\"\";"},  // codes that write nothing still open a string item
      {"/f/t", "Schriftstil(fett), \"\";"},
      {"%^~{}\"", "\"'{e}{n}\\{\\}\"\"\";"},
      {"a[[b]]c", "\"a[b]c\";"},
      {"]x]]y", "\"]x]y\";"},
      {"a\nb\tc\xa0" "d", "\"a¶b⇥c~d\";"},
  };
  for (const Case& k : cases) EXPECT_EQ(translated(k.source), k.target) << k.source;
}

TEST(Text, OneCharacterInsertionsAndDigraphs) {
  const Case cases[] = {
      {"[t][#][x][:][_][^][~][/][%][,][\"]", "v_t(), \"\\p\\n  -  {e}{n}/%''\";"},
      {"[f]x[n][&]", "Schriftstil(fett), \"x\", Schriftstil(0), Taste();"},
      {"x[(][)][q][ ]y", "\"xy\";"},
      {"[(]", "\"\";"},
      {"[)]/f", "\"\", Schriftstil(fett);"},
      {"[a\"][\"a][ae][12][ss][i ][Eï][ïE][^a]"_l1, "\"ääæ½ßìÉÉâ\";"_l1},
      {"[ff][::]", "\"\x83\x95\";"},  // codes without a printable character
      {"[ii]", "\"i\";"},
  };
  for (const Case& k : cases) EXPECT_EQ(translated(k.source), k.target) << k.source;
}

TEST(Text, WordInsertions) {
  const Case cases[] = {
      {"[er]", "er();"},
      {"[123] [7 tisch]", "Fußnote(123), \" \", Fußnote(7);"_l1},
      {"[liste] [Liste %dat] [liste 1]", "ein(Liste), \" \", groß(einem, Liste), \" \", einen(Liste);"_l1},
      {"[LISTE %akk] [liste 2] [Liste x]", "groß(einen, Liste), \" \", einem(Liste), \" \", groß(ein, Liste);"_l1},
      {"[ist/hat tisch] [ist/hat]", "v_allg(\"ist\", \"hat\", Tisch), \" \", v_allg(\"ist\", \"hat\");"},
      {"[ist] [Ist] [ist tisch]", "v_ist(), \" \", groß(v_ist), \" \", v_ist(Tisch);"_l1},
      {"[wird] [hat] [t x]", "v_wird(), \" \", v_hat(), \" \", v_t(x);"},
      {"[tisch.zust] [zust tisch]", "zeige_Zustand(Tisch), \" \", zeige_Zustand(Tisch);"},
      {"[12.zust]", "zeige_Zustand(Fußnote(12));"_l1},
      {"[ist/hat pktbasis]", "v_allg(\"ist\", \"hat\", nicht_unterstützt_pktbasis);"_l1},
      {"[der tisch] steht [Der tisch]", "der(Tisch), \" steht \", groß(der, Tisch);"_l1},
      {"[den kiste.mutterobj] [Den ich]", "den(Mutter(Kiste)), \" \", groß(den, Spieler);"_l1},
      {"[der tisch kiste.gewicht]", "der(Tisch, Kiste.Gewicht);"},
      {"[absatz]x [fett]y[norm]", "\"\\px \", Schriftstil(fett), \"y\", Schriftstil(0);"},
      {"[umbr][aufz]", "\"\\n  - \";"},
      {"[Fett] [Norm]", "Schriftstil(fett), \" \", Schriftstil(0);"},  // complete: no groß
      {"[Übel]"_l1, "groß(uebel);"_l1},                                 // Ü is a capital
      {"[ßß] [ßx]"_l1, "ssss, \" \", ssx();"},                          // ß is no letter
      {"[%dat]", "\"%dat\";"},  // a head that is no word is string text
      {"a[]b[   ]c", "\"abc\";"},
      {"[]", "\"\";"},
      {"[der tisch][]", "der(Tisch), \"\";"},  // [] does not see the tokens before it
      {"x[der tisch", "\"x\", der(Tisch);"},
      {"a[der[b", "\"a\", der(), \"b\";"},
      {"a[der 'q' tisch]c", "\"a\", der('...', Tisch), \"c\";"},
  };
  for (const Case& k : cases) EXPECT_EQ(translated(k.source), k.target) << k.source;
}

TEST(Text, FormByteMarksTextsWithCalls) {
  EXPECT_EQ(translated("", true), "[i];");
  EXPECT_EQ(translated("Lichtquelle", true), "[i]\"Lichtquelle\";");
  EXPECT_EQ(translated("[a\"]", true), "[i]\"ä\";"_l1);
  EXPECT_EQ(translated("nicht /fhell/n.", true),
            "[b]\"nicht \", Schriftstil(fett), \"hell\", Schriftstil(0), \".\";");
  EXPECT_EQ(translated("[der tisch]", true), "[b]der(Tisch);");
}

// A text that crosses the first 32768 bytes of the chunk buffer, and an
// insertion whose text and call are far longer than 255 characters.
TEST(Text, LongTextsAndInsertionsStayWhole) {
  TestContext t;
  std::string a(200, 'a'), b(200, 'b'), words;
  for (int i = 0; i < 400; ++i) words += "wort ";
  uint32_t offset = put_pool(*t, words + "[Der " + a + " . " + b + "]");
  t.reset_chunks();
  append_text(*t, std::string(32766, 'x'));
  std::size_t start = t->chunks.chunk_pos;
  translate_text(*t, true, offset);
  std::string a_name = a, b_name = b;  // capitalised by translate_name
  a_name[0] = 'A';
  b_name[0] = 'B';
  EXPECT_EQ(visible(t.chunk(start)),
            "[b]\"" + words + "\", " + std::string("groß(der, "_l1) + a_name + "." + b_name + ");");
}

// The quoted texts of each insertion take the room of the insertion before
// them: a line whose own texts fit the pool never fills it with those of
// its insertions, however many there are.
TEST(Text, InsertionsWithTextsDoNotFillThePool) {
  std::string text, expected;
  for (int i = 0; i < 520; ++i) text += "[a ''x'']";
  TestContext t("string s '" + text + "'\n");
  scan_line(*t);
  ASSERT_GT(t->scanner.pool.pos + 520 * 2, 4096u);  // kept one after the other, they would not fit
  t.reset_chunks();
  EXPECT_NO_THROW(translate_text(*t, false, token(*t, 3).offset));
  std::size_t calls = 0;
  for (std::size_t at = 0; (at = t.chunk().find("a('...')", at)) != std::string::npos; ++at) ++calls;
  EXPECT_EQ(calls, 520u);
}

// An insertion's text has room of its own: a main line whose texts fit
// the pool is translated whole, however little room they leave.
TEST(Text, InsertionTextAfterAFullPoolFits) {
  const std::string text = std::string(3800, 'a') + "[a ''" + std::string(200, 'b') + "'']";
  TestContext t("string s '" + text + "'\n");
  scan_line(*t);
  t.reset_chunks();
  EXPECT_NO_THROW(translate_text(*t, false, token(*t, 3).offset));
  EXPECT_NE(t.chunk().find("a('...')"), std::string::npos);
}

TEST(Text, LeavesTheCallersLineAlone) {
  TestContext t("lampe . gewicht 'x [der tisch] y' 'z'\n");
  scan_line(*t);
  t.reset_chunks();
  t->scanner.repeat_line = true;  // pushed back by the caller before the text
  translate_text(*t, false, token(*t, 4).offset);
  EXPECT_TRUE(t->scanner.repeat_line);
  EXPECT_EQ(token_count(*t), 5);
  EXPECT_EQ(nested_count(*t), 66);
  EXPECT_EQ(token_text(*t, 65), "der");
  EXPECT_EQ(token_text(*t, 66), "tisch");
  EXPECT_EQ(token_text(*t, 3), "gewicht");
  EXPECT_EQ(quoted_text(*t, 5), "z");
  EXPECT_EQ(visible(t.chunk()), "\"x \", der(Tisch), \" y\";");
}

// The run finder against a plain byte-by-byte model: every byte value, in
// every position of texts around the sixteen-byte steps, from every start.
TEST(Text, PlainRunsEndAtTheFirstSpecialByte) {
  const std::string_view special = "/[%^~{}\"]";
  const auto model = [&](std::string_view text, std::size_t i) {
    while (i < text.size() && special.find(text[i]) == std::string_view::npos) ++i;
    return i;
  };
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < size; at += 7) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(b);
        for (std::size_t i = 0; i <= size; ++i)
          ASSERT_EQ(plain_run_end(text, i), model(text, i)) << "byte " << b << " at " << at << ", from " << i;
      }
    }
  }
}

TEST(Digraph, EitherOrderAndNothingElse) {
  EXPECT_EQ(digraph_char('a', '"'), 228);
  EXPECT_EQ(digraph_char('"', 'a'), 228);
  EXPECT_EQ(digraph_char('a', 'e'), 230);  // æ, not ä
  EXPECT_EQ(digraph_char('i', 248), 238);
  EXPECT_EQ(digraph_char(' ', 'i'), 236);
  EXPECT_EQ(digraph_char('E', 239), 201);
  EXPECT_EQ(digraph_char('e', 'r'), 0);
  EXPECT_EQ(digraph_char('i', '^'), 0);  // î is written with ø
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      const auto a = static_cast<unsigned char>(x), b = static_cast<unsigned char>(y);
      ASSERT_EQ(digraph_char(a, b), digraph_char(b, a)) << x << " " << y;
    }
}

}  // namespace
}  // namespace quv

// The forms of the findings: the excerpts of the text form (columns as the
// findings count them, characters as the screen shows them), the colours,
// and what the json and sarif forms say where the source cannot be read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support.h"
#include "warnings/render.h"

namespace quv {
namespace {

Warnings one_finding(WarningKind kind, SourcePos pos, std::string_view detail = "x", std::string_view hint = {},
                     uint32_t length = 0) {
  Warnings w;
  w.on = true;
  w.findings.push_back({kind, pos, std::string(detail), std::string(hint), {}, {}, {}, length});
  ++w.counted[kind];
  return w;
}

// The excerpt lines of the text form: those after the finding line, up to
// the summary.
std::string excerpt(const Warnings& w, std::string_view source, bool cp437 = false,
                    SourceEncoding encoding = SourceEncoding::AUTO) {
  RenderOptions o;
  o.file_name = "spiel.adv";
  o.cp437 = cp437;
  o.encoding = encoding;
  std::istringstream in{std::string(source)};
  const std::string all = render_findings(w, o, &in);
  const std::size_t from = all.find('\n') + 1, to = all.rfind("quv: ");
  return all.substr(from, to - from);
}

TEST(Excerpts, MarkTheTokenWhereTheScreenShowsIt) {
  const std::string long_line = std::string(150, 'a') + " rum " + std::string(150, 'b');
  struct Case {
    std::string_view what;
    std::string source;
    SourcePos pos;
    uint32_t length;
    std::string expected;
    SourceEncoding encoding = SourceEncoding::AUTO;
  } cases[] = {
      {"a word, as far as the tokenizer reads it", "x\r\n  rum flur\r\n", {2, 3}, 0,
       "    2 |   rum flur\n      |   ^~~\n"},
      {"a quoted text up to its closing quote", "name 'ab c' d\n", {1, 6}, 0,
       "    1 | name 'ab c' d\n      |      ^~~~~~\n"},
      {"a symbol alone", "a ( b\n", {1, 3}, 0, "    1 | a ( b\n      |   ^\n"},
      {"the length the report gave", "/* offen\n", {1, 1}, 2, "    1 | /* offen\n      | ^~\n"},
      {"tabs to the next multiple of eight", "\tab\tcd\n", {1, 5}, 0,
       "    1 |         ab      cd\n      |                 ^~\n"},
      {"a control byte as its hex", "a\x1b" "b c\n", {1, 5}, 0, "    1 | a<1B>b c\n      |        ^\n"},
      {"a Latin-1 line: umlauts are one column", "gr\xF6\xDF" "e x\n", {1, 7}, 0,
       "    1 | größe x\n      |       ^\n"},
      {"a UTF-8 line: an ellipsis is three columns of the findings, one on screen",
       "a \xE2\x80\xA6 \xC3\xBC" "b\n", {1, 7}, 0, "    1 | a … üb\n      |     ^~\n"},
      {"a combining mark takes no column on screen, a wide character two",
       "u\xCC\x88 \xF0\x9F\x99\x82 \xE6\x97\xA5 x\n", {1, 8}, 0,
       "    1 | u\xCC\x88 \xF0\x9F\x99\x82 \xE6\x97\xA5 x\n      |         ^\n"},
      {"a byte order mark is no character", "\xEF\xBB\xBFrum\n", {1, 1}, 0, "    1 | rum\n      | ^~~\n"},
      {"under --encoding=latin1 the same bytes are three characters", "\xEF\xBB\xBFrum\n", {1, 4}, 0,
       "    1 | ï»¿rum\n      |    ^~~\n", SourceEncoding::LATIN1},
      {"a place after the line's end", "abc\n", {1, 9}, 0, "    1 | abc\n      |    ^\n"},
      {"no column: the line without a marker", "abc\n", {1, 0}, 0, "    1 | abc\n"},
      {"a line the source does not have: no excerpt", "abc\n", {5, 1}, 0, ""},
      {"CR line ends", "a\rb\rrum\r", {3, 1}, 0, "    3 | rum\n      | ^~~\n"},
      {"a long line is cut around its place", long_line, {1, 152}, 0,
       "    1 | ..." + std::string(99, 'a') + " rum " + std::string(96, 'b') + "...\n" +
           "      | " + std::string(103, ' ') + "^~~\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(excerpt(one_finding(WARN_BLOCK_NOT_OPEN, k.pos, "x", {}, k.length), k.source, false, k.encoding),
              k.expected);
  }
  // After "#dos" the lines are read again in code page 850, and after
  // "#iso" as before: the translation notes where the reading changed.
  RenderOptions o;
  o.file_name = "spiel.adv";
  const std::string dos = "#dos\nt\x81r\n#iso\nt\x81r\n";
  const MemoryResult r = translate_in_memory(dos, "spiel", false, true, SourceEncoding::AUTO, 1, 128 << 10, &o);
  EXPECT_NE(r.warnings.find("    2 | tür\n      | ^~~\n"), std::string::npos) << r.warnings;
  EXPECT_NE(r.warnings.find("    4 | t<81>r\n"), std::string::npos) << r.warnings;
  // Line numbers of more than four digits widen the gutter.
  std::string many;
  for (int i = 0; i < 12344; ++i) many += "\n";
  EXPECT_EQ(excerpt(one_finding(WARN_BLOCK_NOT_OPEN, {12345, 1}), many + "ende\n"),
            " 12345 | ende\n       | ^~~~\n");
}

// The source is read again in lines as the translation read it, and each
// line is judged as a whole, however little of it an excerpt keeps.
TEST(Excerpts, TheSourceIsReadAgainAsTheTranslationReadIt) {
  RenderOptions o;
  o.file_name = "spiel.adv";
  auto text_form = [&](const std::string& source) {
    return translate_in_memory(source, "spiel", false, true, SourceEncoding::AUTO, 1, 128 << 10, &o).warnings;
  };
  // A CR LF whose LF begins the next block of the reading is one line end.
  const std::string block = "!" + std::string(65534, 'x') + "\r\nrum\r\n";
  EXPECT_NE(text_form(block).find("spiel.adv:2:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) "
                                  "[zeile-uebergangen]\n    2 | rum\n"),
            std::string::npos);
  // A byte 26 ends the file for both.
  EXPECT_EQ(text_form("rum\r\n\x1A" "rum\r\n").find("    2 |"), std::string::npos);
  // A byte that is no UTF-8 far behind the place makes the line Latin-1.
  const std::string latin1 = "raum r ? \xE2\x98\xBA" + std::string(5000, ' ') + "x \xFF\n";
  const std::string shown = text_form(latin1);
  EXPECT_NE(shown.find("    1 | raum r ? â<98>º"), std::string::npos) << shown.substr(0, 400);
  EXPECT_EQ(shown.find("Zeichen U+263A"), std::string::npos);
  // A place beyond the first mebibyte of a line gets no excerpt; one before
  // it does, with the rest of the line cut.
  const std::string far = std::string(2 << 20, ' ') + "?\n? x" + std::string(2 << 20, ' ') + "\n";
  const std::string cut = text_form(far);
  EXPECT_NE(cut.find("spiel.adv:1:2097153: Warnung: nicht erlaubtes Zeichen 0x3F »?« übergangen [zeichen-uebergangen]\n"
                     "spiel.adv:2:1:"), std::string::npos) << cut.substr(0, 400);
  EXPECT_NE(cut.find("    2 | ? x" + std::string(97, ' ') + "...\n      | ^\n"), std::string::npos);
  // ... and without it the line is UTF-8 for both (the "ä" makes it one:
  // a line of characters that Latin-1 lacks alone would be read as Latin-1).
  const std::string utf8 = text_form("raum r ? \xE2\x98\xBA \xC3\xA4" + std::string(5000, ' ') + "x\n");
  EXPECT_NE(utf8.find("spiel.adv:1:10: Warnung: Zeichen U+263A »☺« ersetzt"), std::string::npos) << utf8.substr(0, 400);
  EXPECT_NE(utf8.find("    1 | raum r ? ☺ ä" + std::string(95, ' ') + "...\n"), std::string::npos) << utf8.substr(0, 400);
}

TEST(Excerpts, OnACodePage437ConsoleOnlyWhatItShows) {
  // "ü" and "»" the console shows; "…" and "☺" become "?", one column each.
  EXPECT_EQ(excerpt(one_finding(WARN_BLOCK_NOT_OPEN, {1, 11}), "\xC3\xBC \xE2\x80\xA6 \xE2\x98\xBA \xC2\xBB x\n", true),
            "    1 | ü ? ? » x\n      |         ^\n");
}

TEST(Excerpts, TheFixStandsUnderTheTokenAndTheSecondPlaceHasItsOwn) {
  Warnings w = one_finding(WARN_DECLARATION_ENDED, {3, 2}, "beschr", "besch");
  w.findings[0].within = "raum halle";
  w.findings[0].related = {1, 1};
  w.findings[0].related_text = "hier beginnt raum »halle«";
  RenderOptions o;
  o.file_name = "spiel.adv";
  std::istringstream in("raum halle\nname 'Halle'\n\tbeschr 'x'\n");
  EXPECT_EQ(render_findings(w, o, &in),
            "spiel.adv:3:2: Warnung: »beschr« ist keine Eigenschaft; hier endet raum »halle«, die Zeile wird "
            "übergangen (besch?) [deklaration-beendet]\n"
            "    3 |         beschr 'x'\n"
            "      |         ^~~~~~\n"
            "      |         besch\n"
            "spiel.adv:1:1: Hinweis: hier beginnt raum »halle«\n"
            "    1 | raum halle\n"
            "      | ^~~~\n"
            "quv: 1 Warnung (deklaration-beendet 1)\n");
  // Coloured as compilers colour: the same text once the colours are taken out.
  o.color = true;
  std::istringstream again("raum halle\nname 'Halle'\n\tbeschr 'x'\n");
  const std::string coloured = render_findings(w, o, &again);
  EXPECT_NE(coloured.find("\x1b[01;35mWarnung:\x1b[m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[01;35m^~~~~~\x1b[m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[32mbesch\x1b[m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[01;36mHinweis:\x1b[m"), std::string::npos);
  std::string stripped;
  for (std::size_t i = 0; i < coloured.size(); ++i) {
    if (coloured[i] == '\x1b') i = coloured.find('m', i);
    else stripped += coloured[i];
  }
  std::istringstream third("raum halle\nname 'Halle'\n\tbeschr 'x'\n");
  o.color = false;
  EXPECT_EQ(stripped, render_findings(w, o, &third));
}

// Without the source (a pipe read out), the forms still say everything but
// the excerpts; the end column comes from the token's length where the
// report gave it, and a fix needs the line.
TEST(Forms, WithoutTheSourceTheExcerptsAreLeftOut) {
  const Warnings w = one_finding(WARN_LINE_DROPPED, {2, 3}, "rum", "raum", 3);
  RenderOptions o;
  o.file_name = "spiel.adv";
  EXPECT_EQ(render_findings(w, o, nullptr),
            "spiel.adv:2:3: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
            "quv: 1 Warnung (zeile-uebergangen 1)\n");
  // A second place is still named, without its excerpt.
  Warnings second = w;
  second.findings[0].related = {1, 1};
  second.findings[0].related_text = "hier";
  EXPECT_NE(render_findings(second, o, nullptr).find("[zeile-uebergangen]\nspiel.adv:1:1: Hinweis: hier\nquv: "),
            std::string::npos);
  o.format = FindingsFormat::JSON;
  const std::string json = render_findings(w, o, nullptr);
  EXPECT_NE(json.find("\"end_column\": 6,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"replacement\": \"raum\""), std::string::npos) << json;
  o.format = FindingsFormat::SARIF;
  o.file_name = "/spiele/alt spiel.adv";
  const std::string sarif = render_findings(w, o, nullptr);
  EXPECT_EQ(sarif.find("\"fixes\""), std::string::npos) << sarif;
  // An absolute path is a URI of its own, without a base.
  EXPECT_NE(sarif.find("\"uri\": \"file:///spiele/alt%20spiel.adv\""), std::string::npos) << sarif;
  EXPECT_EQ(sarif.find("uriBaseId"), std::string::npos) << sarif;
}

TEST(Forms, JsonStringsAreEscapedAndUtf8) {
  Warnings w = one_finding(WARN_BLOCK_NOT_OPEN, {1, 1}, "a\"b\\c");
  w.findings[0].related = {1, 1};
  w.findings[0].related_text = "tab\there \x01 and \xFF";
  RenderOptions o;
  o.format = FindingsFormat::JSON;
  o.file_name = "spiel.adv";
  const std::string json = render_findings(w, o, nullptr);
  EXPECT_NE(json.find(R"("message": "»a\"b\\c« ohne offenen Block")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("message": "tab\there \u0001 and )" "\xEF\xBF\xBD\""), std::string::npos) << json;
}

}  // namespace
}  // namespace quv

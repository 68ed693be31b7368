// The statement translator: action code lines in, the chunk out, shown with
// ⇥ for an indentation byte and ↵ for a line end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "code/code.h"
#include "output/chunks.h"
#include "support.h"

namespace quv {
namespace {

using test::TestContext;
using test::visible;

struct CodeCase {
  std::string_view source;    // statement lines, without the closing "endeausf"
  std::string_view expected;  // the visible chunk
};

// Translates "source" followed by "endeausf" and returns the visible chunk.
std::string code(std::string_view source) {
  TestContext t(std::string(source) + "endeausf\n");
  translate_statements(*t);
  return visible(t.chunk());
}

void check(const CodeCase* begin, const CodeCase* end) {
  for (const CodeCase* k = begin; k != end; ++k)
    EXPECT_EQ(code(k->source), k->expected) << k->source;
}

TEST(Statements, ConditionalsAndGuards) {
  const CodeCase cases[] = {
      {"wenn ( ball ) dann\ntext 'a'\nsonst\ntext 'b'\nende\n",
       "wenn (Ball) {↵⇥\"a\";↵} sonst {↵⇥\"b\";↵}↵"},
      {"wenn ( ball ) text 'a'\n", "wenn (Ball)↵\"a\";↵"},
      {"wenn ( ball )\ntext 'a'\n", "wenn (Ball)↵\"a\";↵"},
      {"wenn ( ball )\n\ninkr zahl\n", "wenn (Ball)↵Zahl++;↵"},
      {"wenn ( ball ) dann text 'ignoriert'\nende\n", "wenn (Ball) {↵}↵"},
      {"wenn ( rot ) dann\nwenn ( gelb ) dann\ninkr zahl\nende\nende\n",
       "wenn (Rot) {↵⇥wenn (Gelb) {↵⇥⇥Zahl++;↵⇥}↵}↵"},
      {"bed ( ball hier ) 'Nein.'\n", "wenn (nicht_sichtbar(Ball))↵⇥stop \"Nein.\";↵"},
      {"bed ( ball )\n'Nicht da.' 'mehr'\n", "wenn (!Ball)↵⇥stop \"Nicht da.\";↵"},
      // The line read for a message that is none is the next statement.
      {"bed ( ball )\ninkr zahl\n", "wenn (!Ball)↵⇥stop ;↵Zahl++;↵"},
      // On its own line the guard stops without a message; the rest is dropped.
      {"bed ( ball ) inkr zahl\n", "wenn (!Ball)↵⇥stop ;↵"},
      {"bed ( rot ) und ( gelb )\n", "wenn (!Rot || !Gelb)↵⇥stop ;↵"},
      {"wenn ( rot ) dann\nbed ( gelb ) 'x'\nende\n", "wenn (Rot) {↵⇥wenn (!Gelb)↵⇥⇥stop \"x\";↵}↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, Loops) {
  const CodeCase cases[] = {
      {"solange ( zahl < 3 )\ninkr zahl\nende\n", "solange (Zahl < 3) {↵⇥Zahl++;↵}↵"},
      {"wiederhole\ndekr zahl\nbis ( zahl = 0 )\n", "wiederhole {↵⇥Zahl--;↵} bis (Zahl == 0);↵"},
      {"schleife zahl 1 10\nende\n", "Schleife (Zahl = 1; Zahl <= 10; Zahl++) {↵}↵"},
      {"schleife ding\nende\n", "alleObjekte Ding {↵}↵"},
      {"schleife ding ( ding hier )\nende\n",
       "alleObjekte Ding wenn (nicht_sichtbar(Ding)==0) {↵}↵"},
      {"schleife zahl 1 3 ( zahl > 1 )\nende\n",
       "Schleife (Zahl = 1; Zahl <= 3; Zahl++) wenn (Zahl > 1) {↵}↵"},
      {"schleife i kiste . gewicht max\nende\n", "Schleife (i = Kiste.Gewicht; i <= Max; i++) {↵}↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, SwitchesAndLabels) {
  const CodeCase cases[] = {
      {"jenach ding\n( 1 ) text 'eins'\n( 2 3 )\ntext 'zwei'\nende\n",
       "jenach (Ding) {↵1:↵⇥\"eins\";↵2, 3:↵⇥\"zwei\";↵}↵"},
      {"jenach ding\n( lampe kiste ) stop\n", "jenach (Ding) {↵Lampe, Kiste:↵⇥stop;↵⇥"},
      // Without ")" the last token of the line is no label. A block left open
      // leaves the indentation of the "endeausf" line in the chunk.
      {"( 4 5\n", "4:↵⇥"},
      {"( 1 ) text 4 zahl\n", "1:↵⇥Textblock_4(Zahl);↵⇥"},
      // A second switch starts its labels at its own level again.
      {"jenach rot\n( 1 )\njenach gelb\n( 2 )\n( 3 )\nende\n( 4 )\nende\n",
       "jenach (Rot) {↵1:↵⇥jenach (Gelb) {↵⇥2:↵⇥3:↵⇥}↵4:↵}↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, ClosingLinesAtLevelZeroAndOddLines) {
  const CodeCase cases[] = {
      {"ende\n", "}↵"},
      {"sonst\n", "} sonst {↵"},
      {"bis ( zahl = 3 )\n", "} bis (Zahl == 3);↵"},
      {"ende\nende\ninkr zahl\n", "}↵}↵Zahl++;↵"},
      {"\n   \n! nur ein Kommentar\n", ""},
      {"tanze wild 'ja'\n", "// tanze wild '...'↵"},
      {"wenn ( rot ) dann\ntanze . x\n", "wenn (Rot) {↵⇥// tanze . x↵⇥"},
      // A "#end" that stands in the code is no end of the source.
      {"#end\n", "// #end↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, SimpleStatements) {
  const CodeCase cases[] = {
      {"text 'Hallo.'\n", "\"Hallo.\";↵"},
      {"text 12 zahl\n", "Textblock_12(Zahl);↵"},
      {"text #101 zahl\n", "Textblock_5(Zahl);↵"},
      {"text eins zahl\n", "Textblock_-1(Zahl);↵"},
      {"text 4\n", "Textblock_4();↵"},
      {"stop\n", "stop;↵"},
      {"stop zahl\n", "stop;↵"},
      {"stop 'Aus.'\n", "stop \"Aus.\";↵"},
      {"gehezu keller\n", "gehe_Zu(Keller);↵"},
      {"gehezu in auf dach\n", "gehe_Zu(Dach);↵"},
      {"gehezu auf in dach\n", "gehe_Zu(in);↵"},
      {"attrhin lampe licht\n", "mache Lampe Lichtquelle;↵"},
      {"attrzu kiste offen_flag\n", "mache Kiste Offen_Flag;↵"},
      {"attrweg lampe licht\n", "mache Lampe nicht Lichtquelle;↵"},
      {"ausf klingeln\n", "Klingeln();↵"},
      {"ausf klingeln hund katze\n", "Ausf(Klingeln, Hund, Katze);↵"},
      {"ausf klingeln kiste . mutterobj\n", "Ausf(Klingeln, Mutter(Kiste));↵"},
      {"gewonnen\n", "Ende = 1; stop;↵"},
      {"gestorben\n", "Ende = -1; stop;↵"},
      {"zufall zahl 6\n", "Zahl = Zufallszahl(6);↵"},
      {"zufall zahl 1 6\n", "Zahl = Zufallszahl(1, 6);↵"},
      {"zufall zahl ( 1 3 5 )\n", "Zahl = Zufall(1, 3, 5);↵"},
      {"objzust kiste offen\n", "mache Kiste nicht geschlossen, nicht abgeschlossen;↵"},
      {"objzust lampe aus\n", "mache Lampe nicht eingeschaltet;↵"},
      {"objzust lampe zerbrochen\n", "Lampe.Zustand = zerbrochen;↵"},
      {"mutterobj ort ball\n", "Ort = Mutter(Ball);↵"},
      {"stammobj ort ball\n", "Ort = Stammobjekt(Ball);↵"},
      {"stammraum ort ball\n", "Ort = Stammraum(Ball);↵"},
      {"seiraum ziel halle n\n", "Ziel = finde_Raum_zu_Richtung(Halle, Norden);↵"},
      {"seiritg ritg halle kueche\n", "Ritg = finde_Richtung_zu_Raum(Halle, Kueche);↵"},
      {"zufallstext 3 eins zwei\n", "Textblock_3(Zufallszahl(Eins, Zwei));↵"},
      {"seibed wert ( ball hier ) und ( zahl = 2 )\n",
       "Wert = (nicht_sichtbar(Ball)==0 && Zahl == 2);↵"},
      {"lokal flagge rot gelb\n", "lokal Rot, Gelb;↵"},
      {"lokale integer zahl\n", "lokal Integer, Zahl;↵"},
      {"lokal objvar flagge wert\n", "lokal Flagge, Wert;↵"},
      {"lokal flagge objvar raumvar ritgvar befvar zustvar wert\n", "lokal Wert;↵"},
      {"lokal\n", ";↵"},
      {"objnach ball in kiste\n", "verschiebe Ball nach Kiste;↵"},
      {"objnach ball auf tisch\n", "verschiebe Ball nach Tisch;↵"},
      {"objnach ball ich\n", "verschiebe Ball nach Spieler;↵"},
      {"absatz\n", "\"\\p\";↵"},
      // A statement after a label on the same line, and stale tokens of the
      // line before (a Text token, a ".") that are not read.
      {"text 'x'\nstop\n", "\"x\";↵stop;↵"},
      {"sei kiste . gewicht\nsei zahl\n", "Kiste.Gewicht;↵Zahl;↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, Assignments) {
  const CodeCase cases[] = {
      {"sei zahl 3\n", "Zahl = 3;↵"},
      {"sei zahl\n", "Zahl;↵"},
      {"sei zahl ball . mutterobj\n", "Zahl = Mutter(Ball);↵"},
      {"sei kiste . gewicht\n", "Kiste.Gewicht;↵"},
      {"inkr zahl\n", "Zahl++;↵"},
      {"inkr zahl 2\n", "Zahl += 2;↵"},
      {"dekr zahl\n", "Zahl--;↵"},
      {"dekr zahl 2\n", "Zahl -= 2;↵"},
      {"mult zahl 2\n", "Zahl *= 2;↵"},
      {"mult zahl\n", "Zahl;↵"},
      {"div zahl 2\n", "Zahl /= 2;↵"},
      {"mod zahl 2\n", "Zahl %= 2;↵"},
      {"bitand zahl 2\n", "Zahl &= 2;↵"},
      {"bitor zahl 2\n", "Zahl |= 2;↵"},
      {"setze hell\n", "Hell = wahr;↵"},
      {"loesche hell\n", "Hell = falsch;↵"},
      // A second operand of "setze" and "loesche" is ignored.
      {"setze hell dunkel\n", "Hell = wahr;↵"},
      {"loesche hell 1\n", "Hell = falsch;↵"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Statements, EndsAfterEndeausfAndLeavesTheNextLine) {
  TestContext t("inkr zahl\nendeausf rest der zeile\nraum halle\n");
  t.reset_chunks();
  append_byte(*t, CHUNK_BLOCK);  // a caller's mark byte stays in front
  translate_statements(*t);
  const std::string& b = t->chunks.bytes;
  EXPECT_EQ(visible(b.substr(1, t->chunks.chunk_pos - 1)),
            std::string("[b]Zahl++;↵") + '\0');
  EXPECT_FALSE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "raum");
}

TEST(Statements, EndOfSourceEndsTheListAndLeavesEndLineToTheCaller) {
  const CodeCase cases[] = {
      {"wenn ( hell ) dann\ntext 'Licht.'\n", "wenn (Hell) {↵⇥\"Licht.\";↵"},
      {"wenn ( hell )\n", "wenn (Hell)↵"},
      {"bed ( hell )\n", "wenn (!Hell)↵⇥stop ;↵"},
      {"", ""},
  };
  for (const CodeCase& k : cases) {
    TestContext t(k.source);
    translate_statements(*t);
    EXPECT_EQ(visible(t.chunk()), k.expected) << k.source;
    EXPECT_EQ(t->chunks.bytes[t->chunks.chunk_pos - 1], '\0') << k.source;
    // The driver's next scan sees the reader's end line.
    EXPECT_TRUE(t->scanner.repeat_line) << k.source;
    scan_line(*t);
    EXPECT_EQ(token_text(*t, 1), "#end") << k.source;
  }
}

// Blocks nested deeper than 63 levels store at most 63 indentation bytes
// per line, yet count every level: "sonst" and each "ende" stand one step
// out from their block, at the cap while the block is still deeper.
TEST(Statements, DeepBlocksStoreNoMoreIndentationThanTheCap) {
  const auto tabs = [](int n) {
    std::string s;
    for (int k = 0; k < std::min(n, 63); ++k) s += "⇥";
    return s;
  };
  for (int depth : {62, 63, 64, 70}) {
    std::string source, expected;
    for (int k = 0; k < depth; ++k) {
      source += "wenn ( x ) dann\n";
      expected += tabs(k) + "wenn (x) {↵";
    }
    source += "stop\nsonst\n";
    expected += tabs(depth) + "stop;↵" + tabs(depth - 1) + "} sonst {↵";
    for (int k = depth; k > 0; --k) {
      source += "ende\n";
      expected += tabs(k - 1) + "}↵";
    }
    source += "stop\n";
    expected += "stop;↵";
    EXPECT_EQ(code(source), expected) << depth;
  }
}

TEST(Numbers, ParseAndFormat) {
  struct { std::string_view text; int32_t value; } cases[] = {
      {"0", 0},          {"12", 12},     {"007", 7},  {"", 0},
      {"#101", 5},       {"#", 0},       {"#12", -1}, {"eins", -1},
      {"1a", -1},        {"-3", -1},     {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},  // the 32-bit range overflows
      {"30000000000", -1294967296},  // the scan stops at a negative value
  };
  for (const auto& k : cases) EXPECT_EQ(parse_number(k.text), k.value) << k.text;
  EXPECT_EQ(format_number(0), "0");
  EXPECT_EQ(format_number(-1), "-1");
  EXPECT_EQ(format_number(256), "256");
  EXPECT_EQ(format_number(-2147483647 - 1), "-2147483648");
}

}  // namespace
}  // namespace quv

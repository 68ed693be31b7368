// Conditions of action code, translated from one scanned line into the chunk.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "code/code.h"
#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// One row of a table. The source may carry its own "/" negation, while "negate" is the negation
// the caller asks for; the two are independent, so a row can set either, both or neither.
struct ConditionCase {
  std::string_view source;
  bool negate;
  std::string_view expected;
};

// Translates the condition that fills the source line; returns the chunk.
std::string condition(TestContext& t, int& index, bool negate) {
  // Each call consumes one source line, so a test can skip a line by scanning it first. The chunk
  // is emptied afterwards so that the result holds this condition alone.
  scan_line(*t);
  t.reset_chunks();
  // Token slots count from 1, here the opening bracket or a leading "/". The translation advances
  // the index, which the caller reads afterwards.
  index = 1;
  translate_condition(*t, index, negate);
  return t.chunk();
}

// A "/" and the caller's negation cancel out: "/ ( ball )" with negate set gives "Ball" again.
// Comparisons turn into their complement instead of taking a "!", and a surplus operand, as the 4
// in "( ball = 3 4 )", is left out.
TEST(Condition, SimpleFormsPlainAndNegated) {
  const ConditionCase cases[] = {
      {"( ball )", false, "Ball"},
      {"/ ( ball )", false, "!Ball"},
      {"( ball )", true, "!Ball"},
      {"/ ( ball )", true, "Ball"},
      {"( ball = 3 )", false, "Ball == 3"},
      {"/ ( ball = 3 )", false, "Ball != 3"},
      {"( ball < 3 )", true, "Ball >= 3"},
      {"( ball > 3 )", true, "Ball <= 3"},
      {"( ball auf kiste )", false, "Ball in Kiste"},
      {"( ball in kiste )", true, "Ball nichtin Kiste"},
      {"( ich hat ball )", true, "Spieler hatnicht Ball"},
      {"( proz 30 )", false, "Zufall(100) < 30"},
      {"( proz 30 )", true, "Zufall(100) >= 30"},
      {"( meta wort )", false, "LeseEintrag(Wort, ist_Meta)"},
      {"/ ( meta wort )", false, "!LeseEintrag(Wort, ist_Meta)"},
      {"( licht_in halle )", false, "bekommt_Licht(Halle)"},
      {"( licht_in halle )", true, "!bekommt_Licht(Halle)"},
      {"( ball hier )", false, "nicht_sichtbar(Ball)==0"},
      {"( ball hier )", true, "nicht_sichtbar(Ball)"},
      {"( ball beimir )", false, "Ball in Spieler"},
      {"( ball beimir )", true, "Ball nichtin Spieler"},
      {"( ball raum )", false, "(Ball beerbt Raum)"},
      {"( ball raum )", true, "!(Ball beerbt Raum)"},
      {"( lampe kaputt )", false, "Lampe.Zustand == kaputt"},
      {"( lampe kaputt )", true, "Lampe.Zustand != kaputt"},
      {"( lampe licht )", false, "Lampe ist Lichtquelle"},
      {"( lampe nass )", true, "Lampe istnicht Nass"},
      {"( ball = kiste . mutterobj )", false, "Ball == Mutter(Kiste)"},
      {"( ball = 3 4 )", false, "Ball == 3"},
  };
  for (const ConditionCase& k : cases) {
    TestContext t(k.source);
    // May stay unset here, since condition() assigns it before the translator reads it.
    int index;
    EXPECT_EQ(condition(t, index, k.negate), k.expected) << k.source << " negate " << k.negate;
  }
}

// "offen" and "aus" are expressed as the absence of "geschlossen" and "eingeschaltet", so their
// plain form already has "istnicht" and negating them removes it.
TEST(Condition, StateWordsCarryTheirOwnNegation) {
  const ConditionCase cases[] = {
      {"( kiste offen )", false, "Kiste istnicht geschlossen"},
      {"( kiste offen )", true, "Kiste ist geschlossen"},
      {"( kiste geschlossen )", false, "Kiste ist geschlossen"},
      {"( kiste geschlossen )", true, "Kiste istnicht geschlossen"},
      {"( kiste abgeschlossen )", false, "Kiste ist abgeschlossen"},
      {"/ ( kiste abgeschlossen )", false, "Kiste istnicht abgeschlossen"},
      {"( lampe ein )", false, "Lampe ist eingeschaltet"},
      {"( lampe ein )", true, "Lampe istnicht eingeschaltet"},
      {"( lampe aus )", false, "Lampe istnicht eingeschaltet"},
      {"( lampe aus )", true, "Lampe ist eingeschaltet"},
  };
  for (const ConditionCase& k : cases) {
    TestContext t(k.source);
    int index;
    EXPECT_EQ(condition(t, index, k.negate), k.expected) << k.source << " negate " << k.negate;
  }
}

// The caller's negation reaches every operand and swaps && with ||. A "/" flips just the condition
// it precedes: "/ ( rot ) oder ( gelb )" under negation gives "Rot && !Gelb".
TEST(Condition, JoinersFollowTheCallersNegationOnly) {
  const ConditionCase cases[] = {
      {"( rot ) und ( gelb ) oder ( blau )", false, "Rot && Gelb || Blau"},
      {"( rot ) und ( gelb ) oder ( blau )", true, "!Rot || !Gelb && !Blau"},
      {"( rot ) und / ( gelb )", false, "Rot && !Gelb"},
      {"/ ( rot ) oder ( gelb )", true, "Rot && !Gelb"},
      // A line ending in "und" is joined to the next by the scanner.
      {"( rot ) und\n( gelb = 2 )", false, "Rot && Gelb == 2"},
  };
  for (const ConditionCase& k : cases) {
    TestContext t(k.source);
    int index;
    EXPECT_EQ(condition(t, index, k.negate), k.expected) << k.source << " negate " << k.negate;
  }
}

TEST(Condition, IndexStopsAfterTheClosingBracket) {
  TestContext t("( ball hier ) dann text\n");
  int index;
  EXPECT_EQ(condition(t, index, false), "nicht_sichtbar(Ball)==0");
  // The condition fills slots 1 to 4, so 5 is "dann", where a statement such as "wenn" reads on.
  EXPECT_EQ(index, 5);
  EXPECT_EQ(token_text(*t, index), "dann");
}

TEST(Condition, MissingClosingBracketEndsAtTheLineEnd) {
  TestContext t("( ball = 3 4\n");
  int index;
  condition(t, index, false);
  // The line has five tokens; an index beyond them tells the caller that nothing is left to read.
  EXPECT_GT(index, token_count(*t));
}

TEST(Condition, StaleTokensOfAnEarlierLineAreNotRead) {
  // The first line leaves ")" and more in slots that the second does not fill.
  TestContext t("( a ) und ( b ) oder ( c )\n( kiste\n");
  // Fills eleven slots, of which the next line overwrites two; slot 3 still holds the old ")".
  scan_line(*t);
  int index;
  // Reading that old ")" would close the condition and give "Kiste". The blank at the end comes
  // from an empty state word instead. The index check alone would not notice, as 4 is beyond the
  // count of 2 too.
  EXPECT_EQ(condition(t, index, false), "Kiste ist ");
  EXPECT_GT(index, token_count(*t));
}

// "auf" and "in" share one target operator, so containment and support are not told apart in the
// output.
TEST(Condition, OperatorTable) {
  struct { std::string_view op, plain, negated; } ops[] = {
      {"=", "==", "!="}, {"<", "<", ">="},          {">", ">", "<="},
      {"in", "in", "nichtin"}, {"auf", "in", "nichtin"}, {"hat", "hat", "hatnicht"},
      {"ist", "ist", "istnicht"},
  };
  for (const auto& o : ops) {
    EXPECT_EQ(translate_operator(o.op, false), o.plain) << o.op;
    EXPECT_EQ(translate_operator(o.op, true), o.negated) << o.op;
  }
}

}  // namespace
}  // namespace quv

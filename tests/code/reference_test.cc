// References (a name, or a name with one member, read from the token line)
// and the state words of openable and switchable objects.
#include <gtest/gtest.h>

#include <string>

#include "code/code.h"
#include "support.h"

namespace quv {
namespace {

using test::TestContext;

struct Case {
  std::string_view line;
  int start;
  std::string_view target;
  int next;  // the index after the reference
};

TEST(Reference, NamesAndMembers) {
  const Case cases[] = {
      {"lampe", 1, "Lampe", 2},
      {"ich", 1, "Spieler", 2},
      {"lampe . mutterobj", 1, "Mutter(Lampe)", 4},
      {"lampe . stammobj", 1, "Stammobjekt(Lampe)", 4},
      {"lampe . stammraum", 1, "Stammraum(Lampe)", 4},
      {"lampe . gewicht", 1, "Lampe.Gewicht", 4},
      {"ich.gewicht", 1, "Spieler.Gewicht", 4},
      {"a . b . c", 1, "a.b", 4},  // one member only; "." comes next
      {"sei x lampe .", 3, "Lampe.", 6},
      {"lampe gewicht", 1, "Lampe", 2},
  };
  for (const Case& k : cases) {
    TestContext t(std::string(k.line) + "\n");
    scan_line(*t);
    int index = k.start;
    EXPECT_EQ(translate_reference(*t, index), k.target) << k.line;
    EXPECT_EQ(index, k.next) << k.line;
  }
}

// The positions after the line's last token still hold an earlier line's
// tokens; they are never taken as a member.
TEST(Reference, LastTokenTakesNoStaleMember) {
  TestContext t("x lampe . gewicht\nx lampe\n");
  scan_line(*t);
  scan_line(*t);
  int index = 2;
  EXPECT_EQ(translate_reference(*t, index), "Lampe");
  EXPECT_EQ(index, 3);
}

TEST(Reference, ArrayMemberIsAnIndex) {
  TestContext t("feld . 3\nfeld . zaehler\nfeld . mutterobj\nkiste . 3\n");
  register_name(*t, "feld", "Feld", KIND_ARRAY);
  for (std::string_view want : {"Feld[3]", "Feld[Zaehler]", "Mutter(Feld)", "Kiste.3"}) {
    scan_line(*t);
    int index = 1;
    EXPECT_EQ(translate_reference(*t, index), want);
    EXPECT_EQ(index, 4);
  }
}

// Insertions of texts are scanned into slots 65 and up; a reference there
// ends with the nested line, not with the main line's count.
TEST(Reference, NestedTokens) {
  TestContext t("a b c d e f\n");
  scan_line(*t);
  scan_nested(*t, "kiste.mutterobj lampe");
  int index = 65;
  EXPECT_EQ(translate_reference(*t, index), "Mutter(Kiste)");
  EXPECT_EQ(index, 68);
  EXPECT_EQ(translate_reference(*t, index), "Lampe");
  EXPECT_EQ(index, 69);
}

TEST(StateWords, CodesAndPhrases) {
  const struct {
    std::string_view word;
    StateCode code;
    std::string_view phrase;
  } cases[] = {
      {"offen", 2, "nicht geschlossen, nicht abgeschlossen"},
      {"geschlossen", 3, "geschlossen, nicht abgeschlossen"},
      {"abgeschlossen", 4, "geschlossen, abgeschlossen"},
      {"ein", 5, "eingeschaltet"},
      {"aus", 6, "nicht eingeschaltet"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(state_code(k.word), k.code) << k.word;
    EXPECT_EQ(state_phrase(k.code), k.phrase) << k.word;
  }
  for (std::string_view other : {"", "zu", "offn", "Offen", "normal"})
    EXPECT_EQ(state_code(other), 0) << other;
}

}  // namespace
}  // namespace quv

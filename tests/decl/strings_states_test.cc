// The one-line declarations "string", "zustand", "raumattr", "objattr" and
// "richtung", translated from an in-memory source.
#include <gtest/gtest.h>

#include <string>

#include "decl/decl.h"
#include "driver/driver.h"
#include "translation/translation.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Scans the declaration line and hands it to "translate".
template <typename F>
void run(TestContext& t, F translate) {
  scan_line(*t);
  translate(*t);
}

TEST(StringDecl, WithAndWithoutText) {
  const struct {
    std::string_view source, main;
  } cases[] = {
      {"string spruch", "Variable Spruch;"},
      {"string spruch 'Hallo /fWelt/n'",
       "Variable Spruch = \"Hallo \", Schriftstil(fett), \"Welt\", Schriftstil(0);"},
      {"string spruch ''", "Variable Spruch = ;"},
      {"string spruch hallo", "Variable Spruch = ;"},  // a word stands for an empty text
  };
  for (const auto& k : cases) {
    TestContext t(std::string(k.source) + "\n");
    run(t, translate_string);
    EXPECT_EQ(t.main(), crlf_lines({k.main, ""})) << k.source;
    EXPECT_EQ(t.proto(), "") << k.source;
  }
}

// The text continues the line "Variable Spruch"; the width of 72 counts
// from " = ", and wrapped lines hang one level in.
TEST(StringDecl, LongTextWrapsFromThePrefix) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += i ? " wort" : "wort";
  TestContext t("string spruch '" + words + "'\n");
  run(t, translate_string);
  std::string first = "Variable Spruch = \"" + words.substr(0, 13 * 5 - 1);
  std::string second = "    " + words.substr(13 * 5) + "\";";
  EXPECT_EQ(t.main(), crlf_lines({first, second, ""}));
}

TEST(StateDecl, RegistersTheState) {
  TestContext t("zustand verbogen\nzustand zerbeult 'ganz /fkrumm'\n");
  run(t, translate_state);
  run(t, translate_state);
  EXPECT_EQ(t.main(), crlf_lines({"Konstante Verbogen;", "",
                                  "Konstante Zerbeult = \"ganz \", Schriftstil(fett), \"krumm\";", ""}));
  EXPECT_EQ(t.proto(), "");
  EXPECT_EQ(lookup_kind(*t, "verbogen"), KIND_STATE);
  EXPECT_EQ(lookup_kind(*t, "zerbeult"), KIND_STATE);
  EXPECT_EQ(translate_name(*t, "zerbeult"), "Zerbeult");
}

TEST(AttributeDecl, RoomAndObjectAttributesAlike) {
  TestContext t("raumattr feucht\nobjattr feucht\nobjattr licht\n");
  for (int i = 0; i < 3; ++i) run(t, translate_attribute);
  EXPECT_EQ(t.proto(), crlf_lines({"Attribut Feucht;", "Attribut Feucht;", "Attribut Lichtquelle;"}));
  EXPECT_EQ(t.main(), "");
}

TEST(DirectionDecl, PropertyAndCompassObject) {
  TestContext t("richtung nno 'nordwind_ost' 'Nordnordostnordnordost'\n");
  run(t, translate_direction);
  EXPECT_EQ(t.proto(), crlf_lines({
                           "Eigenschaft + Nno;",
                           "Himmelsrichtung Nno_Objekt in Windrose {",
                           "    Name = \"Nordwind_Ost\";",  // only the name is translated
                           "    Genus = n;",
                           "    Subst = 'nordwind_ost' n, 'Nordnordostnordnor' n;",
                           "    Richtung = Nno;",
                           "}",
                           "",
                       }));
  EXPECT_EQ(t.main(), "");
  EXPECT_EQ(lookup_kind(*t, "nno"), KIND_DIRECTION);
}

TEST(DirectionDecl, MissingNounFormsAreEmpty) {
  TestContext t("richtung nno\nrichtung sso 'Sso'\n");
  run(t, translate_direction);
  run(t, translate_direction);
  std::string proto = t.proto();
  EXPECT_NE(proto.find(crlf_lines({"    Name = \"\";", "    Genus = n;", "    Subst = '' n, '' n;"})),
            std::string::npos);
  EXPECT_NE(proto.find(crlf_lines({"    Name = \"Sso\";", "    Genus = n;", "    Subst = 'Sso' n, '' n;"})),
            std::string::npos);
}

// Rooms read a line in a declared direction as an exit only after the
// direction's declaration: before it, such a line ends the room.
TEST(DirectionDecl, KnownToLaterRoomsOnly) {
  MemoryResult r = translate_in_memory(
      "raum halle\nnno flur\nrichtung nno 'Nno' 'Nno'\nraum flur\nnno halle\n");
  EXPECT_EQ(r.main.find("Nno = Flur;"), std::string::npos);
  EXPECT_NE(r.main.find("    Nno = Halle;\r\n"), std::string::npos);
}

// The name table keeps 36 characters of a target: a longer direction is
// declared under the name that later rooms write for it.
TEST(DirectionDecl, LongNameDeclaredAsRoomsWriteIt) {
  const std::string dir = "richtung_mit_einem_sehr_langen_namen_1";  // 38 characters
  const std::string cut = "Richtung_Mit_Einem_Sehr_Langen_Namen";     // 36
  MemoryResult r = translate_in_memory("richtung " + dir + " 'fern' 'ferne'\nraum turm\n" + dir +
                                       " keller\n");
  EXPECT_NE(r.proto.find(crlf_lines({"Eigenschaft + " + cut + ";",
                                     "Himmelsrichtung " + cut + "_Objekt in Windrose {"})),
            std::string::npos);
  EXPECT_NE(r.proto.find("    Richtung = " + cut + ";\r\n"), std::string::npos);
  EXPECT_NE(r.main.find("    " + cut + " = Keller;\r\n"), std::string::npos);
  EXPECT_EQ(r.proto.find(cut + "_1"), std::string::npos);
}

}  // namespace
}  // namespace quv

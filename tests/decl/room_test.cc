// Rooms and room classes, translated from an in-memory source and compared
// as whole output texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "decl/decl.h"
#include "driver/driver.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Scans the head line and translates the room; the source's last line
// ends the room.
void run_room(TestContext& t) {
  scan_line(*t);
  translate_room(*t);
}


// The built-in direction n goes into the Ausgänge block under its full name, while a declared one
// becomes a property of its own behind that block.
TEST(Room, NameExitDeclaredDirectionAndAttributes) {
  TestContext t(
      "raum halle\n"
      "name 'Die Halle'\n"
      "n keller\n"
      "aufwaerts dach\n"
      "attr hell / nass\n"
      "obj ball\n");
  // The direction must be known before the room is read, because a word declared nowhere would end
  // the room at its line. The output name is given in Latin-1, like the source, and turns up as
  // UTF-8 only through main_utf8.
  register_name(*t, "aufwaerts", "Aufwärts"_l1, KIND_DIRECTION);
  run_room(t);
  EXPECT_EQ(t.proto(), crlf_lines({"#proto Objekt Halle"}));
  EXPECT_EQ(t.main_utf8(), crlf_lines({
                              "Raum Halle {",
                              "    Name = \"Die Halle\";",
                              "    Ausgänge = {",
                              "        Norden: antworte Keller;",
                              "    }",
                              "    Aufwärts = Dach;",
                              "    ist Hell, nicht Nass;",
                              "}",
                              "",
                          }));
  // The line that ended the room goes back to the dispatcher.
  EXPECT_TRUE(t->scanner.repeat_line);
  EXPECT_EQ(token_text(*t, 1), "obj");
}

// The source lists the exits backwards, and "std" becomes sonst at the end although it is read
// first. Each built-in direction has one place, so "n a_n" overwrites "n a_erst".
TEST(Room, ExitsComeInFixedOrderAndEmptyLinesDoNotEndTheRoom) {
  TestContext t(
      "raum mitte\n"
      "std sackgasse\n"
      "raus a_raus\n"
      "rein a_rein\n"
      "\n"
      "r a_r\n"
      "h a_h\n"
      "nw a_nw\n"
      "w a_w\n"
      "   ! nur ein Kommentar\n"
      "sw a_sw\n"
      "s a_s\n"
      "so a_so\n"
      "o a_o\n"
      "no a_no\n"
      "n a_erst\n"
      "n a_n\n"
      "ende\n");
  run_room(t);
  EXPECT_EQ(t.main_utf8(), crlf_lines({
                              "Raum Mitte {",
                              "    Ausgänge = {",
                              "        Norden: antworte A_N;",
                              "        Nordosten: antworte A_No;",
                              "        Osten: antworte A_O;",
                              "        Südosten: antworte A_So;",
                              "        Süden: antworte A_S;",
                              "        Südwesten: antworte A_Sw;",
                              "        Westen: antworte A_W;",
                              "        Nordwesten: antworte A_Nw;",
                              "        hoch: antworte A_H;",
                              "        runter: antworte A_R;",
                              "        rein: antworte A_Rein;",
                              "        raus: antworte A_Raus;",
                              "        sonst: antworte Sackgasse;",
                              "    }",
                              "}",
                              "",
                          }));
}

// A class in parentheses replaces Raum, both as the type of a room and as the ancestor of a room
// class; a word behind it is ignored. Room classes get no prototype.
TEST(Room, HeadLinesOfRoomsAndRoomClasses) {
  struct Case {
    const char* head;
    const char* opening;  // first lines of the block
    const char* proto;
  } cases[] = {
      {"raum zelle", "Raum Zelle {\r\n", "#proto Objekt Zelle\r\n"},
      {"raum zelle ( hoehle ) egal", "Hoehle Zelle {\r\n", "#proto Objekt Zelle\r\n"},
      {"raumklasse gang", "Klasse Gang {\r\n    beerbt Raum;\r\n", ""},
      {"raumklasse gang ( hoehle )", "Klasse Gang {\r\n    beerbt Hoehle;\r\n", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.head);
    TestContext t(std::string(k.head) + "\nende\n");
    run_room(t);
    // The Ausgänge block is written even when there are no exits.
    EXPECT_EQ(t.main_utf8(), std::string(k.opening) + "    Ausgänge = {\r\n    }\r\n}\r\n\r\n");
    EXPECT_EQ(t.proto(), k.proto);
  }
}

TEST(Room, RoomClassIsRegisteredButRoomIsNot) {
  TestContext t("raumklasse gang\nraum zelle\nende\n");
  run_room(t);
  // The class is in the name table as soon as its own block is done, before the next line is
  // translated.
  EXPECT_EQ(lookup_kind(*t, "gang"), KIND_CLASS);
  EXPECT_EQ(translate_name(*t, "gang"), "Gang");
  scan_line(*t);  // the repeated "raum" line
  translate_room(*t);
  // The room has been translated by now, yet its name has no kind in the table.
  EXPECT_EQ(lookup_kind(*t, "zelle"), KIND_NONE);
}

// The later "besch" replaces the earlier text. Vorreaktion precedes Nachreaktion although it is
// read after it, and a "vorausf" without statements still gives an empty block. In a room
// "vorausf" and "nachausf" become Vorreaktion and Nachreaktion, where an object has Vorher and
// Nachher.
TEST(Room, TextsAndCodeAsProperties) {
  TestContext t(
      "raum labor\n"
      "name ausf\n"
      "text 'Labor'\n"
      "stop\n"
      "endeausf\n"
      "besch 'Alt.'\n"
      "nachausf\n"
      "stop\n"
      "endeausf\n"
      "besch 'Ein Labor.'\n"
      "vorausf\n"
      "endeausf\n"
      "ende\n");
  run_room(t);
  EXPECT_EQ(t.main_utf8(), crlf_lines({
                              "Raum Labor {",
                              "    Name = {",
                              "        \"Labor\";",
                              "            stop;",
                              "    }",
                              "    Beschreibung = \"Ein Labor.\";",
                              "    Vorreaktion = {",
                              "    }",
                              "    Nachreaktion = {",
                              "        stop;",
                              "    }",
                              "    Ausgänge = {",
                              "    }",
                              "}",
                              "",
                          }));
}

// The missing "endeausf" does no harm to the output: the code block is closed, the Ausgänge block
// still follows, and the "#end" line is left for the caller.
TEST(Room, EndOfSourceInsideCodeEndsTheRoom) {
  TestContext t("raum halle\nvorausf\nstop\n");
  run_room(t);
  EXPECT_EQ(t.main_utf8(), crlf_lines({"Raum Halle {", "    Vorreaktion = {", "        stop;",
                                      "    }", "    Ausgänge = {", "    }", "}", ""}));
  EXPECT_TRUE(t->scanner.repeat_line);
  EXPECT_EQ(token_text(*t, 1), "#end");
}

// A direction may be named "#end", the line that the reader delivers for
// ever at the end of the source: there it still ends the room, and the run
// ends. Before the end of the file such a line is an exit like any other.
TEST(Room, EndOfSourceEndsTheRoomWhereEndIsADirection) {
  // The direction is declared by the source itself and not through register_name, since the whole
  // translation runs here.
  const std::string head = "richtung #end 'fern' 'ferne'\nraum turm\n";
  // In the second case "#end keller" stands before the end of the source, so it is stored as an
  // exit and the name line after it is still read.
  const struct {
    const char* lines;
    std::vector<std::string_view> room;
  } cases[] = {
      {"name 'Turm'\n", {"Raum Turm {", "    Name = \"Turm\";", "    Ausgänge = {", "    }", "}", ""}},
      {"#end keller\nname 'Turm'\n",
       {"Raum Turm {", "    Name = \"Turm\";", "    Ausgänge = {", "    }", "    #end = Keller;", "}", ""}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.lines);
    MemoryResult r = translate_in_memory(head + k.lines);
    std::string room;
    for (std::string_view line : k.room) room += std::string(line) + "\r\n";
    const std::string main = latin1_to_utf8(r.main);
    // This guards the unsigned subtraction below, which would wrap around to a huge position if
    // the output were shorter than the room.
    ASSERT_GE(main.size(), room.size());
    EXPECT_EQ(main.substr(main.size() - room.size()), room);
    // "Fertig." and two line ends make 7 + 4 = 11 characters; finding them last shows that the run
    // came to its end.
    EXPECT_EQ(r.console.substr(r.console.size() - 11), "Fertig.\r\n\r\n");
  }
}

TEST(Room, DeclaredDirectionsKeepEveryLineUpToEleven) {
  // Twelve lines in declared directions: the twelfth is read and dropped
  // without ending the room; a word declared nowhere ends it.
  std::string src = "raum kreuzung\n";
  for (int i = 1; i <= 12; ++i) src += "weg ziel" + std::to_string(i) + "\n";
  src += "attr hell\npfad irgendwo\n";
  TestContext t(src);
  register_name(*t, "weg", "Weg", KIND_DIRECTION);
  run_room(t);
  std::string expected = "Raum Kreuzung {\r\n    Ausgänge = {\r\n    }\r\n";
  // Lines in declared directions are kept as a list, so the same word "weg" gives eleven
  // properties, whereas a repeated built-in direction overwrites its exit.
  for (int i = 1; i <= 11; ++i) expected += "    Weg = Ziel" + std::to_string(i) + ";\r\n";
  // The attribute stands after the dropped twelfth line, so its presence shows that the room went
  // on.
  expected += "    ist Hell;\r\n}\r\n\r\n";
  EXPECT_EQ(t.main_utf8(), expected);
  EXPECT_EQ(token_text(*t, 1), "pfad");
}

// A "/" negates only the word after it, so "/ hell nass" leaves nass positive, and with no word
// after it the sign has no effect. An "attr" line without words still writes the property.
TEST(Room, AttributeLines) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"attr", "    ist ;"},
      {"attr hell", "    ist Hell;"},
      {"attr / hell nass", "    ist nicht Hell, Nass;"},
      {"attr hell / nass / licht", "    ist Hell, nicht Nass, nicht Lichtquelle;"},
      {"attr hell /", "    ist Hell;"},
      {"attr /", "    ist ;"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    TestContext t(std::string("raum zelle\n") + k.line + "\nende\n");
    run_room(t);
    EXPECT_EQ(t.main_utf8(), std::string("Raum Zelle {\r\n    Ausgänge = {\r\n    }\r\n") +
                                k.expected + "\r\n}\r\n\r\n");
  }
}

TEST(Room, LongAttributeLineWrapsOneLevelIn) {
  TestContext t(
      "raum zelle\n"
      "attr erstes_attribut zweites_attribut drittes_attribut viertes_attribut\n"
      "ende\n");
  // The fourth attribute would end in column 78, so it moves to a new line, four columns further
  // in than the property itself.
  run_room(t);
  EXPECT_EQ(t.main_utf8(), crlf_lines({
                              "Raum Zelle {",
                              "    Ausgänge = {",
                              "    }",
                              "    ist Erstes_Attribut, Zweites_Attribut, Drittes_Attribut,",
                              "        Viertes_Attribut;",
                              "}",
                              "",
                          }));
}

// A name line whose second word is no quoted text has the empty text, even
// when a later token of the line is one.
TEST(Room, NameWithoutQuotedTextIsEmpty) {
  TestContext t("raum halle\nname wort 'fremd'\nende\n");
  run_room(t);
  // The line still counts as a name, so the property is written with nothing behind the equals
  // sign instead of being left out.
  EXPECT_EQ(t.main_utf8(), crlf_lines({"Raum Halle {", "    Name = ;", "    Ausgänge = {", "    }", "}", ""}));
}

}  // namespace
}  // namespace quv

// Objects, decorations and object classes, translated from an in-memory
// source and compared as whole output texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decl/decl.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Scans the head line and translates the object; the source's last line
// (or the end of the source) ends it.
void run_object(TestContext& t) {
  scan_line(*t);
  translate_object(*t);
}


// The main output of «obj lampe» followed by "lines".
std::string lampe(std::string_view lines) {
  // The text in "lines" must be empty or end in a newline, because the "raum" line that ends the
  // object is joined on directly.
  TestContext t("obj lampe\n" + std::string(lines) + "raum kueche\n");
  run_object(t);
  return t.main_utf8();
}

// "Objekt Lampe {", the body lines, "}" and the empty line.
std::string lampe_body(std::initializer_list<std::string_view> body) {
  std::string s = crlf_lines({"Objekt Lampe {"});
  // An empty list adds nothing, so lampe_body({}) is the head followed at once by "}".
  for (auto line : body) s += crlf_lines({line});
  return s + crlf_lines({"}", ""});
}

TEST(Object, EmptyObjectEndsAtTheNextDeclaration) {
  TestContext t("obj lampe\n\n! Kommentar\nraum kueche\n");
  run_object(t);
  EXPECT_EQ(t.proto(), crlf_lines({"#proto Objekt Lampe"}));
  EXPECT_EQ(t.main(), crlf_lines({"Objekt Lampe {", "}", ""}));
  EXPECT_TRUE(t->scanner.repeat_line);
  // Since repeat_line is set, this scan delivers the "raum" line once more instead of moving past
  // it.
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "raum");
}

// The source gives the properties in the reverse of the output order, so any dependence on reading
// order would show. The class in parentheses replaces Objekt in the head. Some output is derived:
// 'petroleum' and 'lampe' combine to 'petroleumlampe' with the noun's genus, "sitz" gives both
// Sitzpositionen and betretbar, and "zust ein" gives eingeschaltet and schaltbar. A "var" without
// a value becomes a bare name.
TEST(Object, EveryPropertyInTargetOrder) {
  TestContext t(
      "obj lampe ( leuchte )\n"
      "attr sitz licht tuer\n"
      "var helligkeit 3\n"
      "var brenndauer\n"
      "anzahl 2\n"
      "oeffnet truhe\n"
      "vol 5\n"
      "gew 10\n"
      "zust ein\n"
      "befausf\ntext 'Befehl.'\nendeausf\n"
      "nachreakt\ntext 'Nach.'\nendeausf\n"
      "vorreakt\ntext 'Vor.'\nendeausf\n"
      "nachausf\ntext 'Danach.'\nendeausf\n"
      "vorausf\ntext 'Vorher.'\nendeausf\n"
      "ort in kueche\n"
      "inbesch 'Innen.'\n"
      "darin 'Ein Docht.'\n"
      "erst 'Zuerst.'\n"
      "text 'Made in Hessen.'\n"
      "besch 'Eine Lampe.'\n"
      "subst 'lampe' f\n"
      "vor 'petroleum'\n"
      "adj 'alte'\n"
      "lname 'Lampen' p\n"
      "plural 'Lampen' p 3\n"
      "name 'Lampe' f\n"
      "raum kueche\n");
  run_object(t);
  // The plural makes a second object, Lampe_Plural, written after the first and linked through
  // Plural, but only the declared object gets a prototype.
  EXPECT_EQ(t.proto(), crlf_lines({"#proto Objekt Lampe"}));
  EXPECT_EQ(t.main_utf8(),
            crlf_lines({
                "Leuchte Lampe in Kueche {",
                "    Name = \"Lampe\";",
                "    Genus = f;",
                "    Plural = Lampe_Plural;",
                "    Listenname = \"Lampen\";",
                "    Listengenus = p;",
                "    Adj = 'alte';",
                "    Subst = 'lampe' f, 'petroleumlampe' f;",
                "    Beschreibung = \"Eine Lampe.\";",
                "    Lesetext = \"Made in Hessen.\";",
                "    Erst = \"Zuerst.\";",
                "    Inhalt = \"Ein Docht.\";",
                "    Innenansicht = \"Innen.\";",
                "    Vorher = {",
                "        \"Vorher.\";",
                "    }",
                "    Nachher = {",
                "        \"Danach.\";",
                "    }",
                "    Vorreaktion = {",
                "        \"Vor.\";",
                "    }",
                "    Nachreaktion = {",
                "        \"Nach.\";",
                "    }",
                "    Anweisungen = {",
                "        \"Befehl.\";",
                "    }",
                "    Gewicht = 10;",
                "    Volumen = 5;",
                "    Schlüssel_für = truhe;",
                "    Zielraum = {",
                "        wenn (aRaum == selbst.gibts_in[0])",
                "            antworte selbst.gibts_in[1];",
                "        antworte selbst.gibts_in[0];",
                "    }",
                "    Anzahl = 2;",
                "    Helligkeit = 3;",
                "    Brenndauer;",
                "    Sitzpositionen = sitzen;",
                "    ist Lichtquelle, Verbindung, eingeschaltet, schaltbar, betretbar;",
                "}",
                "",
                "Objekt Lampe_Plural {",
                "    Name = \"Lampen\";",
                "    Genus = p + etwas;",
                "    Anzahl;",
                "}",
                "",
            }));
}

// The article flag behind the genus may be a number or a % word: 1 equals %eigenname, 3 equals
// %einige and 4 equals %immerbest. The number 2 adds nothing.
TEST(Object, GenusWithArticleFlags) {
  struct Case {
    const char* line;
    const char* genus;  // nullptr: no Genus line
  } cases[] = {
      {"name 'Lampe' f %eigenname", "f + Eigenname"},
      {"name 'Lampe' m 1", "m + Eigenname"},
      {"name 'Lampe' n 4", "n + immer_bestimmt"},
      {"name 'Lampe' n %immerbest", "n + immer_bestimmt"},
      {"name 'Lampe' p 3", "p + etwas"},
      {"name 'Lampe' p %einige", "p + etwas"},
      {"name 'Lampe' m %etwas", "m + einige"},
      {"name 'Lampe' f 2", "f"},
      {"name 'Lampe' f", "f"},
      {"name 'Lampe'", nullptr},
      // A genus line from an earlier "name" line never survives a later one.
      {"name 'Alt' m 1\nname 'Lampe'", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    // The check comes first because building a string from a null pointer is undefined.
    std::string genus = k.genus ? std::string("    Genus = ") + k.genus + ";" : "";
    // Two separate lists are needed, since passing an empty genus text would still add an empty
    // line to the body.
    EXPECT_EQ(lampe(std::string(k.line) + "\n"), k.genus
                                                     ? lampe_body({"    Name = \"Lampe\";", genus})
                                                     : lampe_body({"    Name = \"Lampe\";"}));
  }
}

// In the first name, "/f" and "/n" become Schriftstil calls around "Licht", and all pieces are
// joined by commas in one statement. In the inline form of code the first text stands right behind
// the equals sign and the next one on a line of its own, without braces.
TEST(Object, NamesWithCallsInsertionsAndCode) {
  // A call item turns the name into a block; the word insertion rescans
  // the token line, and the genus and flag are still those of the line.
  EXPECT_EQ(
      lampe("name '[der docht] und /fLicht/n' m %eigenname\n"),
      lampe_body({"    Name = {",
                  "        der(Docht), \" und \", Schriftstil(fett), \"Licht\", Schriftstil(0);",
                  "    }", "    Genus = m + Eigenname;"}));
  // "ausf" gives the inline form of code and no genus.
  EXPECT_EQ(lampe("name 'Alt' f\nlname ausf\ntext 'eins'\ntext 'zwei'\nendeausf\n"),
            lampe_body({"    Name = \"Alt\";", "    Genus = f;", "    Listenname = \"eins\";",
                        "        \"zwei\";"}));
  // A plural given as code still makes the plural object, without a genus.
  EXPECT_EQ(
      lampe("plural ausf\ntext 'Lampen'\nendeausf\n"),
      crlf_lines({"Objekt Lampe {", "    Plural = Lampe_Plural;", "}", "", "Objekt Lampe_Plural {",
                  "    Name = \"Lampen\";", "    Anzahl;", "}", ""}));
}

// The position of a token decides: "name lampe f" has no quoted text in second place, so Name
// stays empty, yet the genus is still taken from the third.
TEST(Object, TokenThatIsNoTextGivesTheEmptyText) {
  // The earlier line's text must not be taken for it.
  EXPECT_EQ(lampe("besch 'Alt'\nbesch neu\nname 'Lampe' f\nname lampe f\n"),
            lampe_body({"    Name = ;", "    Genus = f;", "    Beschreibung = ;"}));
  // In a word list an unquoted word keeps its place as '', and a noun also keeps its genus.
  EXPECT_EQ(lampe("subst 'docht' m\nsubst lampe f\nadj 'alte' neue\n"),
            lampe_body({"    Adj = 'alte', '';", "    Subst = 'docht' m, '' f;"}));
}

// Each part is cut before joining and the result is not cut again: 'oellampenzylinderglas' shrinks
// to 'oellampenzylinderg', and with the shortened alphabet noun it makes a word of 36 letters. The
// plain nouns come first, then all nouns with 'oel', then all with the second prefix. Commas
// between source words make no difference.
TEST(Object, WordLists) {
  EXPECT_EQ(lampe("adj 'alte', 'rostige'\nvor 'holz'\nsubst 'tisch' m\n"),
            lampe_body({"    Adj = 'alte', 'rostige';", "    Subst = 'tisch' m, 'holztisch' m;"}));
  // Every prefix with every noun, in list order; words cut to 18
  // characters; a genus word other than m, f, n, or none, gives "p".
  EXPECT_EQ(lampe("vor 'oel' 'oellampenzylinderglas'\n"
                  "subst 'lampe' f 'funzel' p 'abcdefghijklmnopqrstuvwxyz' n 'licht'\n"),
            lampe_body({"    Subst = 'lampe' f, 'funzel' p, 'abcdefghijklmnopqr' n, 'licht' p,",
                        "        'oellampe' f, 'oelfunzel' p, 'oelabcdefghijklmnopqr' n,",
                        "        'oellicht' p, 'oellampenzylinderglampe' f,",
                        "        'oellampenzylindergfunzel' p,",
                        "        'oellampenzylindergabcdefghijklmnopqr' n,",
                        "        'oellampenzylinderglicht' p;"}));
  // Prefixes without nouns give nothing.
  EXPECT_EQ(lampe("vor 'holz'\n"), lampe_body({}));
}

TEST(Object, NounAndGenusStayTogetherAcrossTheWrap) {
  // The third noun ends in column 72; its genus letter goes with it.
  std::string out = lampe("subst 'aaaaaaaaaaaaaaaa' m 'bbbbbbbbbbbbbbbb' m 'cccccccccccccc' m 'dd' f\n");
  // The first two nouns with genus and comma reach column 55, so the third would run from column
  // 57 to 72 and its " m," on to 75. A break between word and letter would leave the genus alone
  // on the next line.
  EXPECT_EQ(out, lampe_body({"    Subst = 'aaaaaaaaaaaaaaaa' m, 'bbbbbbbbbbbbbbbb' m,",
                             "        'cccccccccccccc' m, 'dd' f;"}));
}

// A single place goes into the head, and the first such line is kept: "ort flur" after "ort in
// kueche" changes nothing. The word before the place is dropped, "hinter" as well as "in". Two
// places on one line need gibts_in, and "/" turns the place into a condition on aRaum. "angezogen"
// displaces a place whether it is read before or after it.
TEST(Object, Locations) {
  struct Case {
    const char* lines;
    std::string expected;
  } cases[] = {
      {"ort kueche\n", crlf_lines({"Objekt Lampe in Kueche {", "}", ""})},
      {"ort in kueche\nort flur\n", crlf_lines({"Objekt Lampe in Kueche {", "}", ""})},
      {"ort hinter kueche\n", crlf_lines({"Objekt Lampe in Kueche {", "}", ""})},
      {"ort kueche flur\n", lampe_body({"    gibts_in = Kueche, Flur;"})},
      {"ort / kueche\n", lampe_body({"    gibts_in = { antworte (aRaum ist nicht Kueche); }"})},
      {"ort beimir\n", lampe_body({"    init = { verschiebe selbst nach Spieler }"})},
      {"ort kueche\nort angezogen\n",
       lampe_body({"    init = { verschiebe selbst nach Spieler }"})},
      {"ort angezogen\nort kueche\n",
       lampe_body({"    init = { verschiebe selbst nach Spieler }"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    EXPECT_EQ(lampe(k.lines), k.expected);
  }
}

// A "/" negates just the next word. Seat words form a set across lines, so "/ sitz" takes sitzen
// out again and liegen and stehen remain, while plain attributes are listed as read, even twice.
// "schluessel" supplies nichts only when no "oeffnet" names a target. "immer" writes nothing by
// itself: it turns Erst into Immer, and "/ immer" undoes that.
TEST(Object, FlagsAndAttributes) {
  struct Case {
    const char* lines;
    std::string expected;
  } cases[] = {
      {"attr sitz liege\nattr / sitz standflaeche\n",
       lampe_body({"    Sitzpositionen = liegen, stehen;", "    ist betretbar;"})},
      {"attr hell / nass licht\n", lampe_body({"    ist Hell, nicht Nass, Lichtquelle;"})},
      {"attr schluessel\n", lampe_body({"    Schlüssel_für = nichts;"})},
      {"attr schluessel\noeffnet truhe\n", lampe_body({"    Schlüssel_für = truhe;"})},
      {"attr tuer / tuer\n", lampe_body({"    ist Verbindung, nicht Verbindung;"})},
      {"attr immer\nerst 'Da.'\n", lampe_body({"    Immer = \"Da.\";"})},
      {"attr immer\n", lampe_body({})},
      {"attr immer / immer\nerst 'Da.'\n", lampe_body({"    Erst = \"Da.\";"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    EXPECT_EQ(lampe(k.lines), k.expected);
  }
}

// The flags and the Zustand value exclude each other, and the later line wins: "offen" then
// "kaputt" leaves only Zustand = kaputt, "kaputt" then "aus" only the flags.
TEST(Object, StateWordsAgainstOtherWords) {
  struct Case {
    const char* lines;
    const char* expected;
  } cases[] = {
      {"zust offen\n", "    ist nicht geschlossen, nicht abgeschlossen, schließbar;"},
      {"zust geschlossen\n", "    ist geschlossen, nicht abgeschlossen, schließbar;"},
      {"zust abgeschlossen\n", "    ist geschlossen, abgeschlossen, schließbar;"},
      {"zust ein\n", "    ist eingeschaltet, schaltbar;"},
      {"zust aus\n", "    ist nicht eingeschaltet, schaltbar;"},
      {"zust 3\n", "    Zustand = 3;"},
      {"zust offen\nzust kaputt\n", "    Zustand = kaputt;"},
      {"zust kaputt\nzust aus\n", "    ist nicht eingeschaltet, schaltbar;"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    EXPECT_EQ(lampe(k.lines), lampe_body({k.expected}));
  }
  // The state flags follow the attributes although "zust" is read first, and betretbar, derived
  // from "sitz", comes last. It would end in column 76, hence the line break before it.
  EXPECT_EQ(lampe("zust offen\nattr hell sitz\n"),
            lampe_body({"    Sitzpositionen = sitzen;",
                        "    ist Hell, nicht geschlossen, nicht abgeschlossen, schließbar,",
                        "        betretbar;"}));
}

// A second "gew" line replaces the first. The word Viel comes out in small letters, without the
// capital that translated names get.
TEST(Object, ValuesAreWrittenAsScanned) {
  EXPECT_EQ(lampe("gew 10\ngew 12\nvol Viel\nanzahl 3\n"),
            lampe_body({"    Gewicht = 12;", "    Volumen = viel;", "    Anzahl = 3;"}));
}

TEST(Object, NinthVarLineIsDropped) {
  std::string lines;
  std::vector<std::string> body;
  for (int i = 1; i <= 9; ++i) {
    lines += "var wert" + std::to_string(i) + " " + std::to_string(i) + "\n";
    if (i <= 8) body.push_back("    Wert" + std::to_string(i) + " = " + std::to_string(i) + ";");
  }
  // The expected text is built by hand because lampe_body takes an initializer_list, which cannot
  // be filled in a loop.
  std::string expected = crlf_lines({"Objekt Lampe {"});
  for (auto& b : body) expected += crlf_lines({b});
  EXPECT_EQ(lampe(lines), expected + crlf_lines({"}", ""}));
}

// Every prefix combines with every noun; at most 1,000 combined words are
// written, in order, while the plain nouns are all written.
TEST(Object, CombinedWordsStopAtAThousand) {
  // Two prefixes double the nouns: 500 give exactly 1,000 words, ending in 'bw499'. With 501,
  // prefix 'a' takes 501 and leaves 499 for 'b', from 'bw0' to 'bw498', so 'bw499' is the first
  // one missing.
  const struct {
    int nouns;
    const char* last_written;  // the 1,000th combined word, or the last one
    const char* first_dropped;
  } cases[] = {
      {500, "'bw499' m", nullptr},  // exactly 1,000: all written
      {501, "'bw498' m", "'bw499'"},
  };
  for (const auto& k : cases) {
    std::string lines = "vor 'a' 'b'\n";
    // A new "subst" line begins every 30 nouns, so the noun list has to add up across lines. The
    // first one leaves an empty line after "vor", which is skipped.
    for (int i = 0; i < k.nouns; ++i)
      lines += (i % 30 == 0 ? "\nsubst" : "") + std::string(" 'w") + std::to_string(i) + "' m";
    const std::string main = lampe(lines + "\n");
    // The opening quote keeps this search from matching the prefixed words. A noun keeps its genus
    // when lines wrap, so no line break can split the pattern.
    EXPECT_NE(main.find("'w" + std::to_string(k.nouns - 1) + "' m"), std::string::npos) << k.nouns;
    EXPECT_NE(main.find("'aw" + std::to_string(k.nouns - 1) + "' m"), std::string::npos) << k.nouns;
    EXPECT_NE(main.find(k.last_written), std::string::npos) << k.nouns;
    if (k.first_dropped) {
      EXPECT_EQ(main.find(k.first_dropped), std::string::npos) << k.nouns;
    }
  }
}

// The plain class gets no prototype. "objklasse kanne ( behaelter )" is written like an object of
// Behaelter and does get one, although its name is registered as a class too.
TEST(Object, DecorationsAndClasses) {
  TestContext t(
      "objklasse behaelter\n"
      "name 'Truhe' f\n"
      "deko wolken\n"
      "obj kiste ( behaelter )\n"
      "objklasse kanne ( behaelter )\n"
      "#end\n");
  run_object(t);
  EXPECT_EQ(lookup_kind(*t, "behaelter"), KIND_CLASS);
  // The line that ended the previous declaration is delivered again, so the three passes start at
  // "deko", "obj" and the second "objklasse".
  for (int i = 0; i < 3; ++i) {
    scan_line(*t);
    translate_object(*t);
  }
  EXPECT_EQ(lookup_kind(*t, "kanne"), KIND_CLASS);
  EXPECT_EQ(t.proto(),
            crlf_lines({"#proto Objekt Wolken", "#proto Objekt Kiste", "#proto Objekt Kanne"}));
  EXPECT_EQ(t.main_utf8(), crlf_lines({"Klasse Behaelter {", "    Name = \"Truhe\";",
                                      "    Genus = f;", "}", "", "Deko Wolken {", "}", "",
                                      "Behaelter Kiste {", "}", "", "Behaelter Kanne {", "}", ""}));
}

// The end of the source closes the open Vorher block and then the object, so the output is
// complete even without "endeausf".
TEST(Object, EndOfSourceInsideCodeEndsTheObject) {
  TestContext t("obj lampe\nname 'Lampe' f\nvorausf\ntext 'Hallo.'\n");
  run_object(t);
  EXPECT_EQ(t.main_utf8(), lampe_body({"    Name = \"Lampe\";", "    Genus = f;", "    Vorher = {",
                                      "        \"Hallo.\";", "    }"}));
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "#end");
}

}  // namespace
}  // namespace quv

// Player commands, translated from an in-memory source and compared as
// whole output texts: command block, grammar lines and after-action daemon.
#include <gtest/gtest.h>

#include <string>

#include "decl/decl.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Translates the command that opens the source and returns the main output
// file as UTF-8.
std::string run_command(TestContext& t) {
  // The head line has to be scanned first, because translate_command starts from the line the
  // scanner already holds.
  scan_line(*t);
  translate_command(*t);
  return t.main_utf8();
}

// The same for a source that a line "ende" is added to, which ends the command.
std::string run_command(std::string_view source) {
  // The closing line is joined on directly, so the source passed in must finish with a newline;
  // otherwise "ende" would become part of its last line.
  TestContext t(std::string(source) + "ende\n");
  return run_command(t);
}

TEST(Command, CompleteCommand) {
  TestContext t(
      "bef stossen\n"
      "name 'stoßen'\n"
      "verb 'stoss' 'stosse'\n"
      "syntax dasobj\n"
      "ausf\n"
      "stop\n"
      "endeausf\n"
      "obj ball\n"_l1);  // the source is Latin-1
  EXPECT_EQ(run_command(t), crlf_lines({
                                "Befehl Stossen {",
                                "    Infinitiv = \"stoßen\";",
                                "    Aktion = {",
                                "        stop;",
                                "    }",
                                "}",
                                "",
                                "Verb  'stoss',  'stosse'",
                                "    * dasObjekt -> Stossen;",
                                "",
                            }));
  EXPECT_EQ(t.proto(), crlf_lines({"#proto Befehl Stossen"}));
  // The "obj" line that ended the command has already been scanned. The flag makes the next
  // scan_line deliver it again, so the following declaration is not lost.
  EXPECT_TRUE(t->scanner.repeat_line);
  EXPECT_EQ(token_text(*t, 1), "obj");
}

TEST(Command, AnythingAfterTheNameMakesItMeta) {
  EXPECT_EQ(run_command("bef hilfe meta\nverb 'hilfe'\n"),
            crlf_lines({"Befehl Hilfe {", "    ist_Meta;", "}", "", "Verb  'hilfe'",
                        "    * -> Hilfe;", ""}));
}

// Restrictions go by position, not by case: "demobj ( allg ) dasobj ( insicht )" fills ungültig
// from demobj because it stands first. Parentheses without a deciding word give nicht_erreichbar,
// whereas an object with no parentheses gets no line, as dasobj before 'auf' shows.
TEST(Command, RestrictionsOfTheFirstTwoObjects) {
  struct Case {
    const char* syntax;
    // Each text carries its own CRLF because it is joined into the expected string directly, and
    // an empty one must add no line.
    const char* lines;  // the lines between the head and "}"
  } cases[] = {
      {"dasobj ( insicht )", "    ungültig = nicht_sichtbar;\r\n"},
      {"dasobj ( )", "    ungültig = nicht_erreichbar;\r\n"},
      {"dasobj ( hier )", "    ungültig = nicht_erreichbar;\r\n"},
      {"dasobj ( nichtbeimir multi alles evtl )", "    ungültig = nicht_erreichbar;\r\n"},
      {"dasobj ( allg beimir )", "    ungültig = nicht_beim_Spieler;\r\n"},
      {"dasobj 'auf' demobj ( beimir )", "    ungültig2 = nicht_beim_Spieler;\r\n"},
      {"demobj ( allg ) dasobj ( insicht )",
       "    ungültig = kein_Stichwort;\r\n    ungültig2 = nicht_sichtbar;\r\n"},
      // Before the first and after the second object nothing counts.
      {"( insicht hell ) dasobj demobj demobj ( beimir hell )", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.syntax);
    std::string out = run_command(std::string("bef legen\nsyntax ") + k.syntax + "\n");
    EXPECT_EQ(out, std::string("Befehl Legen {\r\n") + k.lines + "}\r\n\r\n");
  }
}

// An attribute word adds a priority block and leaves the restriction alone: "hell" still yields
// nicht_erreichbar. Of several attribute words in one pair of parentheses the last counts, so
// "nass licht" tests for Lichtquelle only.
TEST(Command, AttributeWordsGivePriorities) {
  EXPECT_EQ(run_command("bef legen\n"
                        "syntax dasobj ( hell ) demobj ( allg nass licht )\n"),
            crlf_lines({
                "Befehl Legen {",
                "    ungültig = nicht_erreichbar;",
                "    Priorität = {",
                "        lokal o;",
                "        wenn (o ist Hell) antworte 8;",
                "    }",
                "    ungültig2 = kein_Stichwort;",
                "    Priorität2 = {",
                "        lokal o;",
                "        wenn (o ist Lichtquelle) antworte 8;",
                "    }",
                "}",
                "",
            }));
}

// A pattern holds eight elements. Of the nine words "a" to "i" eight places are written, yet the
// ninth is still read and supplies their common text 'i'. Prepositions are cut to 18 characters.
// "person" follows the case of its object: dasobj becomes diePerson, demobj derPerson.
TEST(Command, SyntaxElements) {
  struct Case {
    std::string_view syntax;  // Latin-1, as the source holds it
    const char* pattern;      // second line of the grammar chunk
  } cases[] = {
      {"dasobj 'über' demobj"_l1, "    * dasObjekt 'über' demObjekt -> Legen;"},
      {"dasobj mit demobj", "    * dasObjekt 'mit' demObjekt -> Legen;"},
      {"dasobj ( person ) demobj ( person )", "    * diePerson derPerson -> Legen;"},
      // A second "person", or one on a preposition, changes nothing.
      {"dasobj ( person person ) auf ( person )", "    * diePerson 'auf' -> Legen;"},
      // Every preposition is written with the one read last.
      {"auf dasobj 'unter' demobj", "    * 'unter' dasObjekt 'unter' demObjekt -> Legen;"},
      {"a b c d e f g h i", "    * 'i' 'i' 'i' 'i' 'i' 'i' 'i' 'i' -> Legen;"},
      {"'eine_sehr_lange_praeposition'", "    * 'eine_sehr_lange_pr' -> Legen;"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    std::string out = run_command("bef legen\nverb 'leg'\nsyntax " + std::string(k.syntax) + "\n");
    // The syntax may also fill the command block, so the comparison starts at the grammar chunk.
    // Without one, find gives npos and substr throws, which fails the test.
    EXPECT_EQ(out.substr(out.find("Verb")), crlf_lines({"Verb  'leg'", k.pattern, ""}));
  }
}

// A new syntax line starts again at the first element but clears nothing. The first line leaves
// three elements; the second replaces demObjekt, while 'mit' and the last dasObjekt remain, as
// does the restriction from the empty parentheses.
TEST(Command, SecondSyntaxLineOverwritesFromTheFirstElement) {
  std::string out =
      run_command("bef legen\nverb 'leg'\nsyntax demobj ( ) mit dasobj\nsyntax dasobj\n");
  EXPECT_EQ(out, crlf_lines({"Befehl Legen {", "    ungültig = nicht_erreichbar;", "}", "",
                             "Verb  'leg'", "    * dasObjekt 'mit' dasObjekt -> Legen;", ""}));
}

// A quoted verb is split at its first space: the stem goes into the Verb line, the particle to the
// end of the pattern. Verbs with the same particle share a chunk, as 'leg ab' and 'stell ab' do.
// The undivided forms come first even when read last, as "lege" is.
TEST(Command, SeparableVerbs) {
  struct Case {
    const char* verbs;
    std::string grammar;
  } cases[] = {
      {"verb 'leg ab'", crlf_lines({"Verb  'leg'", "    * dasObjekt 'ab' -> Legen;", ""})},
      {"verb 'leg' 'leg ab' 'stell ab' 'setz hin'",
       crlf_lines({"Verb  'leg'", "    * dasObjekt -> Legen;", "", "Verb  'leg',  'stell'",
                   "    * dasObjekt 'ab' -> Legen;", "", "Verb  'setz'",
                   "    * dasObjekt 'hin' -> Legen;", ""})},
      // Further spaces in the particle are dropped; a bare word is a verb form.
      {"verb 'leg  hin  ab'\nverb lege",
       crlf_lines({"Verb  'lege'", "    * dasObjekt -> Legen;", "", "Verb  'leg'",
                   "    * dasObjekt 'hinab' -> Legen;", ""})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.verbs);
    std::string out = run_command(std::string("bef legen\n") + k.verbs + "\nsyntax dasobj\n");
    EXPECT_EQ(out.substr(out.find("Verb")), k.grammar);
  }
}

TEST(Command, NoVerbLineWritesNoGrammarLine) {
  EXPECT_EQ(run_command("bef legen\nname 'legen'\npraep 'auf'\n"),
            crlf_lines({"Befehl Legen {", "    Infinitiv = \"legen\";", "}", ""}));
}

// A name after "ausf" hands the work to that command: Ablegen gets no block and no prototype, its
// "name" text is dropped, and the grammar points to Legen.
TEST(Command, ActionOfAnotherCommand) {
  TestContext t(
      "bef ablegen\n"
      "name 'ablegen'\n"
      "verb 'leg ab'\n"
      "ausf legen\n"
      "ende\n");
  EXPECT_EQ(run_command(t), crlf_lines({"Verb  'leg'", "    * 'ab' -> Legen;", ""}));
  EXPECT_EQ(t.proto(), "");
}

// The first "ende" closes the "wenn" inside the code; the one added by run_command ends the
// command. The daemon compares aBefehl with Ablegen, the command declared here, although both
// grammar lines lead to Legen.
TEST(Command, AfterActionDaemonFollowsTheGrammarLines) {
  // The grammar chunks are built behind the after-action's chunk.
  EXPECT_EQ(run_command("bef ablegen\n"
                        "nachausf\n"
                        "wenn ( ball hier ) dann\n"
                        "stop\n"
                        "ende\n"
                        "endeausf\n"
                        "verb 'leg' 'leg ab'\n"
                        "ausf legen\n"),
            crlf_lines({
                "Verb  'leg'",
                "    * -> Legen;",
                "",
                "Verb  'leg'",
                "    * 'ab' -> Legen;",
                "",
                "Objekt {",
                "    Dämon = {",
                "        wenn (aBefehl == Ablegen) {",
                "            wenn (nicht_sichtbar(Ball)==0) {",
                "                stop;",
                "            }",
                "        }",
                "    }",
                "    init = { Dämon_An(selbst); }",
                "}",
            }));
}

// Running out of source closes the open action and the block, and the verb read earlier still gets
// its grammar.
TEST(Command, EndOfSourceInsideTheAction) {
  TestContext t("bef legen\nverb 'leg'\nausf\nstop\n");
  EXPECT_EQ(run_command(t), crlf_lines({"Befehl Legen {", "    Aktion = {", "        stop;",
                                        "    }", "}", "", "Verb  'leg'", "    * -> Legen;", ""}));
  EXPECT_EQ(token_text(*t, 1), "#end");
}

}  // namespace
}  // namespace quv

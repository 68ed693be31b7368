// Routines, daemons and answers, translated from an in-memory source and
// compared as whole output texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decl/decl.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;


// Scanning comes first: translate_routine starts from the head line already held in the context
// and reads the following lines itself. Tests then check the written texts and which line the
// scanner hands out next.
void run_routine(TestContext& t) {
  scan_line(*t);
  translate_routine(*t);
}

void run_answer(TestContext& t) {
  scan_line(*t);
  translate_answer(*t);
}

// Both keywords must give the same output. The blank line is passed over, and the first line with
// words after the head is dropped whatever it says, so "egal was hier steht" appears nowhere in
// the result.
TEST(Routine, SkipsTheOpeningLineAndWritesTheCodeAtOneLevel) {
  for (const char* keyword : {"aktion", "weg"}) {
    TestContext t(std::string(keyword) +
                  " klingeln\n\negal was hier steht\nwenn ( zeit > 10 ) dann\ntext 'Tick.'\nende\n"
                  "endeausf\nraum halle\n");
    run_routine(t);
    EXPECT_EQ(t.proto(), crlf_lines({"#proto Routine Klingeln"})) << keyword;
    EXPECT_EQ(t.main(), crlf_lines({
                            "Routine Klingeln {",
                            "    wenn (Zeit > 10) {",
                            "        \"Tick.\";",
                            "    }",
                            "}",
                            "",
                        }))
        << keyword;
    // The code's end line is consumed: the driver reads on after it.
    EXPECT_FALSE(t->scanner.repeat_line);
    // The next scan must deliver "raum halle". Getting "endeausf" here would mean the end line had
    // been handed back.
    scan_line(*t);
    EXPECT_EQ(token_text(*t, 1), "raum");
  }
}

// No line is written deeper than 63 levels, 252 blanks; shallower lines
// keep four blanks per level, and every block still closes.
TEST(Routine, NestingBeyond63LevelsIsWrittenAt252Blanks) {
  // The innermost "stop" stands at level depth + 1. Depth 61 puts it at level 62, 248 blanks,
  // still below the limit; depth 70 would need level 71, 284 blanks, and is held at 252.
  for (int depth : {61, 70}) {
    std::string source = "aktion tief\nausf\n";
    for (int k = 0; k < depth; ++k) source += "wenn ( x ) dann\n";
    source += "stop\n";
    for (int k = 0; k < depth; ++k) source += "ende\n";
    source += "endeausf\n";
    TestContext t(source);
    run_routine(t);
    // The routine's code starts at level 1; block k holds level k + 1.
    const auto at = [](int level, std::string_view text) {
      return std::string(4 * static_cast<std::size_t>(std::min(level, 63)), ' ') + std::string(text) + "\r\n";
    };
    // The expected end is built from the inside out: "stop", then one brace per block from level
    // depth down to 1, then the routine's own brace and the blank line after it.
    std::string tail = at(depth + 1, "stop;");
    for (int k = depth - 1; k >= 0; --k) tail += at(k + 1, "}");
    tail += "}\r\n\r\n";
    const std::string out = t.main();
    // This must be an ASSERT: with a shorter output the unsigned subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << depth;
    // The tail covers just the closing half, so this search also checks the indentation of the
    // opening "wenn" lines.
    EXPECT_EQ(out.find(std::string(253, ' ')), std::string::npos) << depth;
  }
}

// Here "ausf" is the dropped opening line and "endeausf" follows at once, so no line stands
// between the braces.
TEST(Routine, EmptyRoutine) {
  TestContext t("aktion leer\nausf\nendeausf\n");
  run_routine(t);
  EXPECT_EQ(t.main(), crlf_lines({"Routine Leer {", "}", ""}));
}

// A name before the star is kept, one after it is dropped: "weg * nachzuegler" gives a nameless
// object. No prototype line is written, and the code sits one level deeper than in a plain routine
// because "Dämon" encloses it.
TEST(Routine, StarMakesADaemonObjectInEitherPosition) {
  struct { const char* head; const char* first_line; } cases[] = {
      {"aktion *", "Objekt {"},
      {"aktion uhr *", "Objekt Uhr {"},
      {"weg * nachzuegler", "Objekt {"},
  };
  for (const auto& k : cases) {
    TestContext t(std::string(k.head) + "\nausf\nwenn ( zeit > 10 ) dann\ninkr zeit\nende\nendeausf\n");
    run_routine(t);
    EXPECT_EQ(t.proto(), "") << k.head;
    EXPECT_EQ(t.main_utf8(), crlf_lines({
                                k.first_line,
                                "    Dämon = {",
                                "        wenn (Zeit > 10) {",
                                "            Zeit++;",
                                "        }",
                                "    }",
                                "    init = { Dämon_An(selbst); }",
                                "}",
                                "",
                            }))
        << k.head;
  }
}

// The one closing brace stands at level 0 and belongs to the routine; the "wenn" block that the
// source leaves open gets none.
TEST(Routine, EndOfSourceInsideTheCodeWritesWhatWasRead) {
  TestContext t("aktion offen\nausf\nwenn ( hell ) dann\ntext 'Licht.'\n");
  run_routine(t);
  EXPECT_EQ(t.main(), crlf_lines({
                          "Routine Offen {",
                          "    wenn (Hell) {",
                          "        \"Licht.\";",
                          "}",
                          "",
                      }));
  // The end marker is handed back, so the next scan delivers "#end" again to whoever reads on.
  EXPECT_TRUE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "#end");
}

// Neither an opening line nor code follows, yet the daemon's frame is written complete, including
// the "init" line.
TEST(Routine, EndOfSourceRightAfterTheHead) {
  TestContext t("aktion uhr *\n");
  run_routine(t);
  EXPECT_EQ(t.main_utf8(), crlf_lines({"Objekt Uhr {", "    Dämon = {", "    }",
                                      "    init = { Dämon_An(selbst); }", "}", ""}));
  EXPECT_TRUE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "#end");
}

// The constant goes to the prototype output and leaves the main output empty.
TEST(Answer, BeschLineBecomesAConstantAfterEmptyLines) {
  TestContext t("antwort nein_text\n\n\nbesch 'Nein, das geht nicht.'\nbesch 'Nicht mehr.'\n");
  run_answer(t);
  EXPECT_EQ(t.main(), "");
  EXPECT_EQ(t.proto(), crlf_lines({"Konstante Nein_Text = \"Nein, das geht nicht.\";", ""}));
  // A second "besch" line is no part of the answer.
  EXPECT_FALSE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "besch");
}

// The first line ends after "zu" at 69 columns; with " sehen" it would reach 75. The rest follows
// after four blanks.
TEST(Answer, LongTextContinuesOneLevelIn) {
  TestContext t(
      "antwort lang\nbesch 'Das ist eine sehr lange Meldung, die der Spieler zu sehen bekommt, "
      "wenn er etwas Falsches tut.'\n");
  run_answer(t);
  EXPECT_EQ(t.proto(), crlf_lines({
                           "Konstante Lang = \"Das ist eine sehr lange Meldung, die der Spieler zu",
                           "    sehen bekommt, wenn er etwas Falsches tut.\";",
                           "",
                       }));
}

// Looking for "besch" passes the blank line and reads "flagge danach". That line has to be handed
// back with its tokens intact, or the declaration would be lost.
TEST(Answer, WithoutBeschNothingIsWrittenAndTheLineGoesBack) {
  TestContext t("antwort leer\n\nflagge danach\n");
  run_answer(t);
  EXPECT_EQ(t.proto(), "");
  EXPECT_EQ(t.main(), "");
  EXPECT_TRUE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "flagge");
  EXPECT_EQ(token_text(*t, 2), "danach");
}

// The unquoted word is no text, but the line counts as the answer's "besch" line, so the constant
// is still written, without quotes.
TEST(Answer, BeschWithoutQuotedTextGivesTheEmptyText) {
  TestContext t("antwort kurz\nbesch nichts\n");
  run_answer(t);
  EXPECT_EQ(t.proto(), crlf_lines({"Konstante Kurz = ;", ""}));
}

}  // namespace
}  // namespace quv

// Text blocks and footnotes, translated from an in-memory source and
// compared as whole output texts.
#include <gtest/gtest.h>

#include <string>

#include "decl/decl.h"
#include "support.h"

namespace quv {
namespace {

using test::crlf_lines;
using test::TestContext;

// Serves "block" and "fussnoten" heads alike, since translate_text_block handles both and tells
// them apart by the scanned head line.
void run_block(TestContext& t) {
  scan_line(*t);
  translate_text_block(*t);
}

// Entries are neither sorted nor merged: 5 comes before 3, and 2 appears twice. "#11" is read as
// binary, 2 + 1 = 3. A second text on a line is ignored, blank lines are skipped, and a wrapped
// text continues one level deeper than its label.
TEST(TextBlock, EntriesInSourceOrderUpToAForeignLine) {
  TestContext t(
      "block 3\n"
      "\n"
      "1 'Eins.'\n"
      "2 'Zwei.' 'ignoriert'\n"
      "\n"
      "5 'Ein langer Text, der weit genug reicht, um am Zeilenende umzubrechen, ganz sicher.'\n"
      "#11 'Drei.'\n"
      "2 'Zwei wieder.'\n"
      "raum halle\n");
  run_block(t);
  EXPECT_EQ(t.main(), crlf_lines({
                          "Routine Textblock_3(n) {",
                          "    jenach (n) {",
                          "    1: \"Eins.\";",
                          "    2: \"Zwei.\";",
                          "    5: \"Ein langer Text, der weit genug reicht, um am Zeilenende",
                          "        umzubrechen, ganz sicher.\";",
                          "    3: \"Drei.\";",
                          "    2: \"Zwei wieder.\";",
                          "    }",
                          "}",
                          "",
                      }));
  EXPECT_EQ(t.proto(), "");
  // The foreign line was read to find the block's end, so it must be handed back for the next
  // scan.
  EXPECT_TRUE(t->scanner.repeat_line);
  scan_line(*t);
  EXPECT_EQ(token_text(*t, 1), "raum");
}

// Whatever follows "fussnoten" has no effect on the name. For "block", a word in place of the
// number yields -1 and a missing one yields 0, and both go into the routine's name as they are.
TEST(TextBlock, FootnotesAndBlockNamesThatAreNoNumber) {
  struct { const char* head; const char* routine; } cases[] = {
      {"fussnoten x", "Routine Fußnoten(n) {"},
      {"fussnoten", "Routine Fußnoten(n) {"},
      {"block sieben", "Routine Textblock_-1(n) {"},
      {"block", "Routine Textblock_0(n) {"},
  };
  for (const auto& k : cases) {
    TestContext t(std::string(k.head) + "\n1 'a'\n");
    run_block(t);
    EXPECT_EQ(t.main_utf8(),
              crlf_lines({k.routine, "    jenach (n) {", "    1: \"a\";", "    }", "}", ""}))
        << k.head;
  }
}

// Each "8 'Danach.'" line would be a valid entry. Its absence from the output shows that the block
// ends at the line before it instead of skipping that line.
TEST(TextBlock, WhatEndsTheBlock) {
  // A zero, a word or a negative number ends it and is left for the driver;
  // so does the end of the source.
  struct { const char* ending; const char* first_token; } cases[] = {
      {"0 'Null.'\n8 'Danach.'\n", "0"},
      {"eins 'Wort.'\n8 'Danach.'\n", "eins"},
      {"-1 'Negativ.'\n8 'Danach.'\n", "-"},
      {"", "#end"},
  };
  for (const auto& k : cases) {
    TestContext t(std::string("block 1\n7 'Sieben.'\n") + k.ending);
    run_block(t);
    EXPECT_EQ(t.main(), crlf_lines({"Routine Textblock_1(n) {", "    jenach (n) {",
                                    "    7: \"Sieben.\";", "    }", "}", ""}))
        << k.ending;
    EXPECT_TRUE(t->scanner.repeat_line);
    scan_line(*t);
    // For "-1" the first token is "-", because the scanner splits the sign from the digits.
    EXPECT_EQ(token_text(*t, 1), k.first_token) << k.ending;
  }
}

// Cut to one byte, 256 and 512 would both become 0 and 257 would become 1. The binary "#100000001"
// is 256 + 1 = 257. An entry without quoted text keeps its label and gets an empty text.
TEST(TextBlock, LargeEntryNumbersAreWrittenWhole) {
  TestContext t("block 2\n256 'a'\n512 'b'\n#100000001 'c'\n1 nichts\n");
  run_block(t);
  EXPECT_EQ(t.main(), crlf_lines({
                          "Routine Textblock_2(n) {",
                          "    jenach (n) {",
                          "    256: \"a\";",
                          "    512: \"b\";",
                          "    257: \"c\";",
                          "    1: ;",
                          "    }",
                          "}",
                          "",
                      }));
}

}  // namespace
}  // namespace quv

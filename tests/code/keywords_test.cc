// Keyword lookups: every keyword of a statement or a declaration is found,
// and a word that differs from one, even in a single byte or by its length,
// is not.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "code/code.h"
#include "driver/driver.h"
#include "support.h"

namespace quv {
namespace {

using test::TestContext;

bool is_simple_statement(std::string_view keyword) {
  TestContext t("ball ball ball\n");
  int index = 1;
  return translate_simple_statement(*t, keyword, index);
}

TEST(Keywords, SimpleStatements) {
  for (std::string_view k :
       {"text", "stop", "gehezu", "sei", "inkr", "dekr", "mult", "div", "mod", "bitand", "bitor",
        "setze", "loesche", "attrhin", "attrzu", "attrweg", "ausf", "objnach", "absatz", "gewonnen",
        "gestorben", "zufall", "objzust", "mutterobj", "stammobj", "stammraum", "seiraum", "seiritg",
        "zufallstext", "seibed", "lokal", "lokale"})
    EXPECT_TRUE(is_simple_statement(k)) << k;
  // Same length, first and last byte as a keyword; prefixes and extensions;
  // the block statements, which are no one-line statements.
  for (std::string_view k : {"", "s", "tixt", "sxi", "attrhen", "Text", "tex", "texte", "lokalee",
                             "zufallstex", "stammobjx", "wenn", "ende", "endeausf", "("})
    EXPECT_FALSE(is_simple_statement(k)) << k;
}

TEST(Keywords, Declarations) {
  const std::string head = translate_in_memory("").main;
  for (std::string_view k :
       {"obj", "deko", "objklasse", "raum", "raumklasse", "antwort", "aktion", "weg", "flagge",
        "integer", "objvar", "raumvar", "ritgvar", "befvar", "zustvar", "feld", "konst", "block",
        "fussnoten", "string", "zustand", "bef", "richtung", "raumattr", "objattr"}) {
    const std::string rest = " x\r\nbesch 'a'\r\n";
    MemoryResult r = translate_in_memory(std::string(k) + rest);
    EXPECT_TRUE(r.main != head || !r.proto.empty()) << k;
    // One byte more, one less, or the last one changed: no declaration.
    for (std::string word : {std::string(k) + "e", std::string(k.substr(0, k.size() - 1)),
                             std::string(k.substr(0, k.size() - 1)) + "#"}) {
      r = translate_in_memory(word + rest);
      EXPECT_EQ(r.main, head) << word;
      EXPECT_EQ(r.proto, "") << word;
    }
  }
}

}  // namespace
}  // namespace quv

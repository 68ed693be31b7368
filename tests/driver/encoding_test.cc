// The reading that --encoding chooses, a byte order mark, and the switches
// "#dos", "#iso" and "#win" on top of them.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "util/latin1.h"

namespace quv {
namespace {

// The string declarations of the main output file, one per line (Latin-1).
std::string strings_of(const std::string& main) {
  std::string s;
  for (std::size_t at = main.find("Variable "); at != std::string::npos; at = main.find("Variable ", at + 1)) {
    s += main.substr(at, main.find("\r\n", at) - at) + "\n";
  }
  return s;
}

TEST(Encoding, TheChosenReadingAndTheSwitches) {
  // "ä" in UTF-8 followed by "ä" in Latin-1 tells the readings apart: only
  // UTF8 decodes the first and keeps the second; AUTO sees no UTF-8 line.
  const std::string body =
      "string anfang 'ä\xE4'\n"
      "#dos\n"
      "string dostext 'k\x84se'\n"
      "#iso\n"
      "string isotext 'ä\xE4'\n"
      "#dos\n"
      "#win\n"
      "string wintext 'ä'\n"
      // The rest of a UTF-8 line after a ";" was decoded with it.
      "#dos ; string rest 'ä'\n";
  const std::string_view names[] = {"Anfang", "Dostext", "Isotext", "Wintext", "Rest"};
  struct Case {
    SourceEncoding encoding;
    bool bom;
    std::string_view values[5];  // Latin-1, in the order of "names"
  } const cases[] = {
      {SourceEncoding::AUTO, false, {"Ã¤ä"_l1, "käse"_l1, "Ã¤ä"_l1, "ä"_l1, "ä"_l1}},
      {SourceEncoding::LATIN1, false, {"Ã¤ä"_l1, "käse"_l1, "Ã¤ä"_l1, "Ã¤"_l1, "*ñ"_l1}},
      {SourceEncoding::UTF8, false, {"ää"_l1, "käse"_l1, "ää"_l1, "ä"_l1, "ä"_l1}},
      // As if the file began with "#dos"; "#iso" reads on as AUTO.
      {SourceEncoding::DOS, false, {"*ñõ"_l1, "käse"_l1, "Ã¤ä"_l1, "ä"_l1, "ä"_l1}},
      // A byte order mark makes the file UTF-8, also after "#iso" and "#win".
      {SourceEncoding::AUTO, true, {"ää"_l1, "käse"_l1, "ää"_l1, "ä"_l1, "ä"_l1}},
      {SourceEncoding::DOS, true, {"*ñõ"_l1, "käse"_l1, "ää"_l1, "ä"_l1, "ä"_l1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(k.encoding) << (k.bom ? " with BOM" : ""));
    std::string want;
    for (std::size_t v = 0; v < std::size(names); ++v) {
      want.append("Variable ").append(names[v]).append(" = \"").append(k.values[v]).append("\";\n");
    }
    const MemoryResult r = translate_in_memory((k.bom ? "\xEF\xBB\xBF" : "") + body, "spiel", false, false, k.encoding);
    EXPECT_EQ(latin1_to_utf8(strings_of(r.main)), latin1_to_utf8(want));
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Encoding, ReplacedCharactersAndBytesThatAreNoUtf8AreReported) {
  const std::string source =
      "string a 'Ein ☺ hier'\n"
      "string b 'Gr\xE4" "ber ü \xE2\x82x'\n";
  const std::string replaced =
      "spiel.adv:1:15: Warnung: Zeichen U+263A »☺« ersetzt; Latin-1 kennt es nicht, geschrieben als »?« [zeichen-ersetzt]\n";
  // Under AUTO the second line is no UTF-8 line: read as Latin-1, it has
  // nothing to report.
  EXPECT_EQ(translate_in_memory(source, "spiel", false, true, SourceEncoding::AUTO).warnings,
            replaced + "quv: 1 Warnung (zeichen-ersetzt 1)\n");
  EXPECT_EQ(translate_in_memory(source, "spiel", false, true, SourceEncoding::UTF8).warnings,
            replaced +
                "spiel.adv:2:13: Warnung: keine UTF-8-Folge: 0xE4, als Latin-1 gelesen [keine-utf8-folge]\n"
                "spiel.adv:2:20: Warnung: keine UTF-8-Folge: 0xE2 0x82, als Latin-1 gelesen [keine-utf8-folge]\n"
                "quv: 3 Warnungen (zeichen-ersetzt 1, keine-utf8-folge 2)\n");
}

}  // namespace
}  // namespace quv

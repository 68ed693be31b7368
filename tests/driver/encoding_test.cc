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
      "string a 'Ein ☺ für'\n"
      "string b 'Gr\xE4" "ber ü \xE2\x82x'\n";
  const std::string replaced =
      "spiel.adv:1:15: Warnung: Zeichen U+263A »☺« ersetzt; Latin-1 kennt es nicht, geschrieben als »?« [zeichen-ersetzt]\n";
  // Under AUTO the second line is no UTF-8 line: read as Latin-1, its byte
  // 0x82 is a control character, which the one finding on the file counts.
  EXPECT_EQ(translate_in_memory(source, "spiel", false, true, SourceEncoding::AUTO).warnings,
            replaced +
                "spiel.adv:2:22: Warnung: 1 Byte von 0x80 bis 0x9F in 1 Zeile (Zeile 2) ist in Latin-1 "
                "Steuerzeichen; die Quelle sieht nach Codepage 850 aus: »#dos« an ihren Anfang oder --encoding=dos [codepage-850]\n"
                "quv: 2 Warnungen (zeichen-ersetzt 1, codepage-850 1)\n");
  // Under --encoding=utf8 the bytes that are no UTF-8 are one finding for
  // the file, with the count and the first places.
  EXPECT_EQ(translate_in_memory(source, "spiel", false, true, SourceEncoding::UTF8).warnings,
            replaced +
                "spiel.adv:2:13: Warnung: --encoding=utf8, aber 2 Stellen in 1 Zeile (Zeile 2:13) sind keine "
                "UTF-8-Folge, als Latin-1 gelesen (zuerst 0xE4); die Quelle sieht nach Latin-1 aus: "
                "--encoding=latin1 oder ohne --encoding [falsche-kodierung]\n"
                "quv: 2 Warnungen (zeichen-ersetzt 1, falsche-kodierung 1)\n");
}

// A source plainly not in the encoding that --encoding names is one
// finding for the file, with the count, the first lines and the option
// that reads it; a source in that encoding gives none.
TEST(Encoding, ASourceNotInTheChosenEncodingIsOneFinding) {
  const std::string utf8 = "raum höhle\nname 'Höhle'\nbesch 'Eine dunkle Höhle – kalt.'\nraum flur\n";
  const std::string latin1 = "raum h\xF6hle\nname 'H\xF6hle'\nbesch 'Eine dunkle H\xF6hle, k\xE4lter.'\n";
  struct Case {
    const std::string& source;
    SourceEncoding encoding;
    std::string_view expected;
  } const cases[] = {
      {utf8, SourceEncoding::LATIN1,
       "spiel.adv:1:7: Warnung: --encoding=latin1, aber 3 Zeilen (zuerst Zeile 1, 2, 3) sind UTF-8; die Quelle "
       "sieht nach UTF-8 aus: --encoding=utf8 oder ohne --encoding [falsche-kodierung]\n"},
      {utf8, SourceEncoding::DOS,
       "spiel.adv:1:7: Warnung: --encoding=dos, aber 3 Zeilen (zuerst Zeile 1, 2, 3) sind UTF-8; die Quelle "
       "sieht nach UTF-8 aus: --encoding=utf8 oder ohne --encoding [falsche-kodierung]\n"},
      {latin1, SourceEncoding::UTF8,
       "spiel.adv:1:7: Warnung: --encoding=utf8, aber 4 Stellen in 3 Zeilen (zuerst Zeile 1:7, 2:8, 3:21) sind "
       "keine UTF-8-Folge, als Latin-1 gelesen (zuerst 0xF6); die Quelle sieht nach Latin-1 aus: "
       "--encoding=latin1 oder ohne --encoding [falsche-kodierung]\n"},
      {utf8, SourceEncoding::UTF8, ""},
      {utf8, SourceEncoding::AUTO, ""},
      {latin1, SourceEncoding::LATIN1, ""},
      {latin1, SourceEncoding::AUTO, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.source);
    std::string all = translate_in_memory(k.source, "spiel", false, true, k.encoding).warnings;
    // The bad characters that the wrong reading leaves are warned about
    // one by one; only the finding on the file is compared here.
    std::string file_wide;
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = all.substr(at, end - at + 1);
      if (line.find("--encoding") != std::string::npos) file_wide += line;
    }
    EXPECT_EQ(file_wide, k.expected);
  }
}

}  // namespace
}  // namespace quv

// Recognising and decoding UTF-8 source lines.
#include "encoding/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/latin1.h"

namespace quv {
namespace {

std::string decode(std::string_view line, std::vector<Utf8Finding>* findings = nullptr) {
  std::string out(line.size(), '\0');
  out.resize(decode_utf8_line(line, out.data(), findings));
  return out;
}

TEST(Utf8, RecognisesLinesWhoseHighBytesAreAllUtf8) {
  struct Case {
    std::string_view line;
    bool utf8;
  } const cases[] = {
      {"", false},
      {"raum halle ! nur ASCII", false},  // reads the same either way
      {"raum höhle", true},
      {"raum h\xF6hle", false},            // Latin-1 "ö"
      {"'Käpt’n' und 'Gr\xFC\xDF" "e'", false},  // UTF-8 and Latin-1 mixed
      {"\xC3\xA4", true},                  // Latin-1 "Ã¤": no real game holds it
      {"ein 😀 hier, ä", true},            // four bytes
      {"ein 😀 hier", false},              // nothing Latin-1 has: read as Latin-1
      {"\xF4\x8F\xBF\xBF ä", true},        // U+10FFFF, the last character
      {"Gedankenstrich – hier", true},     // a plain form is enough
      {"\xD5\xA0", false},                 // Latin-1 "Õ" and a no-break space: U+0560
      {"Gru\xDF\xAB", false},              // Latin-1 "ß«": U+07EB
      {"\xC2\x85", false},                 // U+0085, a control character
      {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xE0\x80\xAF", false},             // overlong "/"
      {"\xF0\x80\x80\xAF", false},         // overlong "/"
      {"\xED\xA0\x80", false},             // a surrogate
      {"\x80 abc", false},                 // a lone continuation byte
      {"abc \xC3", false},                 // cut off at the line end
      {"\xE2\x80 x", false},               // cut off before an ASCII byte
      {"\xFF\xFE", false},
  };
  for (const Case& k : cases) EXPECT_EQ(is_utf8_line(k.line), k.utf8) << k.line;
}

TEST(Utf8, RecognitionSeesEveryPositionOfTheLine) {
  // The ASCII runs are skipped eight bytes at a time; a sequence, or a
  // Latin-1 byte after one, must count wherever it falls.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string line(at, 'x');
    line += "ä";
    EXPECT_TRUE(is_utf8_line(line)) << at;
    line.append(at % 11, 'y');
    EXPECT_TRUE(is_utf8_line(line)) << at;
    line += '\xE4';
    EXPECT_FALSE(is_utf8_line(line)) << at;
  }
}

TEST(Utf8, DecodesToLatin1) {
  struct Case {
    std::string_view line;
    std::string_view latin1;
  } const cases[] = {
      {"raum höhle", "raum höhle"_l1},
      {"'Draußen ÄÖÜ äöü ß é ÿ'", "'Draußen ÄÖÜ äöü ß é ÿ'"_l1},
      {"\xC2\xA0x\xC2\x85", "\xA0x\x85"},  // no-break space and a C1 control keep their bytes
      {"'Käpt’n – „Ahoi“ … 5 €'", "'Käpt´n - »Ahoi« ... 5 EUR'"_l1},
      {"‐‑‒—―−", "------"},
      {"‘’‚‛‹›", "´´´´´´"_l1},
      {"“”„‟", "«»»«"_l1},
      {"'Ein ☺ und 😀'", "'Ein ? und ?'"},
  };
  for (const Case& k : cases) EXPECT_EQ(decode(k.line), k.latin1) << k.line;
}

TEST(Utf8, EveryLatin1CharacterComesBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<Utf8Finding> findings;
  EXPECT_EQ(decode(latin1_to_utf8(all), &findings), all);
  EXPECT_TRUE(findings.empty());
}

TEST(Utf8, ReportsReplacedCharactersWhereTheyStandInTheDecodedLine) {
  std::vector<Utf8Finding> findings;
  //                    a ☺(3)  b €(3) c  😀(4)
  EXPECT_EQ(decode("a☺b€c😀", &findings), "a?bEURc?");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].kind, UTF8_REPLACED);
  EXPECT_EQ(findings[0].column, 2u);
  EXPECT_EQ(findings[0].offset, 1u);
  EXPECT_EQ(findings[0].length, 3u);
  EXPECT_EQ(findings[0].code_point, U'☺');
  EXPECT_EQ(findings[1].column, 8u);
  EXPECT_EQ(findings[1].offset, 9u);
  EXPECT_EQ(findings[1].length, 4u);
  EXPECT_EQ(findings[1].code_point, U'😀');
}

TEST(Utf8, InvalidBytesStayAsLatin1WithOneFindingForEachIllFormedPart) {
  std::vector<Utf8Finding> findings;
  // "ä" in Latin-1, a three-byte sequence cut off after two bytes, an
  // overlong form (C0 never starts a sequence; AF is a lone continuation).
  const std::string_view line = "Gr\xE4" "ber ü \xE2\x82x \xC0\xAF";
  EXPECT_EQ(decode(line, &findings), "Gr\xE4" "ber \xFC \xE2\x82x \xC0\xAF");
  ASSERT_EQ(findings.size(), 4u);
  const uint32_t want[][3] = {{3, 2, 1}, {10, 10, 2}, {14, 14, 1}, {15, 15, 1}};  // column, offset, length
  for (std::size_t k = 0; k < findings.size(); ++k) {
    EXPECT_EQ(findings[k].kind, UTF8_INVALID) << k;
    EXPECT_EQ(findings[k].column, want[k][0]) << k;
    EXPECT_EQ(findings[k].offset, want[k][1]) << k;
    EXPECT_EQ(findings[k].length, want[k][2]) << k;
  }
}

TEST(Utf8, DecodingNeverGrowsAndWorksInPlace) {
  // Random lines from ASCII, Latin-1 bytes and the lead bytes and
  // continuation bytes of UTF-8, valid and broken.
  std::mt19937 rng(15);
  const std::string_view pieces[] = {"a", " ", "'", "ä", "€", "’", "😀", "\xE4", "\xC3", "\xE2\x80", "\x80", "\xF0\x9F", "\xFF"};
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const int count = static_cast<int>(rng() % 30);
    for (int k = 0; k < count; ++k) line += pieces[rng() % std::size(pieces)];
    std::vector<Utf8Finding> findings;
    const std::string apart = decode(line, &findings);
    ASSERT_LE(apart.size(), line.size()) << line;
    std::string in_place = line;
    in_place.resize(decode_utf8_line(in_place, in_place.data()));
    ASSERT_EQ(in_place, apart) << line;
    bool invalid = false;
    for (const Utf8Finding& f : findings) {
      ASSERT_LE(f.offset + f.length, line.size());
      ASSERT_GE(f.column, 1u);
      ASSERT_LE(f.column, apart.size());
      invalid = invalid || f.kind == UTF8_INVALID;
    }
    // A line that is recognised as UTF-8 decodes without an invalid part.
    if (is_utf8_line(line)) {
      ASSERT_FALSE(invalid) << line;
    }
  }
}

TEST(Utf8, ByteOrderMark) {
  EXPECT_TRUE(starts_with_bom("\xEF\xBB\xBFraum x"));
  EXPECT_TRUE(starts_with_bom("\xEF\xBB\xBF"));
  EXPECT_FALSE(starts_with_bom("\xEF\xBB"));
  EXPECT_FALSE(starts_with_bom("raum x"));
}

}  // namespace
}  // namespace quv

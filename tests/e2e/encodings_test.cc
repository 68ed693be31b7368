// One game in three encodings: tests/e2e/umlaute.adv is Latin-1 (with the
// plain forms of its typographic characters), tests/e2e/encodings/ holds it
// as UTF-8 and as UTF-8 with a byte order mark. All three give the same
// files and console, byte for byte. Read with --encoding=latin1, the UTF-8
// file gives what quv gave before it read UTF-8 (umlaute.utf8.latin1.*:
// names split at every umlaut, characters warned about). With QUV_UPDATE=1
// the latter files are rewritten (tests/e2e/update.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "support.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::update_mode;

const fs::path E2E_DIR = QUV_E2E_DIR;
const fs::path ENCODINGS_DIR = E2E_DIR / "encodings";

TEST(Encodings, OneGameInLatin1Utf8AndUtf8WithBom) {
  // The Latin-1 file is a fixture of its own, with these expected files.
  const std::string kmr = read_file(E2E_DIR / "umlaute.kmr");
  const std::string kmi = read_file(E2E_DIR / "umlaute.kmi");
  const std::string console = read_file(E2E_DIR / "umlaute.console");
  ASSERT_FALSE(kmr.empty());
  for (const char* file : {"umlaute.utf8.adv", "umlaute.bom.adv"}) {
    SCOPED_TRACE(file);
    const std::string source = read_file(ENCODINGS_DIR / file);
    ASSERT_FALSE(source.empty());
    const MemoryResult r = translate_in_memory(source, "umlaute");
    EXPECT_EQ(r.main, kmr);
    EXPECT_EQ(r.proto, kmi);
    EXPECT_EQ(r.console, console);
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Encodings, Latin1OnlyReadsUtf8AsBefore) {
  const MemoryResult r =
      translate_in_memory(read_file(ENCODINGS_DIR / "umlaute.utf8.adv"), "umlaute", false, false, SourceEncoding::LATIN1);
  if (update_mode()) {
    std::ofstream(ENCODINGS_DIR / "umlaute.utf8.latin1.kmr", std::ios::binary) << r.main;
    std::ofstream(ENCODINGS_DIR / "umlaute.utf8.latin1.kmi", std::ios::binary) << r.proto;
    std::ofstream(ENCODINGS_DIR / "umlaute.utf8.latin1.console", std::ios::binary) << r.console;
    return;
  }
  EXPECT_EQ(r.main, read_file(ENCODINGS_DIR / "umlaute.utf8.latin1.kmr"));
  EXPECT_EQ(r.proto, read_file(ENCODINGS_DIR / "umlaute.utf8.latin1.kmi"));
  EXPECT_EQ(r.console, read_file(ENCODINGS_DIR / "umlaute.utf8.latin1.console"));
}

// The program itself, in a scratch folder: the option reaches the scanner,
// and a byte order mark is seen in a file read from disk.
TEST(Encodings, TheProgramReadsWhatTheOptionSays) {
  if (update_mode()) GTEST_SKIP();
  const fs::path scratch = fs::temp_directory_path() / ("quv-encodings-" + std::to_string(::getpid()));
  struct Case {
    const char* source;
    const char* option;
    const char* expected;  // base of the expected .kmr, .kmi and .console
  } const cases[] = {
      {"umlaute.bom.adv", "", "../umlaute"},
      {"umlaute.utf8.adv", "--encoding=latin1 ", "umlaute.utf8.latin1"},
      {"umlaute.utf8.adv", "--encoding latin1 ", "umlaute.utf8.latin1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.option) + k.source);
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy_file(ENCODINGS_DIR / k.source, scratch / "umlaute.adv");
    const std::string cmd = "cd '" + scratch.string() + "' && LC_ALL=C '" + QUV_BINARY + "' " + k.option +
                            "umlaute > console.out 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path want = ENCODINGS_DIR / k.expected;
    EXPECT_EQ(read_file(scratch / "umlaute.kmr"), read_file(fs::path(want).concat(".kmr")));
    EXPECT_EQ(read_file(scratch / "proto.kmi"), read_file(fs::path(want).concat(".kmi")));
    EXPECT_EQ(read_file(scratch / "console.out"), read_file(fs::path(want).concat(".console")));
  }
  fs::remove_all(scratch);
}


// Latin-1 bytes that happen to form UTF-8 sequences: "Õ" and a no-break
// space (U+0560), "ß«" (U+07EB). Such a line stays Latin-1, alone on a line
// and inside a text over two lines, in pieces as line after line.
TEST(Encodings, Latin1ThatLooksLikeUtf8StaysLatin1) {
  std::string source =
      "raum halle\r\nname 'Halle'\r\nbesch 'Ein \xD5\xA0Raum.'\r\n"
      "obj gruss\r\nname 'Gru\xDF\xAB'\r\nbesch 'Ein Gru\xDF\xAB\r\nund \xD5\xA0noch mehr.'\r\nort halle\r\n"
      "\xD5\xA0\r\nGru\xDF\xAB\r\n";
  const MemoryResult latin1 = translate_in_memory(source, "spiel", false, false, SourceEncoding::LATIN1);
  ASSERT_NE(latin1.main.find("Gru\xDF\xAB"), std::string::npos);
  ASSERT_NE(latin1.console.find("Quelltext: \xD5"), std::string::npos);  // the line alone: a character dropped
  const MemoryResult automatic = translate_in_memory(source, "spiel");
  EXPECT_EQ(automatic.main, latin1.main);
  EXPECT_EQ(automatic.proto, latin1.proto);
  EXPECT_EQ(automatic.console, latin1.console);
  // Large enough for pieces: the same game many times over.
  std::string large;
  for (int k = 0; large.size() < (std::size_t{600} << 10); ++k) {
    large += "raum r" + std::to_string(k) + "\r\nbesch 'Gru\xDF\xAB \xD5\xA0'\r\n";
    large += "obj o" + std::to_string(k) + "\r\nname 'Gru\xDF\xAB'\r\nbesch 'x \xD5\xA0\r\ny \xDF\xAB'\r\n";
  }
  const MemoryResult whole = translate_in_memory(large, "spiel", false, false, SourceEncoding::LATIN1);
  const MemoryResult pieces = translate_in_memory(large, "spiel", false, false, SourceEncoding::AUTO, 4, 64 << 10);
  EXPECT_EQ(pieces.main, whole.main);
  EXPECT_EQ(pieces.proto, whole.proto);
}

}  // namespace
}  // namespace quv

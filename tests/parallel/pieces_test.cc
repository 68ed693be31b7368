// Translating in pieces on several threads gives the bytes of translating
// line after line: on every fixture and example game, cut as finely as the
// look ahead allows, and on sources made so that its guesses go wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support.h"
#include "util/latin1.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Pieces of 1 byte begin at every line that may begin one.
void expect_same_in_pieces(const std::string& source) {
  const MemoryResult whole = translate_in_memory(source);
  for (std::size_t piece : {1, 7, 100, 4096}) {
    for (unsigned jobs : {2u, 3u, 8u}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", jobs " + std::to_string(jobs));
      const MemoryResult r =
          translate_in_memory(source, "spiel", false, false, SourceEncoding::AUTO, jobs, piece);
      EXPECT_EQ(r.main, whole.main);
      EXPECT_EQ(r.proto, whole.proto);
      EXPECT_EQ(r.console, whole.console);
      EXPECT_EQ(r.exit_code, whole.exit_code);
    }
  }
}

TEST(InPieces, EveryFixtureAndExample) {
  int games = 0;
  for (const char* dir : {QUV_E2E_DIR, QUV_FUZZ_REGRESSIONS_DIR, QUV_EXAMPLES_DIR}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".adv") continue;
      SCOPED_TRACE(e.path().string());
      expect_same_in_pieces(test::read_file(e.path()));
      ++games;
    }
  }
  EXPECT_GE(games, 20);  // the folders were found
}

// A few declarations that every case below ends with, so that there are
// pieces after the place where a guess goes wrong.
const std::string TAIL = std::string(
    "raum halle\nname 'Die Halle'\nbesch 'Hoch.'\nn kueche\nquer kueche\n\n"
    "obj kiste (behaelter)\nname 'Kiste' f\nort halle\nzust kaputt\n\n"
    "raum kueche (hoehle)\nname 'Küche'\nbesch 'Warm.'\ns halle\n\n"
    "obj feuer\nname 'Feuer' n\nort kueche\nbesch 'Es brennt [ist/hat feuer].'\n"_l1);

// A line of more words than a line holds: a console message.
std::string many_words() {
  std::string s = "besch";
  for (int k = 0; k < 70; ++k) s += " w";
  return s + "\n";
}

struct Case {
  const char* what;
  std::string source;
};

TEST(InPieces, WhereTheLookAheadGuessesWrong) {
  const Case cases[] = {
      {"names registered in one piece, used in the next",
       "objklasse behaelter\nattr immobil\n\nraumklasse hoehle\nattr dunkel\n\n"
       "zustand kaputt 'ist kaputt'\nrichtung quer 'Quergang' 'Quergange'\nfeld karte x 8 8\n\n" + TAIL},
      {"a name registered twice",
       "zustand kaputt 'ist kaputt'\n\nraum a\nname 'A'\n\nzustand kaputt 'wieder'\n\n" + TAIL},
      {"a text over lines, one of them like a declaration's head",
       "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin,\nobjklasse nichts\nsonst nichts.'\n\n" + TAIL},
      {"a declaration after a \";\"", "raum a\nname 'A'; zustand kaputt 'ist kaputt'\n\n" + TAIL},
      {"names the look ahead cannot read",
       std::string("zustand geöffnet 'offen'\n\nobjklasse\n\nrichtung 'quer'\n\nzustand\tzu,x 'zu'\n\n"_l1) + TAIL},
      {"lines joined by \"und\" and by a backslash",
       "aktion tuwas\nwenn ( hell und\nraum ) dann\nende\n\nraum a \\\nobjklasse b\n\n" + TAIL},
      {"code whose lines begin like declarations",
       "aktion tuwas\nsei zahl 5\nraum\nende\n\n" + TAIL},
      {"switches of the reading", "#dos\nraum a\nname 'K\x81" "che'\n\n#iso\nraum b\nname 'K\xFC" "che'\n\n#dos\n" + TAIL},
      {"a byte order mark", "\xEF\xBB\xBFraum a\nname 'Küche'\n\n" + latin1_to_utf8(TAIL)},
      {"a byte order mark under #dos", "\xEF\xBB\xBF#dos\nraum a\nname 'K\x81" "che'\n\n#iso\n" + TAIL},
      {"Ctrl-Z in the middle", "raum a\nname 'A'\n\n\x1A" + TAIL},
      {"#end in the middle", "raum a\nname 'A'\n\n#end\n" + TAIL},
      {"a full text pool in a later piece", TAIL + "\nraum z\nname '" + std::string(5000, 'x') + "'\n\n" + TAIL},
      {"console messages in several pieces",
       "raum a\nname 'A' \x01\n\n" + TAIL + "\nraum b\n" + many_words() + "\n" + TAIL +
           "\nobj c\nname 'C' \x02\n"},
      {"line ends of CR alone and of CR LF", "raum a\rname 'A'\r\r" + TAIL + "\r\nraum b\r\nname 'B'\r\n\r\n" + TAIL},
      {"the source ends inside a declaration", TAIL + "\nraum z\nname 'Z'\nbesch 'offen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_in_pieces(c.source);
  }
}

}  // namespace
}  // namespace quv

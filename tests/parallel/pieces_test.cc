// Translating in pieces on several threads gives the bytes of translating
// line after line: on every fixture and example game, cut as finely as the
// look ahead allows, and on sources made so that its guesses go wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "context.h"
#include "driver/driver.h"
#include "translation/translation.h"
#include "parallel/parallel.h"
#include "support.h"
#include "util/abort.h"
#include "util/latin1.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Pieces of 1 byte begin at every line that may begin one.
void expect_same_in_pieces(const std::string& source,
                           std::initializer_list<std::size_t> pieces = {1, 7, 100, 4096},
                           SourceEncoding encoding = SourceEncoding::AUTO) {
  const MemoryResult whole = translate_in_memory(source, "spiel", false, false, encoding);
  for (std::size_t piece : pieces) {
    for (unsigned jobs : {2u, 3u, 8u}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", jobs " + std::to_string(jobs));
      const MemoryResult r =
          translate_in_memory(source, "spiel", false, false, encoding, jobs, piece);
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
       "aktion tuwas\nausf\nwenn ( hell und\nraum ) dann\nende\nendeausf\n\nraum a \\\nobjklasse b\n\n" + TAIL},
      {"code whose lines begin like declarations",
       "aktion tuwas\nausf\nsei zahl 5\nraum\nende\nendeausf\n\n" + TAIL},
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
      {"a piece that does not count ends at #end",
       "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin,\n#end\nsonst nichts.'\n\n" + TAIL},
      {"a piece that does not count ends with a full text pool",
       "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin'\nname 'a' " + std::string(5000, 'x') +
           " 'b'\n\n" + TAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_in_pieces(c.source);
  }
}

// Each reading that --encoding chooses, with a byte order mark and the
// switches, where the look ahead sees them and where it is wrong about
// them: a "#dos" in a text, and one after a ";".
TEST(InPieces, EveryReadingTheOptionsChoose) {
  const std::string sources[] = {
      "\xEF\xBB\xBFraum a\nname 'K\xC3\xBC" "che'\n\n" + TAIL + "\n#dos\nraum b\nname 'K\x81" "che'\n\n" + TAIL,
      "obj brief\nname 'Brief' m\nbesch 'Es steht\n#dos\ndarin.'\n\n" + TAIL + "\n#win\n" + TAIL,
      "raum a\nname 'A'; #dos\n\n" + TAIL + "\nraum b\nname 'K\x81" "che'\n\n#iso\n" + TAIL,
  };
  for (SourceEncoding encoding :
       {SourceEncoding::AUTO, SourceEncoding::DOS, SourceEncoding::LATIN1, SourceEncoding::UTF8}) {
    for (const std::string& source : sources) {
      SCOPED_TRACE("encoding " + std::to_string(static_cast<int>(encoding)) + ", " + source.substr(0, 12));
      expect_same_in_pieces(source, {1, 50}, encoding);
    }
  }
}

// A game far longer than the blocks the line reader reads (256 KiB), of
// the declarations above in every line end, with stretches of code whose
// lines look like declaration heads, one of them longer than a block: the
// translation goes on over many pieces at a time, and its blocks and those
// of the runs from the cuts end at other places.
TEST(InPieces, SourcesLongerThanAReadBlock) {
  const std::string parts[] = {
      TAIL,
      "aktion tuwas\nausf\nsei zahl 5\nraum\nobj x\nendeausf\n\n",
      "#dos\nraum d\nname 'K\x81" "che'\n\n#iso\n",
      "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin,\nsonst nichts.'\n\n",
      "raum b\n" + many_words() + "\n",
      "zustand z%1 'eins'\nrichtung r%1 'R' 'Rs'\nobjklasse k%1\nraumklasse h%1\nfeld f%1 x 3\n\n",
  };
  const auto code = [](int lines) {
    std::string s = "aktion lang\nausf\n";
    for (int line = 0; line < lines; ++line) s += line % 2 ? "raum\n" : "obj x\n";
    return s + "endeausf\n\n";
  };
  const char* const line_ends[] = {"\n", "\r\n", "\r"};
  std::string source;
  uint32_t random = 12345;
  for (int k = 0; source.size() < 900000; ++k) {
    random = random * 1103515245 + 12345;
    std::string part = parts[(random >> 16) % std::size(parts)];
    if (k % 97 == 50) part = code(4000);
    if (k == 400) part = code(50000);
    if (k == 30) part = "raum a\nname 'A'; zustand kaputt 'ist kaputt'\n\n";
    for (std::size_t at; (at = part.find("%1")) != std::string::npos;) part.replace(at, 2, std::to_string(k));
    const std::string end = line_ends[(random >> 8) % 3];
    for (std::size_t at = 0; (at = part.find('\n', at)) != std::string::npos; at += end.size()) part.replace(at, 1, end);
    source += part;
  }
  expect_same_in_pieces(source, {3000, 70000});
}

// The pieces are what makes a large source fast, and a check that lets
// no piece count would give the same bytes: nearly every piece of a
// source without surprises counts. Where every guess fails, little is
// begun in vain: a name registered after a ";", which the look ahead does
// not see, in every piece ends the guessing after two windows; where the
// translation never stops at a cut (each one inside a text), it goes on
// over the pieces of the first window to the end.
TEST(InPieces, PiecesCountWhereTheGuessesHoldAndStopWhereTheyFail) {
  std::string clean, hidden, texts;
  while (clean.size() < 600000) clean += TAIL + "\n";
  for (int k = 0; hidden.size() < 600000; ++k)
    hidden += "raum r" + std::to_string(k) + "\nname 'R'; zustand z" + std::to_string(k) + " 'z'\n\n" + TAIL + "\n";
  // The declarations indented: the only lines that look like a cut are
  // those inside the texts.
  while (texts.size() < 600000) texts += " obj brief\n name 'Brief' m\n besch 'Es steht\nraum darin'\n\n";
  for (std::size_t piece : {4096, 65536}) {
    for (unsigned jobs : {2u, 8u}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", jobs " + std::to_string(jobs));
      const std::size_t window = std::max<std::size_t>(8, jobs);
      for (const std::string* source : {&clean, &hidden, &texts}) {
        std::istringstream in(*source);
        std::ostringstream main, proto, console;
        Context c(in, main, proto, console);
        PieceCounts counts;
        translate_in_pieces(c, MemorySource(*source), jobs, piece, {}, &counts);
        const MemoryResult whole = translate_in_memory(*source, "spiel", false, false);
        EXPECT_TRUE(main.str() == whole.main);
        EXPECT_TRUE(proto.str() == whole.proto);
        if (source == &clean) {
          EXPECT_GE(counts.started, 600000 / piece / 2);
          EXPECT_GE(counts.accepted + 1, counts.started * 95 / 100) << counts.accepted << " of " << counts.started;
          EXPECT_FALSE(counts.gave_up);
        } else {
          EXPECT_EQ(counts.accepted, 0u);
          EXPECT_LE(counts.started, (source == &hidden ? 2 : 1) * window);
          if (source == &hidden && piece == 4096) {  // enough windows to give up in
            EXPECT_TRUE(counts.gave_up);
          }
        }
      }
    }
  }
}

// Two output files on one small disk: each write takes what still fits
// and fails once the disk is full, as a file system does.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t room) : room_(room) {}
  class File : public std::streambuf {
   public:
    explicit File(SmallDisk& disk) : disk_(disk) {}
    std::string bytes;

   protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      const std::size_t fits = std::min(static_cast<std::size_t>(n), disk_.room_);
      bytes.append(s, fits);
      disk_.room_ -= fits;
      if (fits < static_cast<std::size_t>(n)) {
        errno = ENOSPC;
        return static_cast<std::streamsize>(fits);
      }
      return n;
    }
    int overflow(int ch) override {
      if (ch == traits_type::eof()) return traits_type::not_eof(ch);
      const char c = static_cast<char>(ch);
      return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

   private:
    SmallDisk& disk_;
  };

 private:
  std::size_t room_;
};

struct DiskOutcome {
  std::size_t main = 0, proto = 0;
  int exit_code = 0;
  bool main_failed = false, proto_failed = false;
};

// Translates "source" line after line (jobs 0) or in pieces onto a disk
// of "room" bytes, and ends as the program does: the buffers flushed
// whatever fails, the exit code that of the Abort.
DiskOutcome translate_onto(const std::string& source, std::size_t room, unsigned jobs) {
  SmallDisk disk(room);
  SmallDisk::File main_file(disk), proto_file(disk);
  std::istringstream in(source);
  std::ostream main(&main_file), proto(&proto_file);
  std::ostringstream console;
  Context c(in, main, proto, console);
  DiskOutcome o;
  try {
    if (jobs == 0) translate(c);
    else translate_in_pieces(c, MemorySource(source), jobs, 32768);
  } catch (const Abort& a) {
    o.exit_code = a.exit_code;
  }
  o.main_failed = !main;
  o.proto_failed = !proto;
  try { c.main_out.flush(); } catch (const Abort&) {}
  try { c.proto_out.flush(); } catch (const Abort&) {}
  o.main = main_file.bytes.size();
  o.proto = proto_file.bytes.size();
  return o;
}

// A full disk ends the run in pieces as it ends the translation line after
// line: with the error number, unless a text pool overflow comes first
// (exit code 1), which may differ only where the disk fills within the
// last 64 KiB (and a line) before the overflow; the file that failed ends
// within 64 KiB and a line of where it ends line after line, the other
// within a piece's translation.
TEST(InPieces, AFullDiskEndsTheRunAsLineAfterLine) {
  std::string game;
  for (int k = 0; game.size() < 300000; ++k) game += TAIL + "\nzustand z" + std::to_string(k) + " 'z'\nflagge f" + std::to_string(k) + "\n\n";
  const std::string overflow = game + "raum z\nname '" + std::string(5000, 'x') + "'\n";
  const std::string& plain = game;
  constexpr std::size_t BLOCK = 65536 + 4096;  // a flush block and a line
  for (const std::string* source : {&plain, &overflow}) {
    const DiskOutcome full = translate_onto(*source, SIZE_MAX, 0);
    const std::size_t total = full.main + full.proto;
    for (std::size_t room = 1000; room < total + 100000; room += 23456) {
      SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(total));
      const DiskOutcome whole = translate_onto(*source, room, 0);
      for (unsigned jobs : {2u, 5u}) {
        SCOPED_TRACE(jobs);
        const DiskOutcome r = translate_onto(*source, room, jobs);
        if (room + BLOCK < total || room >= total) {
          EXPECT_EQ(r.exit_code, whole.exit_code);
        }
        if (whole.main_failed && r.main_failed) {
          EXPECT_LE(std::max(r.main, whole.main) - std::min(r.main, whole.main), BLOCK);
        }
        if (whole.proto_failed && r.proto_failed) {
          EXPECT_LE(std::max(r.proto, whole.proto) - std::min(r.proto, whole.proto), BLOCK);
        }
        EXPECT_EQ(r.main + r.proto, std::min(room, total));
      }
    }
  }
}

// A source that cannot be read from "bad" on, as a disk with a bad block:
// a read that starts before it ends short there, one that starts there or
// after it fails.
class FailingSource : public SourceFile {
 public:
  FailingSource(std::string_view bytes, uint64_t bad) : bytes_(bytes), bad_(bad) { name = "spiel.adv"; }
  uint64_t size() const override { return bytes_.size(); }
  long read_at(uint64_t offset, char* buf, std::size_t n) const override {
    if (offset >= bad_ && offset < bytes_.size()) {
      errno = EIO;
      return -1;
    }
    const uint64_t end = offset < bad_ ? std::min<uint64_t>(bad_, bytes_.size()) : bytes_.size();
    return MemorySource(bytes_.substr(0, static_cast<std::size_t>(end))).read_at(offset, buf, n);
  }

 private:
  std::string_view bytes_;
  uint64_t bad_;
};

// The same source as a stream, read line after line.
class FailingBuf : public std::streambuf {
 public:
  explicit FailingBuf(const SourceFile& file) : file_(file) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    while (got < n) {
      const long r = file_.read_at(at_, s + got, static_cast<std::size_t>(n - got));
      if (r < 0) throw errno;  // the stream turns it into its bad state
      if (r == 0) break;
      at_ += static_cast<uint64_t>(r);
      got += r;
    }
    return got;
  }

 private:
  const SourceFile& file_;
  uint64_t at_ = 0;
};

struct Outcome {
  std::string main, proto, console, report;
  int exit_code = 0;
};

// Translates "source" line after line (jobs 0) or in pieces, and ends as
// the program does: the buffers flushed, the report of an Abort written.
Outcome translate_failing(const SourceFile& source, unsigned jobs, std::size_t piece_size) {
  FailingBuf buf(source);
  std::istream in(&buf);
  std::ostringstream main, proto, console;
  Context c(in, main, proto, console);
  Outcome o;
  try {
    if (jobs == 0) translate(c);
    else translate_in_pieces(c, source, jobs, piece_size);
  } catch (const Abort& a) {
    o.exit_code = a.exit_code;
    o.report = a.report;
  }
  c.main_out.flush();
  c.proto_out.flush();
  c.console.flush();
  o.main = main.str();
  o.proto = proto.str();
  o.console = console.str();
  return o;
}

// A source that cannot be read to its end ends the run where the
// translation line after line ends it: what was read before the failing
// block is translated, the report names the source, and the exit code is
// the error number. Pieces do not fail for a block that the translation
// line after line never reads: the one after "#end" or a Ctrl-Z.
TEST(InPieces, AReadErrorEndsTheRunWhereTheTranslationLineAfterLineEndsIt) {
  std::string small;
  for (int k = 0; k < 20; ++k) small += TAIL + "\n";
  std::string large;
  for (int k = 0; large.size() < 800000; ++k) large += TAIL + "\n";
  const std::size_t at_a_cut = large.find("\nraum", 300000) + 1;
  // Ended in the first block, with a bad one behind it.
  const std::string ended = large.substr(0, large.find("\nraum", 200000) + 1) + "#end\n" + large;
  const std::string stopped = large.substr(0, large.find("\nraum", 200000) + 1) + "\x1A" + large;
  const struct {
    const char* what;
    const std::string& source;
    uint64_t bad;
  } cases[] = {
      {"small, at once", small, 0},
      {"small, in its middle", small, small.size() / 2},
      {"small, at its last byte", small, small.size() - 1},
      {"small, at its end", small, small.size()},
      {"large, in its second block", large, 300000},
      {"large, at a cut", large, at_a_cut},
      {"large, where a block begins", large, 1 << 19},
      {"large, at its last byte", large, large.size() - 1},
      {"after #end", ended, 300000},
      {"after Ctrl-Z", stopped, 300000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const FailingSource source(k.source, k.bad);
    const Outcome whole = translate_failing(source, 0, 0);
    for (std::size_t piece : {100, 5000, 100000}) {
      for (unsigned jobs : {2u, 5u}) {
        SCOPED_TRACE("piece " + std::to_string(piece) + ", jobs " + std::to_string(jobs));
        const Outcome r = translate_failing(source, jobs, piece);
        // Large files: their sizes say more than their bytes.
        EXPECT_TRUE(r.main == whole.main) << r.main.size() << " bytes against " << whole.main.size();
        EXPECT_TRUE(r.proto == whole.proto) << r.proto.size() << " bytes against " << whole.proto.size();
        EXPECT_EQ(r.console, whole.console);
        EXPECT_EQ(r.exit_code, whole.exit_code);
        EXPECT_EQ(r.report, whole.exit_code != 0 ? io_error(EIO, "spiel.adv").report : "");
      }
    }
  }
}

}  // namespace
}  // namespace quv

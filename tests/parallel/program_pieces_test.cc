// The program translating a large source in pieces, on disk, where the
// system sets limits: memory, descriptors, a source that is a FIFO. In
// each case the translation in pieces ends as the translation line after
// line does, with the same files, console and exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_folder.h"
#include "support.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string main, proto, console;
};

// The program run in a scratch folder of its own.
class PiecesOnDisk : public test::ScratchFolder {
 protected:
  PiecesOnDisk() : ScratchFolder("quv-pieces-") {}
  // Runs "before; WRAPPER quv ARGS" in a shell in the folder (the limits
  // of "before" hold for quv alone) and collects what it wrote; the output
  // files of an earlier run are removed first.
  Outcome run(const std::string& before, const std::string& args, const std::string& wrapper = "") {
    fs::remove(dir_ / "spiel.kmr");
    fs::remove(dir_ / "proto.kmi");
    const std::string cmd = "cd '" + dir_.string() + "' && (" + before + "; LC_ALL=C exec " + wrapper + " '" + QUV_BINARY +
                            "' " + args + ") > ..console 2>&1";
    const int status = std::system(cmd.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.main = get("spiel.kmr");
    r.proto = get("proto.kmi");
    r.console = get("..console");
    return r;
  }
  void expect_same(const Outcome& r, const Outcome& whole) {
    EXPECT_EQ(r.exit_code, whole.exit_code);
    // Large files: their sizes say more than their bytes.
    EXPECT_TRUE(r.main == whole.main) << r.main.size() << " bytes against " << whole.main.size();
    EXPECT_TRUE(r.proto == whole.proto) << r.proto.size() << " bytes against " << whole.proto.size();
    EXPECT_EQ(r.console, whole.console);
  }

};

// "part" again and again, to at least "size" bytes, after "head".
std::string repeated(const std::string& head, const std::string& part, std::size_t size) {
  std::string s = head;
  while (s.size() < size) s += part;
  return s;
}

const std::string ROOMS = "raum halle\nname 'Die Halle'\nbesch 'Hoch.'\nn kueche\n\nobj kiste\nname 'Kiste' f\nort halle\n\n";

// Sources whose translation in pieces held far more memory than the
// translation line after line, each translated under a limit on the
// address space that the translation line after line fits in: pieces
// begun inside code that never ends translated to the end of the source
// on every thread; a source with no cut, or with none the translation
// stops at, held its whole translation; a routine nested to the cap
// writes a hundred times as many bytes as it reads.
TEST_F(PiecesOnDisk, MemoryStaysWithinThatOfTheTranslationLineAfterLine) {
  std::string cr_only = repeated("", ROOMS, 8'000'000);
  for (char& ch : cr_only) {
    if (ch == '\n') ch = '\r';
  }
  std::string nested = "aktion x\nausf\n";
  for (int k = 0; k < 70; ++k) nested += "wenn ( hell ) dann\n";
  nested = repeated(nested, "sei z 5\n", 400'000);
  for (int k = 0; k < 70; ++k) nested += "ende\n";
  nested += "endeausf\n\n" + ROOMS;
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"\"ausf\" never closed", repeated("aktion x\nausf\n", "sei zahl 5\nraum\nobj x\ntext 'Hallo'\n", 8'000'000)},
      {"line ends of CR alone", cr_only},
      {"a text over every cut", repeated("", "obj brief\nname 'Brief' m\nbesch 'Es steht\nraum darin'\n\n", 8'000'000)},
      {"output a hundred times as wide", nested},
  };
  // Line after line, each of these fits in 28 MiB or less.
  const std::string limit = "ulimit -v 49152";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    put("spiel.adv", k.source);
    const Outcome whole = run(limit, "-j 1 spiel");
    // A program built with a sanitizer needs more than the limit.
    if (whole.exit_code != 0) GTEST_SKIP() << "the limit leaves this build too little: " << whole.console;
    for (const char* jobs : {"-j 2", "-j 16"}) {
      SCOPED_TRACE(jobs);
      expect_same(run(limit, std::string(jobs) + " spiel"), whole);
    }
    // And under the least limit, in steps of 2 MiB, that the translation
    // line after line fits in, and 2 MiB more (where it only just fits,
    // it fails in some runs and not in others): there the pieces have
    // hardly any room beyond what it needs, and fewer threads, or none,
    // or a translation line after line from where memory ran out, must do.
    for (int mib = 8; mib < 48; mib += 2) {
      if (run("ulimit -v " + std::to_string(mib << 10), "-j 1 spiel").exit_code != 0) continue;
      SCOPED_TRACE(std::to_string(mib + 2) + " MiB");
      const std::string least = "ulimit -v " + std::to_string((mib + 2) << 10);
      for (const char* jobs : {"-j 2", "-j 16"}) {
        SCOPED_TRACE(jobs);
        expect_same(run(least, std::string(jobs) + " spiel"), whole);
      }
      break;
    }
  }
}

// Memory that runs out ends the run as a full text pool does, line after
// line and in pieces alike: the report, exit code 1, and what was
// translated up to there; the program is never torn down by the C++
// runtime (which ended such a run with exit code 134 and no report).
TEST_F(PiecesOnDisk, MemoryThatRunsOutEndsTheRunWithTheReport) {
  put("spiel.adv", repeated("aktion x\nausf\n", "sei zahl 5\nraum\nobj x\ntext 'Hallo'\n", 8'000'000));
  for (const char* jobs : {"-j 1", "-j 2", ""}) {
    SCOPED_TRACE(jobs);
    const Outcome r = run("ulimit -v 20480", std::string(jobs) + " spiel");
    // A program built with a sanitizer does not start under the limit.
    if (r.console.find("Version vom") == std::string::npos) GTEST_SKIP() << r.console;
    EXPECT_EQ(r.exit_code, 1) << r.console;
    EXPECT_TRUE(r.console.ends_with("Fehler: Speicher\x81" "berlauf\r\n")) << r.console;  // code page 437
    EXPECT_TRUE(r.main.starts_with("\r\nKonstante Story")) << r.main.substr(0, 40);
  }
}

// The source is opened once: a FIFO is read as a stream, line after line,
// and a second open for the pieces, which could wait for ever for a
// writer, is never tried.
TEST_F(PiecesOnDisk, AFifoAsTheSource) {
  const std::string game = repeated("", ROOMS, 4000);
  put("game", game);
  put("spiel.adv", game);
  const Outcome whole = run("true", "-j 1 spiel");
  fs::remove(dir_ / "spiel.adv");
  ASSERT_EQ(::mkfifo((dir_ / "spiel.adv").c_str(), 0600), 0);
  // The writer ends at once, before quv could open the FIFO again.
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    expect_same(run("(cat game > spiel.adv &)", "-j 4 spiel", "timeout 20"), whole);
  }
}

// With three descriptors beyond the standard ones, the source and the two
// output files, a run in pieces works as one line after line does.
TEST_F(PiecesOnDisk, ThreeDescriptorsAreEnough) {
  for (std::size_t size : {std::size_t{4000}, std::size_t{600'000}}) {
    SCOPED_TRACE(size);
    put("spiel.adv", repeated("", ROOMS, size));
    // Descriptors the test inherited (from ctest, say) would take the
    // numbers below the limit.
    const std::string three = "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ulimit -n 6";
    const Outcome whole = run(three, "-j 1 spiel");
    // A program built with a sanitizer needs descriptors of its own.
    if (whole.exit_code != 0) GTEST_SKIP() << "three descriptors are too few for this build: " << whole.console;
    expect_same(run(three, "-j 4 spiel"), whole);
    expect_same(run(three, "spiel"), whole);
  }
}

}  // namespace
}  // namespace quv

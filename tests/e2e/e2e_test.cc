// End-to-end fixtures: each NAME.adv is translated in memory as the program
// translates "quv NAME", and compared byte for byte with the expected files
// beside it: NAME.kmr, NAME.kmi, NAME.console (code page 437) and NAME.exit
// (the exit code). Three folders hold them: tests/e2e (features and odd
// inputs), tests/fuzz/regressions (inputs the fuzzer found) and examples/,
// whose games share one proto.kmi and have no console or exit file (they
// end with 0). Each fixture is a test of its own, so one can be run alone:
//   quv_tests --gtest_filter='*/EndToEnd.*/tables'
// With QUV_UPDATE=1 in the environment the expected files are rewritten
// instead (tests/e2e/update.sh; review the change with git diff).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::update_mode;

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// The expected content of p; a missing file fails the test.
std::string expected(const fs::path& p) {
  if (!fs::exists(p)) ADD_FAILURE() << "missing " << p << " (tests/e2e/update.sh writes it)";
  return read_file(p);
}

struct Fixture {
  std::string name;                  // the base name: NAME.adv
  fs::path source, kmr, kmi;
  fs::path console, exit;            // empty: not recorded, the run ends with 0
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.source; }

std::vector<Fixture> fixtures_in(const fs::path& dir, bool shared_proto) {
  std::vector<Fixture> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::path& p = e.path();
    if (p.extension() != ".adv") continue;
    Fixture f;
    f.name = p.stem().string();
    f.source = p;
    f.kmr = fs::path(p).replace_extension(".kmr");
    f.kmi = shared_proto ? dir / "proto.kmi" : fs::path(p).replace_extension(".kmi");
    if (!shared_proto) {
      f.console = fs::path(p).replace_extension(".console");
      f.exit = fs::path(p).replace_extension(".exit");
    }
    out.push_back(f);
  }
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return out;
}

std::string exit_text(int code) { return std::to_string(code) + "\n"; }

class EndToEnd : public testing::TestWithParam<Fixture> {};

TEST_P(EndToEnd, TranslatesExactly) {
  const Fixture& f = GetParam();
  const MemoryResult r = translate_in_memory(read_file(f.source), f.name);
  if (update_mode()) {
    write_file(f.kmr, r.main);
    write_file(f.kmi, r.proto);
    if (!f.console.empty()) write_file(f.console, r.console);
    if (!f.exit.empty()) write_file(f.exit, exit_text(r.exit_code));
    return;
  }
  EXPECT_EQ(r.main, expected(f.kmr));
  EXPECT_EQ(r.proto, expected(f.kmi));
  if (!f.console.empty()) {
    EXPECT_EQ(r.console, expected(f.console));
  }
  EXPECT_EQ(exit_text(r.exit_code), f.exit.empty() ? exit_text(0) : expected(f.exit));
}

// The real program on disk, in a scratch folder: the same files, console
// and exit code as the in-memory translation is expected to give.
TEST_P(EndToEnd, TheProgramWritesTheSameFiles) {
  if (update_mode()) GTEST_SKIP();
  const Fixture& f = GetParam();
  const fs::path scratch = fs::temp_directory_path() / ("quv-e2e-" + std::to_string(::getpid()) + "-" + f.name);
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  fs::copy_file(f.source, scratch / (f.name + ".adv"));
  const std::string cmd = "cd '" + scratch.string() + "' && LC_ALL=C '" + QUV_BINARY + "' '" + f.name +
                          "' > console.out 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(exit_text(WEXITSTATUS(status)), f.exit.empty() ? exit_text(0) : expected(f.exit));
  EXPECT_EQ(read_file(scratch / (f.name + ".kmr")), expected(f.kmr));
  EXPECT_EQ(read_file(scratch / "proto.kmi"), expected(f.kmi));
  if (!f.console.empty()) {
    EXPECT_EQ(read_file(scratch / "console.out"), expected(f.console));
  }
  fs::remove_all(scratch);
}

std::string fixture_name(const testing::TestParamInfo<Fixture>& info) {
  std::string s = info.param.name;
  for (char& ch : s) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(Fixture, EndToEnd, testing::ValuesIn(fixtures_in(QUV_E2E_DIR, false)), fixture_name);
INSTANTIATE_TEST_SUITE_P(Example, EndToEnd, testing::ValuesIn(fixtures_in(QUV_EXAMPLES_DIR, true)),
                         fixture_name);
INSTANTIATE_TEST_SUITE_P(FuzzRegression, EndToEnd,
                         testing::ValuesIn(fixtures_in(QUV_FUZZ_REGRESSIONS_DIR, false)), fixture_name);

TEST(EndToEndFolders, HoldFixtures) {
  EXPECT_FALSE(fixtures_in(QUV_E2E_DIR, false).empty());
  EXPECT_FALSE(fixtures_in(QUV_EXAMPLES_DIR, true).empty());
  EXPECT_FALSE(fixtures_in(QUV_FUZZ_REGRESSIONS_DIR, false).empty());
}

}  // namespace
}  // namespace quv

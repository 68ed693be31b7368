// End-to-end fixtures: each tests/e2e/NAME.adv is translated in memory and
// compared byte for byte with NAME.kmr, NAME.kmi and NAME.console; the
// example games under examples/ likewise with NAME.kmr and proto.kmi. With
// QUV_UPDATE=1 in the environment the expected files are rewritten instead
// (review the change with git diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <unistd.h>

#include "driver/driver.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

bool update_mode() {
  const char* u = std::getenv("QUV_UPDATE");
  return u != nullptr && std::string(u) == "1";
}

struct Fixture {
  fs::path source, kmr, kmi, console;  // console empty: not compared
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  for (const char* dir : {QUV_E2E_DIR, QUV_EXAMPLES_DIR}) {
    const bool examples = std::string(dir) == QUV_EXAMPLES_DIR;
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".adv") continue;
      Fixture f;
      f.source = e.path();
      f.kmr = fs::path(e.path()).replace_extension(".kmr");
      f.kmi = examples ? e.path().parent_path() / "proto.kmi" : fs::path(e.path()).replace_extension(".kmi");
      if (!examples) f.console = fs::path(e.path()).replace_extension(".console");
      out.push_back(f);
    }
  }
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.source < b.source; });
  return out;
}

// The console text as the program writes it for a source named "spiel",
// with the fixture's own name instead.
std::string console_for(const std::string& console, const std::string& base) {
  std::string from = "spiel.adv nach spiel.kmr";
  std::string to = base + ".adv nach " + base + ".kmr";
  std::string s = console;
  std::size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(EndToEnd, FixturesTranslateExactly) {
  const auto all = fixtures();
  ASSERT_FALSE(all.empty());
  for (const Fixture& f : all) {
    SCOPED_TRACE(f.source.string());
    MemoryResult r = translate_in_memory(read_file(f.source));
    const std::string console = console_for(r.console, f.source.stem().string());
    if (update_mode()) {
      write_file(f.kmr, r.main);
      write_file(f.kmi, r.proto);
      if (!f.console.empty()) write_file(f.console, console);
      continue;
    }
    EXPECT_EQ(r.main, read_file(f.kmr));
    EXPECT_EQ(r.proto, read_file(f.kmi));
    if (!f.console.empty()) {
      EXPECT_EQ(console, read_file(f.console));
    }
  }
}

// The real program on disk, in a scratch folder, for every fixture: the
// same bytes as the in-memory translation, and exit code 0.
TEST(EndToEnd, TheProgramWritesTheSameFiles) {
  if (update_mode()) GTEST_SKIP();
  const fs::path scratch = fs::temp_directory_path() / ("quv-e2e-" + std::to_string(::getpid()));
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.source.string());
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string base = f.source.stem().string();
    fs::copy_file(f.source, scratch / (base + ".adv"));
    const std::string cmd = "cd '" + scratch.string() + "' && LC_ALL=C '" + QUV_BINARY + "' '" + base +
                            "' > console.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(scratch / (base + ".kmr")), read_file(f.kmr));
    EXPECT_EQ(read_file(scratch / "proto.kmi"), read_file(f.kmi));
    if (!f.console.empty()) {
      EXPECT_EQ(read_file(scratch / "console.out"), read_file(f.console));
    }
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace quv

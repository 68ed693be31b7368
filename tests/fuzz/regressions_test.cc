// Inputs that the fuzzer found to crash or hang the translator, kept in
// tests/fuzz/regressions: each must now come to an orderly end, with
// "Fertig." or with the report of a full text pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryInputEndsInAnOrderlyWay) {
  const fs::path dir = fs::path(QUV_E2E_DIR).parent_path() / "fuzz" / "regressions";
  int inputs = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    const quv::MemoryResult r = quv::translate_in_memory(source.str());
    const bool finished = r.console.find("Fertig.") != std::string::npos;
    const bool overflow = r.console.find("Fehler: Speicher") != std::string::npos;
    EXPECT_TRUE(finished || overflow) << r.console;
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no inputs in " << dir;
}

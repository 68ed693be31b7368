// Warning fixtures: each tests/e2e/warnings/NAME.adv, translated in memory
// with the warnings on, gives exactly the lines of NAME.warnings. With
// QUV_UPDATE=1 in the environment the expected files are rewritten instead
// (review the change with git diff).
#include <gtest/gtest.h>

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

TEST(WarningFixtures, EachFaultIsReportedWhereItIs) {
  const fs::path dir = fs::path(QUV_E2E_DIR) / "warnings";
  bool any = false;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".adv") continue;
    SCOPED_TRACE(e.path().string());
    any = true;
    const MemoryResult r = translate_in_memory(read_file(e.path()), e.path().stem().string(), false, true);
    const fs::path expected = fs::path(e.path()).replace_extension(".warnings");
    if (test::update_mode()) {
      std::ofstream(expected, std::ios::binary | std::ios::trunc) << r.warnings;
      continue;
    }
    EXPECT_EQ(r.warnings, read_file(expected));
  }
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace quv

// Warning fixtures: each tests/e2e/warnings/NAME.adv, translated in memory
// with the warnings on, gives exactly the findings of its expected files,
// one for each form: NAME.warnings (plain, the GNU lines), NAME.text (the
// default, with the excerpts), NAME.json and NAME.sarif. With QUV_UPDATE=1
// in the environment the expected files are rewritten instead (review the
// change with git diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "support.h"
#include "warnings/render.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::read_file;

TEST(WarningFixtures, EachFaultIsReportedWhereItIs) {
  const fs::path dir = fs::path(QUV_E2E_DIR) / "warnings";
  const struct {
    FindingsFormat format;
    std::string_view extension;
  } forms[] = {
      {FindingsFormat::PLAIN, ".warnings"},
      {FindingsFormat::TEXT, ".text"},
      {FindingsFormat::JSON, ".json"},
      {FindingsFormat::SARIF, ".sarif"},
  };
  bool any = false;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".adv") continue;
    any = true;
    const std::string source = read_file(e.path()), name = e.path().stem().string();
    for (const auto& form : forms) {
      SCOPED_TRACE(e.path().string() + " " + std::string(form.extension));
      RenderOptions o;
      o.format = form.format;
      o.file_name = name + ".adv";
      o.base_uri = "file:///spiele/";
      const MemoryResult r = translate_in_memory(source, name, false, true, SourceEncoding::AUTO, 1,
                                                 std::size_t{128} << 10, &o);
      const fs::path expected = fs::path(e.path()).replace_extension(form.extension);
      if (test::update_mode()) {
        std::ofstream(expected, std::ios::binary | std::ios::trunc) << r.warnings;
        continue;
      }
      EXPECT_EQ(r.warnings, read_file(expected));
      // The plain form is the GNU lines and the summary, as without a form.
      if (form.format == FindingsFormat::PLAIN) {
        EXPECT_EQ(r.warnings, translate_in_memory(source, name, false, true).warnings);
      }
    }
  }
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace quv

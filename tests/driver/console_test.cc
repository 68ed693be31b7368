// The console's character set from the locale's name.
#include <gtest/gtest.h>

#include "driver/console.h"

namespace quv {
namespace {

TEST(Console, LocaleNameNamesUtf8) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "de_DE.Utf-8", true},
      {nullptr, nullptr, "de_DE", false},
      {nullptr, nullptr, "de_DE.ISO-8859-15", false},
      {nullptr, nullptr, "de_DE@utf8", false},  // a modifier, no code set
      {nullptr, nullptr, "de_DE.UTF-16", false},
      {nullptr, nullptr, nullptr, false},
      // The first variable that is set and not empty decides.
      {"C", nullptr, "de_DE.UTF-8", false},
      {"", nullptr, "de_DE.UTF-8", true},
      {nullptr, "POSIX", "de_DE.UTF-8", false},
      {nullptr, "", "de_DE.UTF-8", true},
      {"de_DE.UTF-8", "C", "C", true},
      {nullptr, "de_DE.UTF-8", "C", true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(locale_name_is_utf8(k.lc_all, k.lc_ctype, k.lang), k.utf8)
        << (k.lc_all ? k.lc_all : "-") << " " << (k.lc_ctype ? k.lc_ctype : "-") << " "
        << (k.lang ? k.lang : "-");
  }
}

}  // namespace
}  // namespace quv

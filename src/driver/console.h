#pragma once

#include <string>
#include <string_view>

#include "output/outfile.h"

namespace quv {

// Writes one console line given in UTF-8: in UTF-8 when "utf8", else in
// code page 437.
void console_line(OutFile& console, bool utf8, std::string_view utf8_text);
// The same text as console bytes, without a line end of its own.
std::string console_text(bool utf8, std::string_view utf8_text);

// Whether the name of the locale for character types names the UTF-8 code
// set ("de_DE.UTF-8", "C.utf8", "de_DE.UTF-8@euro"). That name is the C
// library's: LC_ALL, else LC_CTYPE, else LANG, the first that is set and
// not empty; null stands for an unset variable. The locale itself need not
// be installed.
bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace quv

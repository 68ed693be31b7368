#pragma once

#include <string_view>

#include "output/outfile.h"

namespace quv {

// Writes one console line given in UTF-8: in UTF-8 when "utf8", else in
// code page 437.
void console_line(OutFile& console, bool utf8, std::string_view utf8_text);

}  // namespace quv

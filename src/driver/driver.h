// The program: a whole run on the file system, and the same in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"

namespace quv {

struct Context;
struct RenderOptions;

// A whole translation in memory, as the program does it for a source named
// base_name + ".adv": console text (banner, progress line, messages,
// "Fertig."), both files and the exit code.
struct MemoryResult {
  std::string main;
  std::string proto;
  std::string console;
  int exit_code = 0;
  std::string warnings;  // with "warnings": the findings and the summary, UTF-8 lines
  std::size_t warning_count = 0;
};
// "warnings" is --warnings; "encoding" the reading that --encoding chooses.
// "jobs" above 1 translates in pieces of about "piece_size" bytes, on that
// many threads (not with "warnings"). With "warnings", the findings are the
// GNU lines and the summary, or the form that "findings" asks for (with
// the excerpts of the source).
MemoryResult translate_in_memory(std::string_view source, std::string_view base_name = "spiel",
                                 bool console_utf8 = false, bool warnings = false,
                                 SourceEncoding encoding = SourceEncoding::AUTO, unsigned jobs = 1,
                                 std::size_t piece_size = std::size_t{128} << 10,
                                 const RenderOptions* findings = nullptr);

// The program: arguments without the program name. Returns the exit code.
int run_program(const std::vector<std::string>& args);

}  // namespace quv

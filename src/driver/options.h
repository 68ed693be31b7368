// The command line: options before the game's name, GNU style.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"

namespace quv {

// What the command line asks for. Each option of the table in options.cc
// sets its own field here; a new option is one table row and one field.
struct Options {
  bool help = false;       // -h, --help
  bool version = false;    // -V, --version
  std::string output_dir;  // -o, --output-dir: the folder of both output files
  bool warnings = false;     // -W, --warnings[=FILE]: report what the translation loses
  std::string warnings_file; // FILE of --warnings=FILE; empty: standard error
  bool strict = false;       // --strict: as --warnings, exit code 3 if there were warnings
  bool check = false;        // --check: as --strict, in memory, writing no output file
  SourceEncoding encoding = SourceEncoding::AUTO;  // --encoding: how the source is read
  unsigned jobs = 0;  // -j, --jobs: threads for a large source; 0: one per processor but one (two on two), up to 16
  std::optional<std::string> name;  // the game's name as typed, if one was given
};

// Reads the arguments (without the program name) into "out". Options come
// before the name and "--" ends them. An option that takes a value has it
// as "--long=VALUE" or "--long VALUE", "-xVALUE" or "-x VALUE"; one whose
// value is optional only in the attached forms ("--long=VALUE", "-xVALUE").
// Short flags may be bundled ("-hV"); a lone "-" is a name. Returns false
// for an unknown option, a missing or refused value, or a second name; the
// caller then writes the usage lines. A missing name is the caller's to
// judge, since --help and --version need none.
bool parse_options(const std::vector<std::string>& args, Options& out);

// The lines of --help that list the options, one per option, in UTF-8.
std::vector<std::string> option_help_lines();

}  // namespace quv

// The command line: options before the game's name, GNU style.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"

namespace quv {

enum class FindingsFormat : uint8_t;  // warnings/render.h
enum WarningKind : uint8_t;           // warnings/warnings.h

// When the findings on standard error are coloured (--color).
enum class ColorMode : uint8_t {
  AUTO,    // on a terminal, unless NO_COLOR is set or TERM is "dumb"
  ALWAYS,  // on standard error, whatever it is
  NEVER,
};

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
  bool map = false;          // --map: NAME.kmr.map and proto.kmi.map beside the output files
  std::string report_file;   // --report=FILE: the review page; empty: none
  FindingsFormat warnings_format{};  // --warnings-format: text (the default), plain, json, sarif
  std::vector<WarningKind> no_warn;  // --no-warn: kinds neither listed nor counted as warnings
  ColorMode color = ColorMode::AUTO; // --color: colour the findings on standard error
  SourceEncoding encoding = SourceEncoding::AUTO;  // --encoding: how the source is read
  unsigned jobs = 0;  // -j, --jobs: threads for a large source; 0: one per processor but one (two on two), up to 16
  bool each = false;  // --each: every name is a game or a folder of games, each a run of its own
  std::optional<std::string> name;  // the game's name as typed, if one was given
  std::vector<std::string> more_names;  // with --each, the names after the first
  // What an option accepts, set by its row for the message that refuses a
  // value ("1 bis 64"); empty: no more than that it was refused.
  std::string accepted;
};

// Reads the arguments (without the program name) into "out". Options come
// before the name and "--" ends them. An option that takes a value has it
// as "--long=VALUE" or "--long VALUE", "-xVALUE" or "-x VALUE"; one whose
// value is optional only in the attached forms ("--long=VALUE", "-xVALUE").
// Short flags may be bundled ("-hV"); a lone "-" is a name. A long name
// may be shortened as long as it names one option alone ("--enc"). Returns
// false for an unknown option, a missing or refused value, an option after
// the name, or a second name without --each, with what was wrong in
// "*error" (German, UTF-8); the caller then writes the usage lines. A
// missing name is the caller's to judge, since --help and --version need
// none.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string* error = nullptr);

// The lines of --help that list the options, one per option, in UTF-8.
std::vector<std::string> option_help_lines();

}  // namespace quv

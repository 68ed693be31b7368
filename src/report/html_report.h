// The review page: one self-contained HTML5 file (UTF-8, no script, style
// or font from elsewhere, no date in it) that shows the game's source line
// by line, each line beside the lines of the main output file and the
// prototype file that it began, with the findings at their lines.
//
// Layout: a head with the game, the summary of the findings and a link to
// the first finding of each kind; a row without a source line for the
// lines that came from none (the head of the main output file) and the
// findings without a place; then one table row per source line. Each
// finding has links to the one before and after it, and the keys n/j and
// p/k jump to the next and previous one. Output lines of "//" statements
// and names written as nicht_unterstützt_... are highlighted; a source
// line that wrote no line of its own says so. The same translation gives
// the same page, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/provenance.h"
#include "warnings/warnings.h"

namespace quv {

struct ReportNames {
  std::string_view source;  // the source file as the findings name it
  std::string_view main;    // the two output files, as shown
  std::string_view proto;
};

// "p" must have kept the texts (trace_provenance with keep_text); "w"
// holds the findings, reported or not; the translation read the first
// "lines_read" lines of the source (the rest, after a line "#end", is
// shown as not read).
std::string html_report(const Provenance& p, const Warnings& w, const ReportNames& names, uint32_t lines_read);

}  // namespace quv

// Source maps (revision 3) of the output files: for each line of an output
// file that came from the source, one segment at its column 0 pointing at
// the source line and column that began it. Editors, browsers and the
// "source-map" library read them, so a line of the translation leads back
// to its line of the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanner/scanner.h"

namespace quv {

// The map of a file whose lines came from "lines" (line 0: from no source
// line). "file" names the output file and "source" the source, both as the
// map's reader should find them from the map's folder; they are bytes of a
// file name, read as UTF-8 where they form UTF-8 and as Latin-1 elsewhere.
// One line of JSON with a line feed.
std::string source_map(const std::vector<SourcePos>& lines, std::string_view file, std::string_view source);

// Base 64 VLQ, the number form of the map's "mappings", appended to "out".
void append_vlq(std::string& out, long long value);

// The text as a JSON string, quotes included.
std::string json_string(std::string_view bytes);

}  // namespace quv

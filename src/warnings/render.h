// The findings in the forms that people, editors and tools read. The
// translation only collects them (warnings.h); once it has ended, the
// driver hands them here with the source to read once more, and writes
// what comes back.
//
// - text: each finding's GNU line ending in its kind, then the source line
//   it concerns with "^~~~" under the token, the fix where the hint is a
//   replacement, and a second place as a "Hinweis" line with its own
//   excerpt; then the summary.
// - plain: the GNU lines and the summary alone.
// - json: one document with the findings and the summary.
// - sarif: a SARIF 2.1.0 log.
//
// The source is read again line after line, and only the lines that some
// finding names are decoded, each only around the places named: memory
// stays bounded by the findings listed, whatever the length of the lines.
// Without reporting, nothing here runs.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "warnings/warnings.h"

namespace quv {

enum class FindingsFormat : uint8_t { TEXT, PLAIN, JSON, SARIF };

// The form that --warnings-format names ("text", "plain", "json",
// "sarif"); false for another name.
bool findings_format_by_name(std::string_view name, FindingsFormat& out);

struct RenderOptions {
  FindingsFormat format = FindingsFormat::TEXT;
  // The source as the lines name it: relative to base_uri, or absolute.
  std::string file_name;
  // SGR colours as compilers use them on a terminal (text and plain only).
  bool color = false;
  // The lines go to a console in code page 437: an excerpt shows only the
  // characters that its conversion knows, the others as "?", so that the
  // marker stays under the token.
  bool cp437 = false;
  // How --encoding read the source: the excerpts read it so again.
  SourceEncoding encoding = SourceEncoding::AUTO;
  // SARIF: the folder a relative file_name starts in, as a "file:" URI
  // ending in "/"; empty: none is named.
  std::string base_uri;
};

// Takes the output of render_findings part after part; each part ends at
// the end of a line.
using FindingsSink = std::function<void(std::string_view)>;

// The findings and the summary in the form asked for, each line ended by
// LF, in UTF-8, handed to "sink" in parts. "source", if not null, stands
// at the start of the source and is read to its end for the excerpts, the
// end columns and the fixes; without it (or where a line is not found)
// they are left out. A read error ends the reading, not the run.
void render_findings(const Warnings& w, const RenderOptions& o, std::istream* source, const FindingsSink& sink);
// The same, as one text.
std::string render_findings(const Warnings& w, const RenderOptions& o, std::istream* source);

// A relative path as a URI reference: the bytes outside the unreserved
// characters and "/" in %XX form.
std::string uri_path(std::string_view path);

}  // namespace quv

// libFuzzer entry: translates an arbitrary byte string as a whole K.O.B.
// source in memory. Every input must end in an orderly way (the console
// report of an overflow included); a crash, a hang or a sanitizer report is
// a fault of the translator. Besides, for every input:
//  - the same input translated again gives the same bytes (no state left
//    over between runs, nothing read that was never written);
//  - the same input translated with the warnings on changes nothing of the
//    translation;
//  - every line of both output files ends in CR LF: no line feed or
//    carriage return of the source or of a chunk gets into a file alone;
//  - the input translated in pieces on several threads gives exactly the
//    bytes, the console and the exit code of the translation line after
//    line. The first input byte chooses 2 or 3 threads, pieces of 1 byte
//    (a cut at every line the look ahead may cut at) for a quarter of the
//    inputs, else of 4 to 257 bytes, and whether the source is read as
//    --encoding=utf8 reads it: one such translation per input, as each
//    starts threads of its own and costs more than a translation line
//    after line;
// and it is translated once more read as UTF-8 throughout, broken sequences
// included, its findings in the text form with the excerpts of the source
// (or, by the first byte, json or sarif): an excerpt line holds no control
// byte and no line end of the source. Last, it is translated as --map and
// --report do: recording where each line came from changes no byte of
// either file, gives each of their lines one source, and the maps and the
// page are made from it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "context.h"
#include "driver/driver.h"
#include "report/html_report.h"
#include "report/source_map.h"
#include "translation/translation.h"
#include "warnings/render.h"

namespace {

bool same(const quv::MemoryResult& a, const quv::MemoryResult& b) {
  return a.main == b.main && a.proto == b.proto && a.console == b.console && a.exit_code == b.exit_code;
}

// Every CR is followed by an LF, every LF follows a CR, and a file that is
// not empty ends in CR LF.
bool lines_end_in_crlf(std::string_view file) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && (i + 1 == file.size() || file[i + 1] != '\n')) return false;
    if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) return false;
  }
  return file.empty() || file.back() == '\n';
}

std::size_t line_ends(std::string_view file) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) n += file[i] == '\r' && file[i + 1] == '\n';
  return n;
}

// The translation with provenance recorded, the texts kept, and the maps
// and the page made of it.
void traced(std::string_view source, const quv::MemoryResult& plain) {
  std::istringstream in{std::string(source)};
  std::ostringstream main, proto, console;
  quv::Context c(in, main, proto, console);
  c.warnings.on = true;
  quv::Provenance p;
  quv::trace_provenance(c, p, true);
  try {
    quv::translate(c);
  } catch (const quv::Abort&) {
    c.main_out.flush();
    c.proto_out.flush();
  }
  if (main.str() != plain.main || proto.str() != plain.proto) __builtin_trap();
  if (p.main.lines.size() != line_ends(plain.main) || p.proto.lines.size() != line_ends(plain.proto))
    __builtin_trap();
  for (const auto* lines : {&p.main.lines, &p.proto.lines})
    for (const quv::SourcePos& pos : *lines)
      if (pos.line > c.scanner.lines_read()) __builtin_trap();
  const std::string map = quv::source_map(p.main.lines, "spiel.kmr", "spiel.adv");
  const std::string page = quv::html_report(p, c.warnings, {"spiel.adv", "spiel.kmr", "proto.kmi"},
                                            c.scanner.lines_read());
  if (map.empty() || page.find("</html>") == std::string::npos) __builtin_trap();
}

// The excerpt lines of the text form (those that start with a blank) show
// every control byte of the source as its hex: nothing reaches a terminal.
bool excerpts_are_clean(std::string_view text) {
  bool excerpt = false, line_start = true;
  for (char ch : text) {
    if (line_start) excerpt = ch == ' ';
    line_start = ch == '\n';
    if (excerpt && !line_start && static_cast<unsigned char>(ch) < 0x20) return false;
  }
  return text.empty() || text.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const quv::MemoryResult plain = quv::translate_in_memory(source);
  const quv::MemoryResult again = quv::translate_in_memory(source);
  const quv::MemoryResult reported = quv::translate_in_memory(source, "spiel", false, true);
  if (!same(plain, again)) __builtin_trap();
  if (!same(plain, reported) || reported.warnings.empty()) __builtin_trap();
  if (!lines_end_in_crlf(plain.main) || !lines_end_in_crlf(plain.proto)) __builtin_trap();
  const unsigned first = size > 0 ? data[0] : 0;
  quv::RenderOptions findings;
  findings.file_name = "spiel.adv";
  findings.encoding = quv::SourceEncoding::UTF8;
  findings.cp437 = (first & 32) != 0;
  findings.format = (first & 16) == 0 ? quv::FindingsFormat::TEXT
                    : (first & 32) != 0 ? quv::FindingsFormat::SARIF : quv::FindingsFormat::JSON;
  const quv::MemoryResult utf8 = quv::translate_in_memory(source, "spiel", false, true, quv::SourceEncoding::UTF8, 1,
                                                          std::size_t{128} << 10, &findings);
  if (findings.format == quv::FindingsFormat::TEXT && !excerpts_are_clean(utf8.warnings)) __builtin_trap();
  const unsigned jobs = 2 + (first & 1);
  const std::size_t piece = (first & 6) == 0 ? 1 : 2 + first;
  const bool read_as_utf8 = (first & 8) != 0;
  const quv::MemoryResult pieces = quv::translate_in_memory(
      source, "spiel", false, false, read_as_utf8 ? quv::SourceEncoding::UTF8 : quv::SourceEncoding::AUTO, jobs, piece);
  if (!same(read_as_utf8 ? utf8 : plain, pieces)) __builtin_trap();
  traced(source, plain);
  return 0;
}

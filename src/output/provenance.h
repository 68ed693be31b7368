// Provenance: for every line written to the main output file and the
// prototype file, the source line (physical line and column) whose
// translation began it. The source map and the review page are made from it.
//
// Nothing is recorded unless a Provenance is attached to the context
// (trace_provenance); then each output file counts its lines as they end,
// and the cost without it is one test of a null pointer per line.
//
// What begins a line: the translators leave marks in the chunk buffer,
// "from this chunk byte on, the bytes stem from this source line" (the
// property line at the start of a property's chunk, the statement line at
// the start of each statement), and the formatter gives each line it
// begins the mark that covers its first chunk byte. A line it wraps keeps
// the source of the line it continues. A line written whole, without the
// formatter (a declaration's head and its closing "}"), stands for the
// declaration's keyword line, or, inside a property in the block form, for
// the property line. Lines before the first declaration (the head of the
// main output file) come from no source line: line 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scanner.h"

namespace quv {

struct Context;

// The lines of one output file, by their source.
struct LineOrigins {
  std::vector<SourcePos> lines;       // one per line ended, in order; line 0: none
  const SourcePos* direct = nullptr;  // the source of a line written whole, now
  std::string* text = nullptr;        // if set, receives every byte of the file

  void add(SourcePos from, int count) {
    for (; count > 0; --count) lines.push_back(from);
  }
};

// OutFile's two calls, out of line so that it keeps only the pointer test.
void note_direct_line(LineOrigins& o);
void keep_written(LineOrigins& o, const char* p, std::size_t n);

// The source as the translation read it, for the review page: its bytes,
// and how each line with bytes from 128 up was read (the others read the
// same in every encoding).
struct SourceText {
  std::string raw;  // every byte read from the source, from its start
  struct Reading {
    uint32_t line;  // 1-based
    bool utf8;      // read as UTF-8 (bytes that form no UTF-8 sequence as Latin-1)
    bool bom;       // the line began with a byte order mark, which is no text
    std::string latin1;  // a line read as code page 850: its Latin-1 bytes
  };
  std::vector<Reading> readings;  // in line order
  // The physical lines of "raw" as the line reader cuts them (at CR, CR LF
  // or LF; a byte 26 ends the file), each decoded to UTF-8 as it was read;
  // a line never read is taken as Latin-1.
  std::vector<std::string> lines() const;
};

// Appends "bytes" in UTF-8: as they are where they form UTF-8 sequences
// and "utf8" is set, every other byte as a Latin-1 character.
void append_utf8(std::string& out, std::string_view bytes, bool utf8);

struct Provenance {
  // The chunk marks of the declaration being translated, by chunk index,
  // never decreasing: a mark below the last ones (a chunk begun again at
  // index 1) takes their place, and so does a mark at the same index,
  // which follows a line that appended nothing. Only a statement's mark
  // stays beside the one before it, so that a property's mark is kept
  // where the chunk of the property begins with its first statement.
  struct Mark {
    std::size_t index;
    SourcePos pos;
  };
  std::vector<Mark> marks;
  SourcePos declaration;  // the keyword line of the declaration being translated
  SourcePos direct;       // what a line written whole stands for
  LineOrigins main, proto;
  std::string main_text, proto_text;  // only with keep_text
  SourceText source;                   // only with keep_text

  void begin_declaration(SourcePos p) {
    marks.clear();
    marks.push_back({0, p});
    declaration = direct = p;
  }
  void mark(std::size_t index, SourcePos p, bool statement = false) {
    while (!marks.empty() && (marks.back().index > index || (!statement && marks.back().index == index)))
      marks.pop_back();
    marks.push_back({index, p});
  }
  // The source of the chunk byte at "index": the last mark at or before it.
  SourcePos at(std::size_t index) const;
  // The source of the property whose chunk starts at "index": the first
  // mark there, else as at().
  SourcePos head_at(std::size_t index) const;
};

// Attaches "p" to the output files of "c" (and to its scanner, with
// "keep_text", which also keeps the bytes of both files and the source
// lines as read). "p" must remain live while "c" is in use.
void trace_provenance(Context& c, Provenance& p, bool keep_text);

}  // namespace quv

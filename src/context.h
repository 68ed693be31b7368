// The translation context: everything one translation works on, from the
// three files to the name table. Every translator receives it; nothing of a
// translation lives in process-wide globals, so each run starts fresh.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "names/name_table.h"
#include "output/chunks.h"
#include "output/outfile.h"
#include "output/provenance.h"
#include "scanner/scanner.h"
#include "warnings/warnings.h"

namespace quv {

struct Context {
  // "source", "main", "proto" and "console" must remain live while the
  // context is in use. "console_utf8" writes messages in UTF-8 instead of
  // code page 437.
  // "source_start" is where the source stream stands in the source.
  Context(std::istream& source, std::ostream& main, std::ostream& proto,
          std::ostream& console, bool console_utf8 = false, uint64_t source_start = 0);

  // Files.
  OutFile main_out;   // the .kmr file
  OutFile proto_out;  // proto.kmi
  OutFile console;
  bool console_utf8;

  // Line reader and tokenizer, over the source.
  Scanner scanner;

  // Driver.
  bool end_of_source = false;

  NameTable names;
  ChunkBuffer chunks;
  Warnings warnings;
  // Where each output line came from; null unless a source map or the
  // review page is asked for (see output/provenance.h).
  Provenance* provenance = nullptr;
};

// What a translation carries from one declaration to the next, besides the
// names it registered. A translation in pieces guesses it where each piece
// begins and lets a piece count only if the translation before it left
// exactly this: every field of the context that lives from one
// declaration to the next belongs in it, or a piece begun in another state
// would count.
struct CutState {
  SourceEncoding encoding = SourceEncoding::AUTO;      // how the source is read now
  SourceEncoding iso_encoding = SourceEncoding::AUTO;  // what "#iso" and "#win" read again
  bool operator==(const CutState&) const = default;
};
inline CutState cut_state(const Context& c) { return {c.scanner.encoding, c.scanner.iso_encoding}; }
inline void set_cut_state(Context& c, const CutState& s) {
  c.scanner.encoding = s.encoding;
  c.scanner.iso_encoding = s.iso_encoding;
}

// The translators append to the chunk buffer of their context.
inline void append_byte(Context& c, uint8_t b) { c.chunks.append_byte(b); }
inline void append_text(Context& c, std::string_view s) { c.chunks.append_text(s); }
inline void take_back_byte(Context& c) { c.chunks.take_back_byte(); }

// Report points that must compute something first (a hint, a lookup) ask
// this before they do.
inline bool reporting(const Context& c) { return c.warnings.on; }

// The current line's tokens as the translators read them (see TokenLine).
inline const Token& token(const Context& c, int i) { return c.scanner.line.token(i); }
inline std::string_view token_text(const Context& c, int i) { return token(c, i).text; }
inline bool is_text(const Context& c, int i) { return token(c, i).kind == TOKEN_TEXT; }
inline SourcePos token_pos(const Context& c, int i) { return token(c, i).pos; }
// The number of tokens of the last main scan (a nested scan leaves it).
inline int token_count(const Context& c) { return c.scanner.line.main_count; }
// The index of the last token of the last nested scan: 64 plus its tokens.
inline int nested_count(const Context& c) { return c.scanner.line.nested_count; }

// The chunk bytes appended from now on stem from the source line of token
// "i" of the current line (a property line), while provenance is recorded.
inline void mark_source(Context& c, int i) {
  if (c.provenance != nullptr) [[unlikely]] c.provenance->mark(c.chunks.chunk_pos, token_pos(c, i));
}
// The same for the statement at token "i" of action code, whose mark stays
// beside that of the property line whose chunk it begins.
inline void mark_statement(Context& c, int i) {
  if (c.provenance != nullptr) [[unlikely]] c.provenance->mark(c.chunks.chunk_pos, token_pos(c, i), true);
}
// The same for the bytes a declaration appends at its end from what one of
// its lines ("p"; none: line 0) gave, such as an object's word lists.
inline void mark_source_at(Context& c, SourcePos p) {
  if (c.provenance != nullptr) [[unlikely]]
    c.provenance->mark(c.chunks.chunk_pos, p.line != 0 ? p : c.provenance->declaration);
}
// Lines written whole from now on stand for the line at "p" (none: the
// declaration's keyword line), while provenance is recorded.
inline void lines_stand_for(Context& c, SourcePos p) {
  if (c.provenance != nullptr) [[unlikely]] c.provenance->direct = p.line != 0 ? p : c.provenance->declaration;
}
// The same for the bytes that a declaration appends once its lines are
// read: they stand for its keyword line.
inline void mark_declaration(Context& c) {
  if (c.provenance != nullptr) [[unlikely]] c.provenance->mark(c.chunks.chunk_pos, c.provenance->declaration);
}

// Writes one console message, given in UTF-8, in the console's code page.
void console_message(Context& c, std::string_view utf8_text);

}  // namespace quv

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
#include "scanner/scanner.h"

namespace quv {

struct Context {
  // "source", "main", "proto" and "console" must remain live while the
  // context is in use. "console_utf8" writes messages in UTF-8 instead of
  // code page 437.
  Context(std::istream& source, std::ostream& main, std::ostream& proto,
          std::ostream& console, bool console_utf8 = false);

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
};

// The chunk appends run for nearly every byte a translator produces, so
// they are inline; the buffer grows by doubling, out of line.
inline void append_byte(Context& c, uint8_t b) {
  ChunkBuffer& cb = c.chunks;
  if (cb.chunk_pos >= cb.bytes.size()) [[unlikely]] grow_chunk_buffer(c, 1);
  cb.bytes[cb.chunk_pos++] = static_cast<char>(b);
}

inline void append_text(Context& c, std::string_view s) {
  if (s.empty()) return;  // an empty view may carry no pointer at all
  ChunkBuffer& cb = c.chunks;
  if (s.size() > cb.bytes.size() - cb.chunk_pos) [[unlikely]] grow_chunk_buffer(c, s.size());
  std::memmove(cb.bytes.data() + cb.chunk_pos, s.data(), s.size());
  cb.chunk_pos += s.size();
}

// Tokens are read many times per line by every translator, so the lookup
// under the absent-token rule is inline.
inline const Token& token(const Context& c, int i) {
  const TokenLine& l = c.scanner.line;
  if (i >= 1 && i <= MAIN_TOKENS) return i <= l.main_count ? l.slot[i] : ABSENT_TOKEN;
  if (i >= NESTED_FIRST && i <= NESTED_LAST) return i <= l.nested_count ? l.slot[i] : ABSENT_TOKEN;
  return ABSENT_TOKEN;
}

inline int token_count(const Context& c) { return c.scanner.line.main_count; }
inline int nested_count(const Context& c) { return c.scanner.line.nested_count; }

// Writes one console message, given in UTF-8, in the console's code page.
void console_message(Context& c, std::string_view utf8_text);

}  // namespace quv

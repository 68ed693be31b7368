// Quoted game texts: escape codes, digraphs and bracket insertions become
// a target text expression of string and call items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quv {

struct Context;

// Appends the text expression of the pool text at "offset", ended by ";".
// With "with_mark" it is preceded by CHUNK_INLINE, which becomes
// CHUNK_BLOCK if the expression holds a call item.
void translate_text(Context& c, bool with_mark, uint32_t offset);

// The text expression of token i: its quoted text, or the empty text when
// token i is no quoted text (never the text of an earlier line).
void translate_token_text(Context& c, bool with_mark, int i);

// The end of the run of plain bytes of "text" that starts at position i:
// the position of the next byte that is an escape, an insertion or written
// otherwise by the target ("/[%^~{}\"]"), or the size of the text.
std::size_t plain_run_end(std::string_view text, std::size_t i);

// The Latin-1 code of the digraph of two characters (in either order), or 0.
uint8_t digraph_char(unsigned char first, unsigned char second);

}  // namespace quv

// The chunk buffer and the line formatter. Translators collect each
// property of a declaration as a chunk of target text with control bytes;
// emit_chunk alone turns chunks into indented lines wrapped at column 72.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quv {

struct Context;
class OutFile;

// Control bytes in chunks.
constexpr uint8_t CHUNK_END = 0;
constexpr uint8_t CHUNK_INDENT = 9;
constexpr uint8_t CHUNK_PARAGRAPH = 10;
constexpr uint8_t CHUNK_NEWLINE = 13;
constexpr uint8_t CHUNK_INLINE = 127;
constexpr uint8_t CHUNK_HARD_SPACE = 160;
constexpr uint8_t CHUNK_BLOCK = 255;

// Indentation is four blanks per level, and no line is indented by more
// than 63 levels: a deeper line would not fit a line of 255 characters, and
// real games never nest that deep. Deeper lines are written at 252 blanks;
// the levels themselves are still counted, so every block closes.
constexpr int INDENT_MAX_LEVEL = 63;
constexpr std::size_t INDENT_MAX_BLANKS = 4 * INDENT_MAX_LEVEL;

// Grows as needed, where K.O.B. gives one declaration 32767 bytes: a room
// or an object with long code would overflow them and lose its end. Index 0
// is never written, so a recorded start of 0 means that a property has no
// chunk.
struct ChunkBuffer {
  std::string bytes = std::string(1, '\0');
  std::size_t chunk_pos = 1;  // next free index

  // Append at chunk_pos. They run for nearly every byte a translator
  // produces, so they are inline; the buffer grows by doubling, out of line.
  void append_byte(uint8_t b) {
    if (chunk_pos >= bytes.size()) [[unlikely]] grow(1);
    bytes[chunk_pos++] = static_cast<char>(b);
  }
  void append_text(std::string_view s) {
    if (s.empty()) return;  // an empty view may carry no pointer at all
    if (s.size() > bytes.size() - chunk_pos) [[unlikely]] grow(s.size());
    std::memmove(bytes.data() + chunk_pos, s.data(), s.size());
    chunk_pos += s.size();
  }
  // Takes back the last byte appended (an indentation byte before a "}");
  // never the unused byte at index 0.
  void take_back_byte() {
    if (chunk_pos > 1) --chunk_pos;
  }
  // Makes room for n more bytes at chunk_pos.
  void grow(std::size_t n);
};

// Writes the chunk that begins at "start" (never 0) into "file": the first
// line at "level" with "prefix", later lines at level + hanging_indent.
void emit_chunk(Context& c, OutFile& file, int level, int hanging_indent,
                std::string_view prefix, std::size_t start);

// The property emitters: each writes to the main output file and does
// nothing at all for start 0. Names are Latin-1.
void emit_property(Context& c, std::size_t start, std::string_view name);  // form by first byte
void emit_inline(Context& c, std::size_t start, std::string_view name);    // name = text
void emit_answer(Context& c, std::size_t start, std::string_view name);    // exit line
void emit_block(Context& c, std::size_t start, std::string_view name);     // name = { ... }

}  // namespace quv

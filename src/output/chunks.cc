#include "output/chunks.h"

#include <algorithm>
#include <cstring>

#include "context.h"
#include "output/latin1.h"

namespace quv {

void append_byte(Context& c, uint8_t b) {
  ChunkBuffer& cb = c.chunks;
  if (cb.chunk_pos >= cb.bytes.size()) cb.bytes.resize(cb.bytes.size() * 2 + 64);
  cb.bytes[cb.chunk_pos++] = static_cast<char>(b);
}

void append_text(Context& c, std::string_view s) {
  if (s.empty()) return;  // an empty view may carry no pointer at all
  ChunkBuffer& cb = c.chunks;
  if (cb.chunk_pos + s.size() > cb.bytes.size()) cb.bytes.resize((cb.chunk_pos + s.size()) * 2);
  std::memmove(cb.bytes.data() + cb.chunk_pos, s.data(), s.size());
  cb.chunk_pos += s.size();
}

void take_back_byte(Context& c) {
  if (c.chunks.chunk_pos > 1) --c.chunks.chunk_pos;
}

namespace {

// Bytes that the formatter does not print as they are.
struct ControlTable {
  bool of[256] = {};
  constexpr ControlTable() {
    for (uint8_t b : {CHUNK_END, CHUNK_INDENT, CHUNK_PARAGRAPH, CHUNK_NEWLINE, CHUNK_INLINE,
                      CHUNK_HARD_SPACE}) {
      of[b] = true;
    }
  }
};
constexpr ControlTable kControl;

// The length of the run of bytes at p, of at most n, that print as they
// are. Eight bytes of printable ASCII (32 to 126) are passed over at once;
// every other byte is looked up.
std::size_t printable_run(const char* p, std::size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  std::size_t k = 0;
  for (;;) {
    while (k + 8 <= n) {
      uint64_t x;
      std::memcpy(&x, p + k, 8);
      const uint64_t below_blank = (x - kOnes * 0x20) & ~x;  // high bit set where a byte < 32
      const uint64_t above_tilde = (x + kOnes) | x;         // and where a byte > 126
      if ((below_blank | above_tilde) & kHigh) break;
      k += 8;
    }
    const std::size_t stop = std::min(n, k + 8);
    while (k < stop && !kControl.of[static_cast<uint8_t>(p[k])]) ++k;
    if (k < stop || k == n) return k;
  }
}

constexpr std::size_t kWidth = 72;

// One output line of the formatter: its indentation and prefix, the visible
// characters since it began, and the last chunk blank at which it may
// break. A line is wrapped as soon as it grows past 72 characters and has
// such a blank.
struct LineFormatter {
  OutFile& file;
  std::string& line;
  int current;                // indentation level of the line being filled
  std::size_t content = 0;    // visible characters since the line began
  std::size_t break_pos = 0;  // 1-based position of the last breakable blank, 0 for none

  void write_line(std::size_t n) {
    file.write(std::string_view(line).substr(0, n));
    file.end_line();
  }
  void fresh_line() {
    line.assign(4 * static_cast<std::size_t>(current), ' ');
    content = 0;
    break_pos = 0;
  }
  // Ends the line at its last breakable blank; the rest goes on the next line.
  void wrap() {
    write_line(break_pos - 1);
    line.erase(0, break_pos);
    if (line.empty()) content = 0;
    line.insert(0, 4 * static_cast<std::size_t>(current), ' ');
    break_pos = 0;
  }
  // Appends n printable bytes, among which no wrap can be due.
  void append_run(const char* p, std::size_t n) {
    const std::size_t at = line.size();
    line.append(p, n);
    content += n;
    for (std::size_t k = n; k > 0; --k) {
      if (p[k - 1] == ' ') {
        break_pos = at + k;
        break;
      }
    }
  }
  // Appends a run of printable bytes, wrapping the line where it is due.
  void print(const char* p, std::size_t n) {
    while (n > 0) {
      const std::size_t size = line.size();
      if (size < kWidth) {
        // The line cannot grow past the width within these bytes.
        const std::size_t k = std::min(n, kWidth - size);
        append_run(p, k);
        p += k;
        n -= k;
      } else if (break_pos > 0) {
        // The next byte makes the line too long: it breaks at once.
        append_run(p, 1);
        ++p;
        --n;
        wrap();
      } else {
        // Too long already, with no blank to break at: the next blank breaks it.
        const void* blank = std::memchr(p, ' ', n);
        if (blank == nullptr) {
          append_run(p, n);
          return;
        }
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(blank) - p) + 1;
        append_run(p, k);
        p += k;
        n -= k;
        wrap();
      }
    }
  }
  // A hard space prints as a blank that is no break position.
  void print_hard_space() {
    line.push_back(' ');
    ++content;
    if (line.size() > kWidth && break_pos > 0) wrap();
  }
};

}  // namespace

void emit_chunk(Context& c, OutFile& file, int level, int hanging_indent, std::string_view prefix,
                std::size_t start) {
  std::string& line = c.chunks.line;
  line.assign(4 * static_cast<std::size_t>(level), ' ');
  line.append(prefix);
  const int base = level + hanging_indent;
  LineFormatter f{file, line, base};
  const std::string& bytes = c.chunks.bytes;
  const char* const data = bytes.data();
  const std::size_t end = bytes.size();

  std::size_t pos = start;
  while (pos < end) {
    // A run of bytes printed as they are.
    const std::size_t q = pos + printable_run(data + pos, end - pos);
    if (q > pos) f.print(data + pos, q - pos);
    if (q == end) break;
    pos = q + 1;
    switch (static_cast<uint8_t>(data[q])) {
      case CHUNK_END:
        if (f.content > 0) f.write_line(line.size());
        return;
      case CHUNK_NEWLINE:
        if (f.content > 0) file.write(line);
        file.end_line();
        f.current = base;
        f.fresh_line();
        break;
      case CHUNK_PARAGRAPH:
        if (f.content > 0) file.write(line);
        file.end_line();
        file.end_line();
        f.fresh_line();
        break;
      case CHUNK_INDENT:
        line.append(4, ' ');
        ++f.current;
        break;
      case CHUNK_HARD_SPACE:
        f.print_hard_space();
        break;
      default:  // CHUNK_INLINE is no character
        break;
    }
  }
  // A chunk always ends with CHUNK_END; the end of the buffer ends it too.
  if (f.content > 0) f.write_line(line.size());
}

void emit_property(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  if (static_cast<uint8_t>(c.chunks.bytes[start]) == CHUNK_BLOCK) {
    c.main_out.write("    ");
    c.main_out.write(name);
    c.main_out.line(" = {");
    emit_chunk(c, c.main_out, 2, 1, "", start + 1);
    c.main_out.line("    }");
  } else {
    emit_chunk(c, c.main_out, 1, 1, std::string(name) + " = ", start + 1);
  }
}

void emit_inline(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  emit_chunk(c, c.main_out, 1, 1, std::string(name) + " = ", start);
}

void emit_answer(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  emit_chunk(c, c.main_out, 2, 2, std::string(name) + ": antworte ", start);
}

void emit_block(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  c.main_out.write("    ");
  c.main_out.write(name);
  c.main_out.line(" = {");
  emit_chunk(c, c.main_out, 2, 0, "", start);
  c.main_out.line("    }");
}

}  // namespace quv

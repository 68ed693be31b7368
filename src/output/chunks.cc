#include "output/chunks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "context.h"
#include "util/latin1.h"

namespace quv {

void ChunkBuffer::grow(std::size_t n) { bytes.resize(std::max(bytes.size() * 2, chunk_pos + n) + 64); }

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
constexpr ControlTable FMT_CONTROL;

// The length of the run of bytes at p, of at most n, that print as they
// are. Eight bytes of printable ASCII (32 to 126) are passed over at once;
// every other byte is looked up. Where the 64-byte windows below run, this
// serves only the last bytes of a chunk. On its own, it saves a seventh of
// the formatter's instructions but no time that stands out of the noise
// (bench/README.md).
std::size_t printable_run(const char* p, std::size_t n) {
  constexpr uint64_t BYTES_ONES = 0x0101010101010101u, BYTES_HIGH = 0x8080808080808080u;
  std::size_t k = 0;
  for (;;) {
    while (k + 8 <= n) {
      uint64_t x;
      std::memcpy(&x, p + k, 8);
      const uint64_t below_blank = (x - BYTES_ONES * 0x20) & ~x;  // high bit set where a byte < 32
      const uint64_t above_tilde = (x + BYTES_ONES) | x;         // and where a byte > 126
      if ((below_blank | above_tilde) & BYTES_HIGH) break;
      k += 8;
    }
    const std::size_t stop = std::min(n, k + 8);
    while (k < stop && !FMT_CONTROL.of[static_cast<uint8_t>(p[k])]) ++k;
    if (k < stop || k == n) return k;
  }
}

#if defined(__SSE2__)
// 64 chunk bytes at once: a bit for each control byte among them, one for
// each blank and one for each CHUNK_INDENT; bit 0 is the first byte.
struct Window {
  uint64_t control = 0, blanks = 0, indent = 0;
};

[[gnu::always_inline]] inline Window load_window(const char* p) {
  Window w;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto is = [x](uint8_t b) {
      return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(b)));
    };
    const __m128i control =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is(CHUNK_END), is(CHUNK_INDENT)),
                                  _mm_or_si128(is(CHUNK_PARAGRAPH), is(CHUNK_NEWLINE))),
                     _mm_or_si128(is(CHUNK_INLINE), is(CHUNK_HARD_SPACE)));
    const auto bits = [k](__m128i m) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
    };
    w.control |= bits(control);
    w.blanks |= bits(is(' '));
    w.indent |= bits(is(CHUNK_INDENT));
  }
  return w;
}
#endif

// The blanks that indent a line at "level": four per level, at most 252.
std::size_t indent_blanks(int level) {
  return 4 * static_cast<std::size_t>(std::clamp(level, 0, INDENT_MAX_LEVEL));
}

// The lowest k bits, k up to 64.
constexpr uint64_t low_bits(std::size_t k) { return k >= 64 ? ~0ull : (1ull << k) - 1; }

constexpr std::size_t FMT_WIDTH = 72;

// A run of printable chunk bytes as the formatter prints it, in two forms:
// PlainRun looks at the bytes themselves; MaskedRun, for at most 64 bytes,
// knows its blanks from a bit mask and copies 64 bytes at once, so its
// bytes must be readable 64 bytes beyond each of them.
struct PlainRun {
  const char* p;
  std::size_t n;
  // 1 + the offset of the last blank in [i, i + k) from i; 0 for none.
  std::size_t last_blank(std::size_t i, std::size_t k) const {
    for (std::size_t j = i + k; j > i; --j) {
      if (p[j - 1] == ' ') return j - i;
    }
    return 0;
  }
  // The offset of the first blank at or after i; n for none.
  std::size_t next_blank(std::size_t i) const {
    const void* b = std::memchr(p + i, ' ', n - i);
    return b != nullptr ? static_cast<std::size_t>(static_cast<const char*>(b) - p) : n;
  }
  void copy(OutFile& file, std::size_t i, std::size_t k) const {
    std::memcpy(file.room(k), p + i, k);
    file.set_size(file.size() + k);
  }
};

struct MaskedRun {
  const char* p;
  std::size_t n;    // at most 64
  uint64_t blanks;  // bit i for p[i], beyond n too
  std::size_t last_blank(std::size_t i, std::size_t k) const {
    const uint64_t b = (blanks >> i) & low_bits(k);
    return static_cast<std::size_t>(64 - std::countl_zero(b));
  }
  std::size_t next_blank(std::size_t i) const {
    const uint64_t b = (blanks >> i) & low_bits(n - i);
    return b != 0 ? i + static_cast<std::size_t>(std::countr_zero(b)) : n;
  }
  void copy(OutFile& file, std::size_t i, std::size_t k) const {
    std::memcpy(file.room(64), p + i, 64);
    file.set_size(file.size() + k);
  }
};

// The formatter lays out its lines directly in the output file's buffer:
// the line being filled is the tail of the buffer from line_start on,
// with its indentation and prefix, the visible characters since it began,
// and the last chunk blank at which it may break. A line is wrapped as
// soon as it grows past 72 characters and has such a blank; a wrap turns
// that blank into the line end and the next line's indentation. TRACED
// notes the source of every line (provenance), a formatter of its own so
// that the one without pays nothing for it.
template <bool TRACED>
struct LineFormatter {
  OutFile& file;
  int base;                   // level + hanging indentation
  int current;                // indentation level of the line being filled
  std::size_t line_start = 0;
  std::size_t line_indent = 0;  // indentation blanks of the line being filled, up to 252
  bool has_content = false;   // visible characters since the line began
  std::size_t break_pos = 0;  // 1-based position of the last breakable blank, 0 for none
  // While provenance is recorded: the file's line sources, the chunk marks
  // and the source of the line being filled.
  LineOrigins* origins = nullptr;
  const Provenance* marks = nullptr;
  SourcePos from{};

  std::size_t length() const { return file.size() - line_start; }
  void put(const char* p, std::size_t n) {
    if (n == 0) return;  // an empty prefix may carry no pointer at all
    std::memcpy(file.room(n), p, n);
    file.set_size(file.size() + n);
  }
  void put_blanks(std::size_t n) {
    // Indentation is short: a fixed-size fill that may overshoot is cheaper.
    constexpr std::size_t FMT_SHORT = 64;
    char* d = file.room(std::max(n, FMT_SHORT));
    if (n <= FMT_SHORT) {
      std::memset(d, ' ', FMT_SHORT);
    } else {
      std::memset(d, ' ', n);
    }
    file.set_size(file.size() + n);
  }
  // Ends the line with "breaks" line ends (1 or 2); a line with nothing
  // visible leaves no trace, not even its indentation or prefix.
  void finish_line(int breaks) {
    if (!has_content) file.set_size(line_start);
    std::memcpy(file.room(4), "\r\n\r\n", 4);
    file.set_size(file.size() + 2 * static_cast<std::size_t>(breaks));
    if constexpr (TRACED) origins->add(from, breaks);
  }
  // A line begun by a control byte stems from the chunk byte after it.
  void begin_from(std::size_t next) {
    if constexpr (TRACED) from = marks->at(next);
    else (void)next;
  }
  // Begins an empty line at the current level.
  void fresh_line() {
    if (file.full()) file.flush();
    line_start = file.size();
    line_indent = indent_blanks(current);
    put_blanks(line_indent);
    has_content = false;
    break_pos = 0;
  }
  // Ends the line at its last breakable blank; the rest goes on the next line.
  void wrap() {
    const std::size_t indent = indent_blanks(current);
    line_indent = indent;
    file.room(1 + indent);
    char* const b = file.data();
    const std::size_t blank = line_start + break_pos - 1;
    const std::size_t rest = file.size() - blank - 1;
    std::memmove(b + blank + 2 + indent, b + blank + 1, rest);
    b[blank] = '\r';
    b[blank + 1] = '\n';
    if constexpr (TRACED) origins->add(from, 1);  // the rest goes on from the same line
    std::memset(b + blank + 2, ' ', indent);
    file.set_size(file.size() + 1 + indent);
    line_start = blank + 2;
    if (rest == 0) has_content = false;
    break_pos = 0;
    if (file.full()) {
      file.flush_before(line_start);
      line_start = 0;
    }
  }
  // Appends k bytes of a run from i on, among which no wrap can be due.
  template <typename Run>
  void append(const Run& r, std::size_t i, std::size_t k) {
    const std::size_t at = length();
    r.copy(file, i, k);
    has_content = true;
    if (const std::size_t b = r.last_blank(i, k)) break_pos = at + b;
  }
  // Prints a run of printable bytes, wrapping the line where it is due.
  template <typename Run>
  void print(const Run& r) {
    std::size_t i = 0;
    while (i < r.n) {
      const std::size_t size = length();
      if (size < FMT_WIDTH) {
        // The line cannot grow past the width within these bytes.
        const std::size_t k = std::min(r.n - i, FMT_WIDTH - size);
        append(r, i, k);
        i += k;
      } else if (break_pos > 0) {
        // The next byte makes the line too long: it breaks at once.
        append(r, i, 1);
        ++i;
        wrap();
      } else {
        // Too long already, with no blank to break at: the next blank breaks it.
        const std::size_t b = r.next_blank(i);
        if (b == r.n) {
          append(r, i, r.n - i);
          return;
        }
        append(r, i, b + 1 - i);
        i = b + 1;
        wrap();
      }
    }
  }
  // A hard space prints as a blank that is no break position.
  void print_hard_space() {
    put(" ", 1);
    has_content = true;
    if (length() > FMT_WIDTH && break_pos > 0) wrap();
  }
  // Indentation bytes indent the rest of the line and its continuations;
  // beyond 63 levels they still count but add no blanks.
  void indent(std::size_t n) {
    const std::size_t blanks = std::min(4 * n, INDENT_MAX_BLANKS - line_indent);
    put_blanks(blanks);
    line_indent += blanks;
    current += static_cast<int>(n);
  }
  // Acts on a control byte; "next" is the index of the chunk byte after
  // it. False at CHUNK_END.
  bool control(uint8_t b, std::size_t next) {
    switch (b) {
      case CHUNK_END:
        return false;
      case CHUNK_NEWLINE:
        finish_line(1);
        current = base;
        fresh_line();
        begin_from(next);
        break;
      case CHUNK_PARAGRAPH:
        finish_line(2);
        fresh_line();
        begin_from(next);
        break;
      case CHUNK_INDENT:
        indent(1);
        break;
      case CHUNK_HARD_SPACE:
        print_hard_space();
        break;
      default:  // CHUNK_INLINE is no character
        break;
    }
    return true;
  }
};

template <bool TRACED>
void format_with(Context& c, OutFile& file, int level, int hanging_indent, std::string_view prefix,
                 std::string_view prefix_end, std::size_t start, std::size_t property) {
  const int base = level + hanging_indent;
  LineFormatter<TRACED> f{file, base, base};
  if constexpr (TRACED) {
    f.origins = file.origins();
    f.marks = c.provenance;
    f.from = property != 0 ? c.provenance->head_at(property) : c.provenance->at(start);
  }
  f.line_start = file.size();
  f.line_indent = indent_blanks(level);
  f.put_blanks(f.line_indent);
  f.put(prefix.data(), prefix.size());
  f.put(prefix_end.data(), prefix_end.size());
  const std::string& bytes = c.chunks.bytes;
  const char* const data = bytes.data();
  const std::size_t end = bytes.size();  // the end of the buffer ends a chunk too

  std::size_t pos = start;
  bool ended = false;
  while (pos < end && !ended) {
#if defined(__SSE2__)
    // 64 bytes at a time, from their bit masks: runs of indentation bytes,
    // runs of printable bytes and the control bytes between them. The
    // copies read up to 128 bytes ahead. This makes the whole translation
    // about a tenth faster (bench/README.md).
    if (end - pos >= 128) {
      const Window w = load_window(data + pos);
      std::size_t i = 0;
      while (i < 64 && !ended) {
        // Most lines begin with indentation bytes and nearly all hold a
        // text: both steps run even for none, which costs less than a
        // mispredicted test.
        const auto m = static_cast<std::size_t>(std::countr_one(w.indent >> i));
        f.indent(m);
        i += m;
        if (i == 64) break;
        const auto k = std::min(static_cast<std::size_t>(std::countr_zero(w.control >> i)), 64 - i);
        f.print(MaskedRun{data + pos + i, k, w.blanks >> i});
        i += k;
        if (i == 64) break;
        ended = !f.control(static_cast<uint8_t>(data[pos + i]), pos + i + 1);
        ++i;
      }
      pos += i;
      continue;
    }
#endif
    // A run of bytes printed as they are, then the control byte after it.
    const std::size_t q = pos + printable_run(data + pos, end - pos);
    if (q > pos) f.print(PlainRun{data + pos, q - pos});
    pos = q + 1;
    ended = q == end || !f.control(static_cast<uint8_t>(data[q]), q + 1);
  }
  f.finish_line(f.has_content ? 1 : 0);
  if (file.full()) file.flush();
}

// emit_chunk with the prefix given in two parts, so that the emitters need
// not join a name and its " = " first. A "property" above 0 is the start of
// the property chunk that the first line writes the name of: that line
// stands for the property line.
void format_chunk(Context& c, OutFile& file, int level, int hanging_indent, std::string_view prefix,
                  std::string_view prefix_end, std::size_t start, std::size_t property = 0) {
  if (file.origins() != nullptr && c.provenance != nullptr) [[unlikely]]
    format_with<true>(c, file, level, hanging_indent, prefix, prefix_end, start, property);
  else
    format_with<false>(c, file, level, hanging_indent, prefix, prefix_end, start, property);
}

}  // namespace

void emit_chunk(Context& c, OutFile& file, int level, int hanging_indent, std::string_view prefix,
                std::size_t start) {
  format_chunk(c, file, level, hanging_indent, prefix, {}, start);
}

namespace {

// The block form's own lines, "NAME = {" and "}", stand for the property
// line while provenance is recorded; after them, lines written whole stand
// for the declaration again.
struct PropertyLines {
  Provenance* p;
  PropertyLines(Context& c, std::size_t start) : p(c.provenance) {
    if (p != nullptr) [[unlikely]] p->direct = p->head_at(start);
  }
  ~PropertyLines() {
    if (p != nullptr) [[unlikely]] p->direct = p->declaration;
  }
};

}  // namespace

void emit_property(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  if (static_cast<uint8_t>(c.chunks.bytes[start]) == CHUNK_BLOCK) {
    PropertyLines own(c, start);
    c.main_out.write("    ");
    c.main_out.write(name);
    c.main_out.line(" = {");
    emit_chunk(c, c.main_out, 2, 1, "", start + 1);
    c.main_out.line("    }");
  } else {
    format_chunk(c, c.main_out, 1, 1, name, " = ", start + 1, start);
  }
}

void emit_inline(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  format_chunk(c, c.main_out, 1, 1, name, " = ", start, start);
}

void emit_answer(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  format_chunk(c, c.main_out, 2, 2, name, ": antworte ", start, start);
}

void emit_block(Context& c, std::size_t start, std::string_view name) {
  if (start == 0) return;
  PropertyLines own(c, start);
  c.main_out.write("    ");
  c.main_out.write(name);
  c.main_out.line(" = {");
  emit_chunk(c, c.main_out, 2, 0, "", start);
  c.main_out.line("    }");
}

}  // namespace quv

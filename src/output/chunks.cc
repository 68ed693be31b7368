#include "output/chunks.h"

#include "context.h"
#include "output/latin1.h"

namespace quv {

void append_byte(Context& c, uint8_t b) {
  ChunkBuffer& cb = c.chunks;
  if (cb.chunk_pos >= cb.bytes.size()) cb.bytes.resize(cb.bytes.size() * 2 + 64);
  cb.bytes[cb.chunk_pos++] = static_cast<char>(b);
}

void append_text(Context& c, std::string_view s) {
  ChunkBuffer& cb = c.chunks;
  if (cb.chunk_pos + s.size() > cb.bytes.size()) cb.bytes.resize((cb.chunk_pos + s.size()) * 2);
  cb.bytes.replace(cb.chunk_pos, s.size(), s);
  cb.chunk_pos += s.size();
}

void take_back_byte(Context& c) {
  if (c.chunks.chunk_pos > 1) --c.chunks.chunk_pos;
}

// The formatter keeps one output line: its indentation and prefix, the
// visible characters since it began, and the last chunk blank at which it
// may break. A line is wrapped as soon as it grows past 72 characters.
void emit_chunk(Context& c, OutFile& file, int level, int hanging_indent, std::string_view prefix,
                std::size_t start) {
  constexpr std::size_t kWidth = 72;
  std::string& line = c.chunks.line;
  line.assign(4 * static_cast<std::size_t>(level), ' ');
  line.append(prefix);
  std::size_t content = 0;    // visible characters since the line began
  std::size_t break_pos = 0;  // 1-based position of the last breakable blank, 0 for none
  const int base = level + hanging_indent;
  int current = base;
  const std::string& bytes = c.chunks.bytes;

  auto write_line = [&](std::size_t n) {
    file.write(std::string_view(line).substr(0, n));
    file.end_line();
  };
  auto fresh_line = [&] {
    line.assign(4 * static_cast<std::size_t>(current), ' ');
    content = 0;
    break_pos = 0;
  };

  for (std::size_t pos = start; pos < bytes.size(); ++pos) {
    const auto b = static_cast<uint8_t>(bytes[pos]);
    switch (b) {
      case CHUNK_END:
        if (content > 0) write_line(line.size());
        return;
      case CHUNK_NEWLINE:
        if (content > 0) file.write(line);
        file.end_line();
        current = base;
        fresh_line();
        break;
      case CHUNK_PARAGRAPH:
        if (content > 0) file.write(line);
        file.end_line();
        file.end_line();
        fresh_line();
        break;
      case CHUNK_INDENT:
        line.append(4, ' ');
        ++current;
        break;
      case CHUNK_INLINE:
        break;
      default:
        line.push_back(b == CHUNK_HARD_SPACE ? ' ' : static_cast<char>(b));
        ++content;
        if (b == ' ') break_pos = line.size();
        if (line.size() > kWidth && break_pos > 0) {
          write_line(break_pos - 1);
          line.erase(0, break_pos);
          if (line.empty()) content = 0;
          line.insert(0, 4 * static_cast<std::size_t>(current), ' ');
          break_pos = 0;
        }
    }
  }
  // A chunk always ends with CHUNK_END; the end of the buffer ends it too.
  if (content > 0) write_line(line.size());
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

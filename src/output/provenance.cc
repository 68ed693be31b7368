/*
 * Ties output lines to source positions and decodes source bytes of mixed encodings to UTF-8.
 * trace_provenance hangs one Provenance on both output files; after that OutFile calls
 * note_direct_line as it ends a line itself, and keep_written as it hands bytes to the stream. The
 * lookups at and head_at binary-search the marks, so these must stay sorted by index.
 * SourceText::lines cuts the raw bytes again and decodes them through append_utf8.
 */
#include "output/provenance.h"

#include <algorithm>

#include "context.h"
#include "encoding/utf8.h"

namespace quv {

// Stores a copy, because begin_declaration later overwrites the position that direct points to.
void note_direct_line(LineOrigins& o) { o.lines.push_back(o.direct != nullptr ? *o.direct : SourcePos{}); }

// Text still in the OutFile's buffer is absent here until a flush.
void keep_written(LineOrigins& o, const char* p, std::size_t n) {
  if (o.text != nullptr && n > 0) o.text->append(p, n);
}

namespace {

// The length of the well-formed UTF-8 sequence at p (of at most n bytes),
// or 0 if none starts there.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n) {
  const unsigned char b = p[0];
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) len = 2;
  else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  }
  // Testing len against n first keeps p[1] from being read past the end when a lead byte comes
  // last.
  if (len == 0 || len > n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return len;
}

}  // namespace

void append_utf8(std::string& out, std::string_view bytes, bool utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    if (utf8 && p[i] >= 0x80) {
      if (const std::size_t len = utf8_sequence(p + i, bytes.size() - i)) {
        out.append(bytes.data() + i, len);
        i += len;
        continue;
      }
    }
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i]));
    } else {
      // Byte 0xE9, for example, becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
    }
    // After a malformed sequence only one byte is consumed, so the next may still start a valid
    // one.
    ++i;
  }
}

std::vector<std::string> SourceText::lines() const {
  std::vector<std::string> out;
  std::string_view rest(raw);
  rest = rest.substr(0, rest.find('\x1A'));
  auto reading = readings.begin();
  while (!rest.empty()) {
    const std::size_t stop = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, stop);
    std::size_t next = stop == std::string_view::npos ? rest.size() : stop + 1;
    if (stop != std::string_view::npos && rest[stop] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
    rest.remove_prefix(next);
    const auto number = static_cast<uint32_t>(out.size() + 1);
    while (reading != readings.end() && reading->line < number) ++reading;
    std::string& text = out.emplace_back();
    if (reading == readings.end() || reading->line != number) {
      append_utf8(text, line, false);
    } else if (!reading->utf8 && !reading->latin1.empty()) {
      append_utf8(text, reading->latin1, false);
    } else {
      // The min covers a line shorter than the mark.
      if (reading->bom) line.remove_prefix(std::min(line.size(), UTF8_BOM.size()));
      append_utf8(text, line, reading->utf8);
    }
  }
  return out;
}

SourcePos Provenance::at(std::size_t index) const {
  // With marks at 0, 5, 5 and 9, index 5 or 7 yields the second 5, while head_at(5) yields the
  // first.
  auto it = std::upper_bound(marks.begin(), marks.end(), index,
                             [](std::size_t i, const Mark& m) { return i < m.index; });
  return it == marks.begin() ? SourcePos{} : std::prev(it)->pos;
}

SourcePos Provenance::head_at(std::size_t index) const {
  auto it = std::lower_bound(marks.begin(), marks.end(), index,
                             [](const Mark& m, std::size_t i) { return m.index < i; });
  return it != marks.end() && it->index == index ? it->pos : at(index);
}

void trace_provenance(Context& c, Provenance& p, bool keep_text) {
  c.provenance = &p;
  // These point into p itself, so p must not be moved or copied elsewhere while tracing.
  p.main.direct = p.proto.direct = &p.direct;
  if (keep_text) {
    p.main.text = &p.main_text;
    p.proto.text = &p.proto_text;
    c.scanner.keep_source(&p.source);
  }
  c.main_out.trace(&p.main);
  c.proto_out.trace(&p.proto);
}

}  // namespace quv

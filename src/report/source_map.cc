#include "report/source_map.h"

#include "output/provenance.h"

namespace quv {

void append_vlq(std::string& out, long long value) {
  static constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The sign goes into the lowest bit; then five bits per digit, the lowest
  // first, each digit but the last with its continuation bit (32).
  unsigned long long v = value < 0 ? (static_cast<unsigned long long>(-value) << 1) | 1
                                   : static_cast<unsigned long long>(value) << 1;
  do {
    unsigned digit = static_cast<unsigned>(v & 31);
    v >>= 5;
    if (v != 0) digit |= 32;
    out.push_back(BASE64[digit]);
  } while (v != 0);
}

std::string json_string(std::string_view bytes) {
  std::string as_utf8;
  append_utf8(as_utf8, bytes, true);
  std::string out = "\"";
  for (char ch : as_utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 0x20) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

std::string source_map(const std::vector<SourcePos>& lines, std::string_view file, std::string_view source) {
  std::string m = "{\"version\":3,\"file\":" + json_string(file) + ",\"sources\":[" + json_string(source) +
                  "],\"names\":[],\"mappings\":\"";
  // Source line and column count from 0 in the map, from 1 in SourcePos;
  // each segment gives them as the difference to the segment before.
  long long line = 0, column = 0;
  bool first = true;
  for (const SourcePos& p : lines) {
    if (!first) m.push_back(';');
    first = false;
    if (p.line == 0) continue;
    const long long l = static_cast<long long>(p.line) - 1;
    const long long c = p.column == 0 ? 0 : static_cast<long long>(p.column) - 1;
    m.push_back('A');  // generated column 0
    m.push_back('A');  // source 0, the only one
    append_vlq(m, l - line);
    append_vlq(m, c - column);
    line = l;
    column = c;
  }
  m += "\"}\n";
  return m;
}

}  // namespace quv

// In-memory translation contexts for tests: a source text in, the chunk
// buffer and both output files readable as strings. Nothing touches the disk.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "context.h"
#include "util/latin1.h"

namespace quv::test {

// A context over an in-memory source. Lines in "source" may end in "\n";
// the predefined names are registered unless "predefined" is false.
class TestContext {
 public:
  explicit TestContext(std::string_view source = "", bool predefined = true)
      : src_(std::string(source)), ctx_(src_, main_, proto_, console_) {
    if (predefined) register_predefined_names(ctx_);
  }
  Context& operator*() { return ctx_; }
  Context* operator->() { return &ctx_; }
  Context& ctx() { return ctx_; }

  // Flushes and returns what was written so far.
  std::string main() { ctx_.main_out.flush(); return main_.str(); }
  std::string proto() { ctx_.proto_out.flush(); return proto_.str(); }
  std::string console() { ctx_.console.flush(); return console_.str(); }
  // The main output file as UTF-8, to compare with readable expectations.
  std::string main_utf8() { return latin1_to_utf8(main()); }

  // The chunk bytes from "start" up to (not including) the next CHUNK_END.
  std::string chunk(std::size_t start = 1) const {
    const std::string& b = ctx_.chunks.bytes;
    std::size_t end = b.find('\0', start);
    if (end == std::string::npos || end > ctx_.chunks.chunk_pos) end = ctx_.chunks.chunk_pos;
    return b.substr(start, end - start);
  }
  // Resets the chunk buffer the way a declaration translator does.
  void reset_chunks() { ctx_.chunks.chunk_pos = 1; }

 private:
  std::istringstream src_;
  std::ostringstream main_, proto_, console_;
  Context ctx_;
};

// The tokens "first" to "last" of the last scan (to the main scan's last
// token by default) as "text@line:column", joined by blanks; quoted texts by
// their pool contents (Latin-1).
inline std::string positions(Context& c, int first = 1, int last = -1) {
  if (last < 0) last = token_count(c);
  std::string s;
  for (int i = first; i <= last; ++i) {
    if (i > first) s += ' ';
    s += is_text(c, i) ? std::string(quoted_text(c, i)) : std::string(token_text(c, i));
    const SourcePos p = token_pos(c, i);
    s.append("@").append(std::to_string(p.line)).append(":").append(std::to_string(p.column));
  }
  return s;
}

// The bytes of a file; empty if it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether QUV_UPDATE=1 asks the golden tests to rewrite their expected files
// instead of comparing with them.
inline bool update_mode() {
  const char* u = std::getenv("QUV_UPDATE");
  return u != nullptr && std::string(u) == "1";
}

// Joins lines with CR LF after each, as output files hold them.
inline std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (auto l : lines) {
    s.append(l);
    s.append("\r\n");
  }
  return s;
}

// The chunk bytes with control bytes made visible: CHUNK_INDENT as "⇥",
// CHUNK_NEWLINE as "↵", CHUNK_PARAGRAPH as "¶", CHUNK_INLINE as "[i]",
// CHUNK_BLOCK as "[b]", CHUNK_HARD_SPACE as "~"; other bytes stay (Latin-1).
inline std::string visible(std::string_view chunk) {
  std::string s;
  for (unsigned char b : chunk) {
    switch (b) {
      case 9: s += "\xe2\x87\xa5"; break;
      case 13: s += "\xe2\x86\xb5"; break;
      case 10: s += "\xc2\xb6"; break;
      case 127: s += "[i]"; break;
      case 255: s += "[b]"; break;
      case 160: s += "~"; break;
      default: s += static_cast<char>(b);
    }
  }
  return s;
}

}  // namespace quv::test

/*
 * Buffers a property's text or code as a chunk, but writes a declaration's head straight to the
 * output files.
 */
#include "decl/declaration.h"

#include "context.h"
#include "texts/texts.h"

namespace quv {

// Callers store chunk_pos in chunk_starts first, so the chunk begins with the byte appended here.
void read_text_or_code(Context& c) {
  if (token_text(c, 2) == "ausf") {
    append_byte(c, CHUNK_BLOCK);
    translate_statements(c);
  } else {
    translate_token_text(c, true, 2);
    append_byte(c, CHUNK_END);
  }
}

void write_head(Context& c, std::string_view proto_kind, std::string_view word,
                std::string_view name, std::string_view location) {
  if (!proto_kind.empty()) {
    c.proto_out.write("#proto ");
    c.proto_out.write(proto_kind);
    c.proto_out.write(" ");
    c.proto_out.line(name);
  }
  OutFile& out = c.main_out;
  out.write(word);
  out.write(" ");
  out.write(name);
  if (!location.empty()) {
    out.write(" in ");
    out.write(location);
  }
  // The brace stays open until the caller has written the properties.
  out.line(" {");
}

}  // namespace quv

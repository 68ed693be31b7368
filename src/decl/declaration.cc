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

namespace {

void report_repeated(Context& c, SourcePos at, std::string_view word, SourcePos counts) {
  if (Finding* f = report(c, WARN_PROPERTY_REPEATED, at, word)) {
    f->length = static_cast<uint32_t>(word.size());
    f->related = counts;
    f->related_text = "diese Zeile gilt";
  }
}

}  // namespace

void note_property_replaced(Context& c, int number, std::string_view word) {
  if (number <= 0 || number >= PROPERTIES_NOTED) return;
  Warnings::GivenLine& g = c.warnings.given[number];
  const SourcePos here = token_pos(c, 1);
  if (g.pos.line != 0) report_repeated(c, g.pos, g.word, here);
  g = {here, word};
}

void note_property_kept(Context& c, int number, std::string_view word) {
  if (number <= 0 || number >= PROPERTIES_NOTED) return;
  Warnings::GivenLine& g = c.warnings.given[number];
  const SourcePos here = token_pos(c, 1);
  if (g.pos.line != 0) report_repeated(c, here, word, g.pos);
  else g = {here, word};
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

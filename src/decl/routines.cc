// Routines and answers: "aktion"/"weg" become a routine without parameters
// or, marked with "*", an object whose daemon runs the code; "antwort"
// becomes a text constant in the prototype file.
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "decl/declaration.h"
#include "names/name_table.h"
#include "output/chunks.h"
#include "output/outfile.h"
#include "scanner/scanner.h"
#include "texts/texts.h"
#include "util/latin1.h"

namespace quv {

namespace {

// Reads up to the next line with tokens (the reader's "#end" has one).
void skip_empty_lines(Context& c) {
  do scan_line(c);
  while (token_count(c) == 0);
}

// The first line after the head opens the code and is not looked at; the
// statements follow up to "endeausf". At the end of the source the chunk
// stays empty and the reader's "#end" goes back to the driver.
void read_code(Context& c) {
  const SourcePos head = token_pos(c, 1);
  skip_empty_lines(c);
  if (leave_end_of_source(c)) report(c, WARN_CODE_UNCLOSED, head);
  else translate_statements(c);
}

}  // namespace

// aktion|weg NAME [*] / ausf / ... / endeausf
void translate_routine(Context& c) {
  const bool unnamed = token_text(c, 2) == "*";
  const bool daemon = unnamed || token_text(c, 3) == "*";
  const std::string name = translate_name(c, token_text(c, 2));
  OutFile& out = c.main_out;
  c.chunks.chunk_pos = 1;
  if (daemon) {
    if (unnamed)
      out.line("Objekt {");
    else
      write_head(c, "", "Objekt", name);
    out.line("    Dämon = {"_l1);
    read_code(c);
    emit_chunk(c, out, 2, 0, "", 1);
    out.line("    }");
    out.line("    init = { Dämon_An(selbst); }"_l1);
    out.line("}");
  } else {
    write_head(c, "Routine", "Routine", name);
    read_code(c);
    emit_chunk(c, out, 1, 0, "", 1);
    out.line("}");
  }
  out.end_line();
}

// antwort NAME / besch 'Text'
void translate_answer(Context& c) {
  std::string prefix = "Konstante ";
  prefix += translate_name(c, token_text(c, 2));
  prefix += " = ";
  c.chunks.chunk_pos = 1;
  const SourcePos head = token_pos(c, 2);
  std::string name;  // for the warning: the line is gone once the next one is read
  if (reporting(c)) name = token_text(c, 2);
  skip_empty_lines(c);
  if (token_text(c, 1) != "besch") {  // no answer text: the line is the next declaration
    report(c, WARN_ANSWER_DROPPED, head, name);
    line_ends_declaration(c);
    return;
  }
  translate_token_text(c, false, 2);
  append_byte(c, CHUNK_END);
  emit_chunk(c, c.proto_out, 0, 1, prefix, 1);
  c.proto_out.end_line();
}

}  // namespace quv

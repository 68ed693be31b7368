// Text blocks and footnotes: a routine with the parameter n that writes the
// entry of number n, chosen by a switch.
#include <cstdint>
#include <string>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "decl/declaration.h"
#include "output/chunks.h"
#include "output/outfile.h"
#include "scanner/scanner.h"
#include "texts/texts.h"
#include "util/latin1.h"

namespace quv {

// block N | fussnoten / N 'Text' ... up to the first line that is no entry
void translate_text_block(Context& c) {
  OutFile& out = c.main_out;
  if (token_text(c, 1) == "fussnoten") {
    out.line("Routine Fußnoten(n) {"_l1);
  } else {
    out.write("Routine Textblock_");
    out.write(format_number(parse_number(token_text(c, 2))));
    out.line("(n) {");
  }
  out.line("    jenach (n) {");
  std::string prefix;
  for (;;) {
    scan_line(c);
    if (token_count(c) == 0) continue;
    // A word, a negative number or 0 ends the block; every entry number
    // above 0 is written whole. K.O.B. keeps entry numbers in a byte, which
    // would end the block at entry 256 and lose that entry without a word.
    const int32_t entry = parse_number(token_text(c, 1));
    if (entry <= 0) break;
    c.chunks.chunk_pos = 1;
    mark_source(c, 1);
    translate_token_text(c, false, 2);
    append_byte(c, CHUNK_END);
    prefix = format_number(entry);
    prefix += ": ";
    emit_chunk(c, out, 1, 1, prefix, 1);
  }
  line_ends_declaration(c);
  out.line("    }");
  out.line("}");
  out.end_line();
}

}  // namespace quv

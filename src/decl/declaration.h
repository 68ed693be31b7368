// The skeleton shared by the declarations that span several lines (objects,
// rooms, commands): a head line, property lines each recognised by its first
// word and collected as chunks, and, at the first line that is none of their
// properties, the whole declaration written in the target's property order.
//
// Each of them has
//   - a property table of {word, number, form} rows: "number" indexes the
//     declaration's chunk_starts, "form" says how the line is read;
//   - chunk_starts, the chunk start of each property by number, 0 while the
//     property is absent (index 0 is never a property);
//   - a read half, read_properties with the declaration's own line reader;
//   - a write half, which writes the chunks and what else was collected in
//     the target's order, reading no more lines.
#pragma once

#include <string_view>

#include "code/code.h"
#include "context.h"

namespace quv {

// One row of a property table.
template <typename Form>
struct PropertyWord {
  std::string_view word;
  int number;  // the property's index in chunk_starts
  Form form;
};

// The first word of the current line ends the declaration being read: it is
// none of its properties. The line itself is left for the dispatcher.
inline void line_ends_declaration(Context& c) { c.scanner.repeat_line = true; }

// Reads the property lines that follow a declaration's head line. Lines
// without tokens are skipped. "find" gives the property row of the line,
// or nullptr for a line that is none of the declaration's properties;
// "read" reads a property line. The line that ends the declaration, a
// foreign line or the end of the source, is left for the dispatcher.
// "rows", the declaration's property table, gives the warnings a property
// word to hint at when a line that ends the declaration is a typing error.
template <typename Find, typename Read, typename Rows>
void read_properties(Context& c, Find&& find, Read&& read, const Rows& rows) {
  for (;;) {
    scan_line(c);
    if (token_count(c) == 0) continue;
    // The reader's "#end" is never a property, even where a game declared
    // "#end" as a direction: the reader would deliver it for ever.
    if (leave_end_of_source(c)) {
      mark_declaration(c);
      return;
    }
    const auto* property = find(token_text(c, 1));
    if (property == nullptr) {
      if (reporting(c)) {
        std::string_view hint;
        if (token(c, 1).kind == TOKEN_WORD)
          hint = closest_word(token_text(c, 1), rows, [](const auto& r) { return r.word; });
        note_declaration_end(c, hint);
      }
      line_ends_declaration(c);
      // What the declaration appends once its lines are read stands for
      // its keyword line.
      mark_declaration(c);
      return;
    }
    mark_source(c, 1);
    read(*property);
  }
}

// For the warnings, where the translation keeps a property of an object
// or a room once: the current line gives property "number" (1 to 32) with
// "word" (a constant of the property table). note_property_replaced: a
// line that gave it before no longer counts, which is reported there.
// note_property_kept: the line before counts and this one is dropped,
// which is reported here. Only while findings are reported.
void note_property_replaced(Context& c, int number, std::string_view word);
void note_property_kept(Context& c, int number, std::string_view word);

// name|besch|... 'text' / name|besch|... ausf ... endeausf: a text, with
// its mark byte, or code in the block form (CHUNK_BLOCK first).
void read_text_or_code(Context& c);

// The two head lines of a declaration: "#proto KIND NAME" in the prototype
// file, none for an empty "proto_kind"; then "WORD NAME {" in the main
// output file, or "WORD NAME in LOCATION {" when a location is given.
void write_head(Context& c, std::string_view proto_kind, std::string_view word,
                std::string_view name, std::string_view location = {});

}  // namespace quv

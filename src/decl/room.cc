// Rooms and room classes: property lines are collected as chunks and the
// room is written in the target's fixed property order once a foreign line
// ends it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "texts/texts.h"
#include "util/keyword_index.h"
#include "util/latin1.h"

namespace quv {
namespace {

constexpr int ROOM_NAME = 1, ROOM_DESCRIPTION = 2, ROOM_BEFORE = 3, ROOM_AFTER = 4;
constexpr int ROOM_DEFAULT_EXIT = 5, ROOM_FIRST_EXIT = 6, ROOM_LAST_EXIT = 17;
constexpr int ROOM_FIRST_DIRECTION = 18, ROOM_LAST_DIRECTION = 28;
constexpr int ROOM_ATTRIBUTES = 32;
constexpr int ROOM_DROPPED = -1;  // a declared direction beyond the eleventh

// Keywords of the property lines by number; the exits 6..17 in target order.
constexpr std::string_view kRoomKeywords[] = {
    "", "name", "besch", "vorausf", "nachausf", "std", "n", "no", "o", "so",
    "s", "sw", "w", "nw", "h", "r", "rein", "raus"};

constexpr KeywordIndex kKeywordIndex(kRoomKeywords, [](const std::string_view& w) { return w; });

// The number of a property keyword, or 0.
int keyword_number(std::string_view w) { return std::max(kKeywordIndex.find(w), 0); }

std::string_view exit_name(int number) {
  static constexpr std::string_view kExits[] = {
      "Norden", "Nordosten", "Osten", "Südosten"_l1, "Süden"_l1, "Südwesten"_l1,
      "Westen", "Nordwesten", "hoch", "runter", "rein", "raus"};
  return kExits[number - ROOM_FIRST_EXIT];
}

// The property number of token 1: a keyword, "attr", the next free number
// for a declared direction (ROOM_DROPPED once all eleven are taken), or 0.
int room_property(Context& c, int& next_direction) {
  std::string_view word = token_text(c, 1);
  if (int n = keyword_number(word)) return n;
  if (word == "attr") return ROOM_ATTRIBUTES;
  if (lookup_kind(c, word) != KIND_DIRECTION) return 0;
  if (next_direction > ROOM_LAST_DIRECTION) return ROOM_DROPPED;
  return next_direction++;
}

// name|besch 'text' / name|besch ausf ... endeausf
void room_text_or_code(Context& c) {
  if (token_text(c, 2) == "ausf") {
    append_byte(c, CHUNK_BLOCK);
    translate_statements(c);
  } else {
    translate_token_text(c, true, 2);
    append_byte(c, CHUNK_END);
  }
}

// attr [/] A {[/] B}
void room_attributes(Context& c) {
  int count = token_count(c);
  append_text(c, "ist ");
  bool first = true;
  for (int k = 2; k <= count; ++k) {
    bool negated = token_text(c, k) == "/";
    if (negated && ++k > count) break;  // a dangling "/" negates nothing
    if (!first) append_text(c, ", ");
    if (negated) append_text(c, "nicht ");
    append_name(c, token_text(c, k));
    first = false;
  }
  append_text(c, ";");
  append_byte(c, CHUNK_NEWLINE);
}

}  // namespace

// raum|raumklasse NAME [( KLASSE )] / name 'text'|ausf / besch 'text'|ausf /
// vorausf ... endeausf / nachausf ... endeausf / n|no|...|raus|std ZIEL /
// RICHTUNG ZIEL / attr [/] ATTR ...
void translate_room(Context& c) {
  std::size_t starts[33] = {};
  c.chunks.chunk_pos = 1;
  std::string name = translate_name(c, token_text(c, 2));
  std::string header = "Raum", base;
  if (token_count(c) > 2 && token_text(c, 3) == "(")
    header = translate_name(c, token_text(c, 4));
  if (token_text(c, 1) == "raumklasse") {
    base = header;
    header = "Klasse";
    register_name(c, token_text(c, 2), name, KIND_CLASS);
  }
  int next_direction = ROOM_FIRST_DIRECTION;

  for (;;) {
    scan_line(c);
    if (token_count(c) == 0) continue;
    // The end of the source ends the room, even where "#end" was declared
    // as a direction: the reader delivers that line for ever, and a room
    // drops direction lines beyond the eleventh without ending.
    if (c.scanner.at_end_of_file) break;
    int number = room_property(c, next_direction);
    if (number == 0) break;
    if (number != ROOM_DROPPED) {
      starts[number] = c.chunks.chunk_pos;
      if (number == ROOM_NAME || number == ROOM_DESCRIPTION) {
        room_text_or_code(c);
      } else if (number == ROOM_BEFORE || number == ROOM_AFTER) {
        translate_statements(c);
      } else if (number <= ROOM_LAST_EXIT) {
        append_name(c, token_text(c, 2));
        append_text(c, ";");
        append_byte(c, CHUNK_END);
      } else if (number <= ROOM_LAST_DIRECTION) {
        append_text(c, "    ");
        append_name(c, token_text(c, 1));
        append_text(c, " = ");
        append_name(c, token_text(c, 2));
        append_text(c, ";");
        append_byte(c, CHUNK_END);
      } else {
        room_attributes(c);
      }
    }
    append_byte(c, CHUNK_END);
  }
  append_byte(c, CHUNK_END);

  OutFile& out = c.main_out;
  if (header != "Klasse") {
    c.proto_out.write("#proto Objekt ");
    c.proto_out.line(name);
  }
  out.write(header);
  out.write(" ");
  out.write(name);
  out.line(" {");
  if (!base.empty()) {
    out.write("    beerbt ");
    out.write(base);
    out.line(";");
  }
  emit_property(c, starts[ROOM_NAME], "Name");
  emit_property(c, starts[ROOM_DESCRIPTION], "Beschreibung");
  emit_block(c, starts[ROOM_BEFORE], "Vorreaktion");
  emit_block(c, starts[ROOM_AFTER], "Nachreaktion");
  out.line("    Ausgänge = {"_l1);
  for (int n = ROOM_FIRST_EXIT; n <= ROOM_LAST_EXIT; ++n) emit_answer(c, starts[n], exit_name(n));
  emit_answer(c, starts[ROOM_DEFAULT_EXIT], "sonst");
  out.line("    }");
  for (int n = ROOM_FIRST_DIRECTION; n <= ROOM_LAST_DIRECTION; ++n)
    if (starts[n] != 0) emit_chunk(c, out, 0, 1, "", starts[n]);
  if (starts[ROOM_ATTRIBUTES] != 0) emit_chunk(c, out, 1, 1, "", starts[ROOM_ATTRIBUTES]);
  out.line("}");
  out.end_line();
  c.scanner.repeat_line = true;
}

}  // namespace quv

// Rooms and room classes: property lines are collected as chunks and the
// room is written in the target's fixed property order once a foreign line
// ends it.
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "decl/declaration.h"
#include "texts/texts.h"
#include "util/keyword_index.h"
#include "util/latin1.h"

namespace quv {
namespace {

// Property numbers, the indices of chunk_starts. A room holds up to eleven
// lines in directions that the game declared, numbered in line order.
constexpr int ROOM_NAME = 1, ROOM_DESCRIPTION = 2, ROOM_BEFORE = 3, ROOM_AFTER = 4;
constexpr int ROOM_DEFAULT_EXIT = 5, ROOM_FIRST_EXIT = 6, ROOM_LAST_EXIT = 17;
constexpr int ROOM_FIRST_DIRECTION = 18, ROOM_LAST_DIRECTION = 28;
constexpr int ROOM_ATTRIBUTES = 32;
constexpr int ROOM_PROPERTIES = 32;

// How a property line is read.
enum class RoomLine : uint8_t {
  TEXT_OR_CODE,  // name|besch 'text' / name|besch ausf ... endeausf
  CODE,          // vorausf|nachausf ... endeausf
  EXIT,          // n|no|...|raus|std ZIEL
  DIRECTION,     // RICHTUNG ZIEL, in a direction that the game declared
  ATTRIBUTES,    // attr [/] ATTR ...
};

using RoomProperty = PropertyWord<RoomLine>;

// ORDER: by number; the exits 6..17 stand in the target's order of exits,
// the order of ROOM_EXITS.
constexpr RoomProperty ROOM_PROPERTY_WORDS[] = {
    {"name", ROOM_NAME, RoomLine::TEXT_OR_CODE},
    {"besch", ROOM_DESCRIPTION, RoomLine::TEXT_OR_CODE},
    {"vorausf", ROOM_BEFORE, RoomLine::CODE},
    {"nachausf", ROOM_AFTER, RoomLine::CODE},
    {"std", ROOM_DEFAULT_EXIT, RoomLine::EXIT},
    {"n", 6, RoomLine::EXIT},
    {"no", 7, RoomLine::EXIT},
    {"o", 8, RoomLine::EXIT},
    {"so", 9, RoomLine::EXIT},
    {"s", 10, RoomLine::EXIT},
    {"sw", 11, RoomLine::EXIT},
    {"w", 12, RoomLine::EXIT},
    {"nw", 13, RoomLine::EXIT},
    {"h", 14, RoomLine::EXIT},
    {"r", 15, RoomLine::EXIT},
    {"rein", 16, RoomLine::EXIT},
    {"raus", ROOM_LAST_EXIT, RoomLine::EXIT},
    {"attr", ROOM_ATTRIBUTES, RoomLine::ATTRIBUTES},
};

// The target names of the exits 6..17.
constexpr std::string_view ROOM_EXITS[] = {
    "Norden", "Nordosten", "Osten", "Südosten"_l1, "Süden"_l1, "Südwesten"_l1,
    "Westen", "Nordwesten", "hoch", "runter", "rein", "raus"};

constexpr bool rows_follow_numbers() {
  for (int k = 0; k < ROOM_LAST_EXIT; ++k)
    if (ROOM_PROPERTY_WORDS[k].number != k + 1) return false;
  for (int n = ROOM_DEFAULT_EXIT; n <= ROOM_LAST_EXIT; ++n)
    if (ROOM_PROPERTY_WORDS[n - 1].form != RoomLine::EXIT) return false;
  return true;
}
static_assert(rows_follow_numbers(), "the rows 1..17 stand in the order of their numbers");
static_assert(std::size(ROOM_EXITS) == ROOM_LAST_EXIT - ROOM_FIRST_EXIT + 1, "one target name per exit");
static_assert(ROOM_LAST_DIRECTION < ROOM_ATTRIBUTES && ROOM_ATTRIBUTES <= ROOM_PROPERTIES);

constexpr KeywordIndex ROOM_INDEX(ROOM_PROPERTY_WORDS, [](const RoomProperty& p) { return p.word; });

// A line whose first word is a declared direction; its number is the next
// free one of the room.
constexpr RoomProperty ROOM_DECLARED_DIRECTION = {"", 0, RoomLine::DIRECTION};

// What one room collects while its lines are read.
struct RoomDecl {
  std::string name;
  std::string header = "Raum";  // the word that opens the block
  std::string base;             // the class a room class inherits from
  std::size_t chunk_starts[ROOM_PROPERTIES + 1] = {};
  int next_direction = ROOM_FIRST_DIRECTION;
};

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

// Reads one property line into its chunk; every line's chunk is followed by
// one more CHUNK_END.
void read_room_property(Context& c, RoomDecl& d, const RoomProperty& p) {
  int number = p.number;
  if (p.form == RoomLine::DIRECTION) {
    // Beyond the eleventh such line, the line is read and dropped.
    number = d.next_direction <= ROOM_LAST_DIRECTION ? d.next_direction++ : 0;
    if (number == 0) report(c, WARN_DIRECTION_DROPPED, token_pos(c, 1), token_text(c, 1));
  }
  if (p.form == RoomLine::EXIT || p.form == RoomLine::DIRECTION)
    note_use(c, USE_EXIT, token_pos(c, 2), token_text(c, 2));
  if (number != 0) {
    // Declared directions each take a number of their own; every other
    // property is kept once, the last line that gives it.
    if (p.form != RoomLine::DIRECTION && reporting(c)) note_property_replaced(c, number, p.word);
    d.chunk_starts[number] = c.chunks.chunk_pos;
    switch (p.form) {
      case RoomLine::TEXT_OR_CODE:
        read_text_or_code(c);
        break;
      case RoomLine::CODE:
        translate_statements(c);
        break;
      case RoomLine::EXIT:
        append_name(c, token_text(c, 2));
        append_text(c, ";");
        append_byte(c, CHUNK_END);
        break;
      case RoomLine::DIRECTION:
        append_text(c, "    ");
        append_name(c, token_text(c, 1));
        append_text(c, " = ");
        append_name(c, token_text(c, 2));
        append_text(c, ";");
        append_byte(c, CHUNK_END);
        break;
      case RoomLine::ATTRIBUTES:
        room_attributes(c);
        break;
    }
  }
  append_byte(c, CHUNK_END);
}

// The room in the target's property order.
void write_room(Context& c, const RoomDecl& d) {
  OutFile& out = c.main_out;
  write_head(c, d.header == "Klasse" ? "" : "Objekt", d.header, d.name);
  if (!d.base.empty()) {
    out.write("    beerbt ");
    out.write(d.base);
    out.line(";");
  }
  emit_property(c, d.chunk_starts[ROOM_NAME], "Name");
  emit_property(c, d.chunk_starts[ROOM_DESCRIPTION], "Beschreibung");
  emit_block(c, d.chunk_starts[ROOM_BEFORE], "Vorreaktion");
  emit_block(c, d.chunk_starts[ROOM_AFTER], "Nachreaktion");
  out.line("    Ausgänge = {"_l1);
  for (int n = ROOM_FIRST_EXIT; n <= ROOM_LAST_EXIT; ++n)
    emit_answer(c, d.chunk_starts[n], ROOM_EXITS[n - ROOM_FIRST_EXIT]);
  emit_answer(c, d.chunk_starts[ROOM_DEFAULT_EXIT], "sonst");
  out.line("    }");
  for (int n = ROOM_FIRST_DIRECTION; n <= ROOM_LAST_DIRECTION; ++n)
    if (d.chunk_starts[n] != 0) emit_chunk(c, out, 0, 1, "", d.chunk_starts[n]);
  if (d.chunk_starts[ROOM_ATTRIBUTES] != 0)
    emit_chunk(c, out, 1, 1, "", d.chunk_starts[ROOM_ATTRIBUTES]);
  out.line("}");
  out.end_line();
}

}  // namespace

// raum|raumklasse NAME [( KLASSE )] / name 'text'|ausf / besch 'text'|ausf /
// vorausf ... endeausf / nachausf ... endeausf / n|no|...|raus|std ZIEL /
// RICHTUNG ZIEL / attr [/] ATTR ...
void translate_room(Context& c) {
  RoomDecl d;
  c.chunks.chunk_pos = 1;
  d.name = translate_name(c, token_text(c, 2));
  if (token_count(c) > 2 && token_text(c, 3) == "(") {
    note_use(c, USE_CLASS, token_pos(c, 4), token_text(c, 4));
    d.header = translate_name(c, token_text(c, 4));
  }
  if (token_text(c, 1) == "raumklasse") {
    d.base = d.header;
    d.header = "Klasse";
    register_name(c, token_text(c, 2), d.name, KIND_CLASS);
  }

  read_properties(
      c,
      [&](std::string_view word) -> const RoomProperty* {
        // Only a word that is no keyword can be a declared direction.
        if (const int k = ROOM_INDEX.find(word); k >= 0) return &ROOM_PROPERTY_WORDS[k];
        return lookup_kind(c, word) == KIND_DIRECTION ? &ROOM_DECLARED_DIRECTION : nullptr;
      },
      [&](const RoomProperty& p) { read_room_property(c, d, p); }, ROOM_PROPERTY_WORDS);
  append_byte(c, CHUNK_END);  // the chunk end of the line that ended the room

  write_room(c, d);
}

bool is_room_property(std::string_view word) { return ROOM_INDEX.find(word) >= 0; }

}  // namespace quv

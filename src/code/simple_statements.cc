// The one-line statements of action code: texts, assignments, moves, calls,
// queries and the end of the game. Each reads its arguments from the token
// after its keyword and writes one target line, ended by CHUNK_NEWLINE;
// tokens after its last argument are ignored.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "names/name_table.h"
#include "output/chunks.h"
#include "scanner/scanner.h"
#include "texts/texts.h"
#include "util/keyword_index.h"

namespace quv {

int32_t parse_number(std::string_view text) {
  uint32_t base = 10;
  if (!text.empty() && text[0] == '#') { base = 2; text.remove_prefix(1); }
  int32_t value = 0;
  for (std::size_t k = 0; k < text.size() && value >= 0; ++k) {
    unsigned digit = static_cast<unsigned char>(text[k]) - '0';
    if (digit >= base) return -1;
    // 32-bit arithmetic that wraps: an overflow shows as a negative value.
    value = static_cast<int32_t>(static_cast<uint32_t>(value) * base + digit);
  }
  return value;
}

std::string format_number(int32_t value) { return std::to_string(value); }

namespace {

struct Statement;
using Handler = void (*)(Context& c, int& i, const Statement& s);

// A statement keyword with its handler and the target words that tell the
// keywords of one handler apart.
struct Statement {
  std::string_view keyword;
  Handler handler;
  std::string_view word = {}, word2 = {};
};

bool in_line(const Context& c, int i) { return i <= token_count(c); }

// A reference that must name something the game declares; one with a
// member ("raum . mutterobj") names a relative and is left alone.
void note_reference(Context& c, NameUse use, int i) {
  if (reporting(c) && token(c, i).kind == TOKEN_WORD && token_text(c, i + 1) != ".")
    note_use(c, use, token_pos(c, i), token_text(c, i));
}

// Skips the word at "i" if it is "word".
void skip_word(const Context& c, int& i, std::string_view word) {
  if (token_text(c, i) == word) ++i;
}

// "Textblock_" and the number of the text block given by token "i".
void append_text_block(Context& c, int& i) {
  append_text(c, "Textblock_");
  append_text(c, format_number(parse_number(token_text(c, i))));
  ++i;
}

// text 'Text' / text N R
void text_statement(Context& c, int& i, const Statement&) {
  if (is_text(c, i)) { translate_text(c, false, token(c, i).offset); return; }
  append_text_block(c, i);
  append_byte(c, '(');
  append_reference(c, i);
  append_text(c, ");");
}

// stop ['Text']
void stop_statement(Context& c, int& i, const Statement&) {
  if (!is_text(c, i)) { append_text(c, "stop;"); return; }
  append_text(c, "stop ");
  translate_text(c, false, token(c, i).offset);
}

// gehezu [in] [auf] R
void go_to(Context& c, int& i, const Statement&) {
  skip_word(c, i, "in");
  skip_word(c, i, "auf");
  append_text(c, "gehe_Zu(");
  note_reference(c, USE_GO_TO, i);
  append_reference(c, i);
  append_text(c, ");");
}

// attrhin|attrzu|attrweg R1 R2
void attribute_statement(Context& c, int& i, const Statement& s) {
  append_text(c, "mache ");
  append_reference(c, i);
  append_text(c, s.word);
  append_reference(c, i);
  append_byte(c, ';');
}

// ausf NAME / ausf R1 R2 ...
void call_statement(Context& c, int& i, const Statement&) {
  note_reference(c, USE_ROUTINE, i);
  if (i > token_count(c) && reporting(c)) {
    const Token& keyword = token(c, i - 1);
    if (Finding* f = report(c, WARN_CALL_WITHOUT_NAME, keyword.pos, keyword.text)) f->length = 4;
  }
  if (i >= token_count(c)) {
    append_name(c, token_text(c, i));
    append_text(c, "();");
    return;
  }
  append_text(c, "Ausf(");
  for (bool first = true; in_line(c, i); first = false) {
    if (!first) append_text(c, ", ");
    append_reference(c, i);
  }
  append_text(c, ");");
}

// gewonnen / gestorben
void game_end(Context& c, int&, const Statement& s) { append_text(c, s.word); }

// zufall R N ... / zufall R ( N ... )
void random_statement(Context& c, int& i, const Statement&) {
  append_reference(c, i);
  append_text(c, " = Zufall");
  if (token_text(c, i) == "(") ++i;
  else append_text(c, "szahl");
  append_byte(c, '(');
  for (bool first = true; in_line(c, i) && token_text(c, i) != ")"; first = false) {
    if (!first) append_text(c, ", ");
    append_reference(c, i);
  }
  append_text(c, ");");
}

// objzust R offen|geschlossen|abgeschlossen|ein|aus|ZUSTAND
void object_state(Context& c, int& i, const Statement&) {
  std::string thing = translate_reference(c, i);
  std::string_view word = token_text(c, i);
  if (StateCode s = state_code(word)) {
    append_text(c, "mache ");
    append_text(c, thing);
    append_byte(c, ' ');
    append_text(c, state_phrase(s));
  } else {
    // A declared state keeps its source spelling.
    append_text(c, thing);
    append_text(c, ".Zustand = ");
    append_text(c, word);
  }
  append_byte(c, ';');
}

// mutterobj|stammobj|stammraum R1 R2
void containment_query(Context& c, int& i, const Statement& s) {
  append_reference(c, i);
  append_text(c, s.word);
  append_reference(c, i);
  append_text(c, ");");
}

// seiraum|seiritg R1 R2 R3
void map_query(Context& c, int& i, const Statement& s) {
  append_reference(c, i);
  append_text(c, s.word);
  append_reference(c, i);
  append_text(c, ", ");
  append_reference(c, i);
  append_text(c, ");");
}

// zufallstext N R1 R2
void random_text(Context& c, int& i, const Statement&) {
  append_text_block(c, i);
  append_text(c, "(Zufallszahl(");
  append_reference(c, i);
  append_text(c, ", ");
  append_reference(c, i);
  append_text(c, "));");
}

// seibed R ( ... )
void condition_value(Context& c, int& i, const Statement&) {
  append_reference(c, i);
  append_text(c, " = (");
  translate_condition(c, i, false);
  append_text(c, ");");
}

// lokal|lokale [typ] NAME ...
void local_statement(Context& c, int& i, const Statement&) {
  for (std::string_view type : {"flagge", "objvar", "raumvar", "ritgvar", "befvar", "zustvar"})
    skip_word(c, i, type);
  for (bool first = true; in_line(c, i); first = false, ++i) {
    append_text(c, first ? "lokal " : ", ");
    note_local(c, token_text(c, i));
    append_name(c, token_text(c, i));
  }
  append_byte(c, ';');
}

// objnach R1 [in] [auf] R2
void move_object(Context& c, int& i, const Statement&) {
  append_text(c, "verschiebe ");
  note_reference(c, USE_MOVE, i);
  append_reference(c, i);
  skip_word(c, i, "in");
  skip_word(c, i, "auf");
  append_text(c, " nach ");
  note_reference(c, USE_MOVE, i);
  append_reference(c, i);
  append_byte(c, ';');
}

// absatz
void paragraph(Context& c, int&, const Statement&) { append_text(c, "\"\\p\";"); }

// sei|inkr|dekr|mult|div|mod|bitand|bitor|setze|loesche R1 [R2]: the
// statement's word stands alone, word2 before a second operand.
void assignment(Context& c, int& i, const Statement& s) {
  append_reference(c, i);
  // "setze" and "loesche" take no value: a second operand is ignored.
  if (!in_line(c, i) || s.word2.empty()) {
    append_text(c, s.word);
  } else {
    append_text(c, s.word2);
    append_reference(c, i);
  }
  append_byte(c, ';');
}

// Each keyword stands once.
constexpr Statement STMT_STATEMENTS[] = {
    {"text", text_statement},
    {"stop", stop_statement},
    {"gehezu", go_to},
    {"sei", assignment, "", " = "},
    {"inkr", assignment, "++", " += "},
    {"dekr", assignment, "--", " -= "},
    {"mult", assignment, "", " *= "},
    {"div", assignment, "", " /= "},
    {"mod", assignment, "", " %= "},
    {"bitand", assignment, "", " &= "},
    {"bitor", assignment, "", " |= "},
    {"setze", assignment, " = wahr"},
    {"loesche", assignment, " = falsch"},
    {"attrhin", attribute_statement, " "},
    {"attrzu", attribute_statement, " "},
    {"attrweg", attribute_statement, " nicht "},
    {"ausf", call_statement},
    {"objnach", move_object},
    {"absatz", paragraph},
    {"gewonnen", game_end, "Ende = 1; stop;"},
    {"gestorben", game_end, "Ende = -1; stop;"},
    {"zufall", random_statement},
    {"objzust", object_state},
    {"mutterobj", containment_query, " = Mutter("},
    {"stammobj", containment_query, " = Stammobjekt("},
    {"stammraum", containment_query, " = Stammraum("},
    {"seiraum", map_query, " = finde_Raum_zu_Richtung("},
    {"seiritg", map_query, " = finde_Richtung_zu_Raum("},
    {"zufallstext", random_text},
    {"seibed", condition_value},
    {"lokal", local_statement},
    {"lokale", local_statement},
};

constexpr KeywordIndex STMT_INDEX(STMT_STATEMENTS, [](const Statement& s) { return s.keyword; });

const Statement* find_statement(std::string_view w) {
  const int k = STMT_INDEX.find(w);
  return k < 0 ? nullptr : &STMT_STATEMENTS[k];
}

}  // namespace

std::string_view closest_statement_keyword(std::string_view word) {
  // The statements that open or close a block, which the statement
  // translator takes itself.
  static constexpr std::string_view STMT_BLOCK_WORDS[] = {
      "wenn", "bed", "solange", "wiederhole", "bis", "schleife", "sonst", "ende", "jenach", "endeausf"};
  std::string_view block = closest_word(word, STMT_BLOCK_WORDS, [](std::string_view w) { return w; });
  std::string_view simple = closest_word(word, STMT_STATEMENTS, [](const Statement& k) { return k.keyword; });
  if (block.empty() || simple.empty()) return block.empty() ? simple : block;
  return edit_distance(word, simple, 2) < edit_distance(word, block, 2) ? simple : block;
}

bool translate_simple_statement(Context& c, std::string_view keyword, int& index) {
  const Statement* s = find_statement(keyword);
  if (s == nullptr) return false;
  s->handler(c, index, *s);
  append_byte(c, CHUNK_NEWLINE);
  return true;
}

}  // namespace quv

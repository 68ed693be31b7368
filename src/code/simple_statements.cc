// The one-line statements of action code: texts, assignments, moves, calls,
// queries and the end of the game. Each reads its arguments from the token
// after its keyword and writes one target line, ended by CHUNK_NEWLINE;
// tokens after its last argument are ignored.
#include <cstdint>
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "names/name_table.h"
#include "output/chunks.h"
#include "scanner/scanner.h"
#include "texts/texts.h"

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

using Handler = void (*)(Context& c, int& i, std::string_view keyword);

bool in_line(const Context& c, int i) { return i <= c.line.token_count; }

void append_reference(Context& c, int& i) { append_text(c, translate_reference(c, i)); }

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
void text_statement(Context& c, int& i, std::string_view) {
  if (is_text(c, i)) { translate_text(c, false, token(c, i).offset); return; }
  append_text_block(c, i);
  append_byte(c, '(');
  append_reference(c, i);
  append_text(c, ");");
}

// stop ['Text']
void stop_statement(Context& c, int& i, std::string_view) {
  if (!is_text(c, i)) { append_text(c, "stop;"); return; }
  append_text(c, "stop ");
  translate_text(c, false, token(c, i).offset);
}

// gehezu [in] [auf] R
void go_to(Context& c, int& i, std::string_view) {
  skip_word(c, i, "in");
  skip_word(c, i, "auf");
  append_text(c, "gehe_Zu(");
  append_reference(c, i);
  append_text(c, ");");
}

// attrhin|attrzu|attrweg R1 R2
void attribute_statement(Context& c, int& i, std::string_view keyword) {
  std::string thing = translate_reference(c, i);
  append_text(c, "mache ");
  append_text(c, thing);
  append_text(c, keyword == "attrweg" ? " nicht " : " ");
  append_reference(c, i);
  append_byte(c, ';');
}

// ausf NAME / ausf R1 R2 ...
void call_statement(Context& c, int& i, std::string_view) {
  if (i >= c.line.token_count) {
    append_text(c, translate_name(c, token_text(c, i)));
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
void game_end(Context& c, int&, std::string_view keyword) {
  append_text(c, keyword == "gewonnen" ? "Ende = 1; stop;" : "Ende = -1; stop;");
}

// zufall R N ... / zufall R ( N ... )
void random_statement(Context& c, int& i, std::string_view) {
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
void object_state(Context& c, int& i, std::string_view) {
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
void containment_query(Context& c, int& i, std::string_view keyword) {
  append_reference(c, i);
  append_text(c, keyword == "mutterobj" ? " = Mutter("
                 : keyword == "stammobj" ? " = Stammobjekt(" : " = Stammraum(");
  append_reference(c, i);
  append_text(c, ");");
}

// seiraum|seiritg R1 R2 R3
void map_query(Context& c, int& i, std::string_view keyword) {
  append_reference(c, i);
  append_text(c, keyword == "seiraum" ? " = finde_Raum_zu_Richtung(" : " = finde_Richtung_zu_Raum(");
  append_reference(c, i);
  append_text(c, ", ");
  append_reference(c, i);
  append_text(c, ");");
}

// zufallstext N R1 R2
void random_text(Context& c, int& i, std::string_view) {
  append_text_block(c, i);
  append_text(c, "(Zufallszahl(");
  append_reference(c, i);
  append_text(c, ", ");
  append_reference(c, i);
  append_text(c, "));");
}

// seibed R ( ... )
void condition_value(Context& c, int& i, std::string_view) {
  append_reference(c, i);
  append_text(c, " = (");
  translate_condition(c, i, false);
  append_text(c, ");");
}

// lokal|lokale [typ] NAME ...
void local_statement(Context& c, int& i, std::string_view) {
  for (std::string_view type : {"flagge", "objvar", "raumvar", "ritgvar", "befvar", "zustvar"})
    skip_word(c, i, type);
  for (bool first = true; in_line(c, i); first = false, ++i) {
    append_text(c, first ? "lokal " : ", ");
    append_text(c, translate_name(c, token_text(c, i)));
  }
  append_byte(c, ';');
}

// objnach R1 [in] [auf] R2
void move_object(Context& c, int& i, std::string_view) {
  std::string thing = translate_reference(c, i);
  skip_word(c, i, "in");
  skip_word(c, i, "auf");
  append_text(c, "verschiebe ");
  append_text(c, thing);
  append_text(c, " nach ");
  append_reference(c, i);
  append_byte(c, ';');
}

// absatz
void paragraph(Context& c, int&, std::string_view) { append_text(c, "\"\\p\";"); }

// sei|inkr|dekr|mult|div|mod|bitand|bitor|setze|loesche R1 [R2]
void assignment(Context& c, int& i, std::string_view keyword) {
  struct Form { std::string_view keyword, alone, with_operand; };
  static constexpr Form kForms[] = {
      {"sei", "", " = "},         {"inkr", "++", " += "},   {"dekr", "--", " -= "},
      {"mult", "", " *= "},       {"div", "", " /= "},      {"mod", "", " %= "},
      {"bitand", "", " &= "},     {"bitor", "", " |= "},
      {"setze", " = wahr", ""},   {"loesche", " = falsch", ""},
  };
  const Form* form = kForms;
  while (form->keyword != keyword) ++form;
  append_reference(c, i);
  // "setze" and "loesche" take no value: a second operand is ignored.
  if (!in_line(c, i) || form->with_operand.empty()) {
    append_text(c, form->alone);
  } else {
    append_text(c, form->with_operand);
    append_reference(c, i);
  }
  append_byte(c, ';');
}

struct Statement { std::string_view keyword; Handler handler; };

constexpr Statement kStatements[] = {
    {"text", text_statement},       {"stop", stop_statement},
    {"gehezu", go_to},              {"sei", assignment},
    {"inkr", assignment},           {"dekr", assignment},
    {"mult", assignment},           {"div", assignment},
    {"mod", assignment},            {"bitand", assignment},
    {"bitor", assignment},          {"setze", assignment},
    {"loesche", assignment},        {"attrhin", attribute_statement},
    {"attrzu", attribute_statement}, {"attrweg", attribute_statement},
    {"ausf", call_statement},       {"objnach", move_object},
    {"absatz", paragraph},          {"gewonnen", game_end},
    {"gestorben", game_end},        {"zufall", random_statement},
    {"objzust", object_state},      {"mutterobj", containment_query},
    {"stammobj", containment_query}, {"stammraum", containment_query},
    {"seiraum", map_query},         {"seiritg", map_query},
    {"zufallstext", random_text},   {"seibed", condition_value},
    {"lokal", local_statement},     {"lokale", local_statement},
};

}  // namespace

bool translate_simple_statement(Context& c, std::string_view keyword, int& index) {
  for (const Statement& s : kStatements) {
    if (s.keyword != keyword) continue;
    s.handler(c, index, keyword);
    append_byte(c, CHUNK_NEWLINE);
    return true;
  }
  return false;
}

}  // namespace quv

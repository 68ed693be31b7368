// The translation's main loop and the dispatcher of declarations: each
// line whose first word is a top-level keyword goes to its translator.
#include "translation/translation.h"

#include "context.h"
#include "decl/decl.h"
#include "util/keyword_index.h"
#include "util/latin1.h"

namespace quv {

Context::Context(std::istream& source_in, std::ostream& main, std::ostream& proto,
                 std::ostream& console_out, bool utf8, uint64_t source_start)
    : main_out(&main), proto_out(&proto), console(&console_out), console_utf8(utf8),
      scanner(&source_in, source_start) {}

namespace {

using Action = void (*)(Context&);

void set_iso(Context& c) {
  read_after_iso(c.scanner.encoding, c.scanner.iso_encoding);
  if (reporting(c)) note_reading(c);
}
void set_dos(Context& c) {
  read_after_dos(c.scanner.encoding);
  if (reporting(c)) note_reading(c);
}
void set_end(Context& c) { c.end_of_source = true; }

struct Keyword {
  std::string_view word;
  Action action;
  // What a line that begins with the word leaves for the lines after it,
  // besides where the dispatcher stands: the kind of the name its second
  // word registers, or the switch of the reading. The look ahead of the
  // pieces guesses the state at a cut from these marks.
  NameKind registers = KIND_NONE;
  LineEffect::Switch reading = LineEffect::NO_SWITCH;
};

// The top-level keywords; each word stands once.
constexpr Keyword DECL_KEYWORDS[] = {
    {"obj", translate_object},
    {"deko", translate_object},
    {"objklasse", translate_object, KIND_CLASS},
    {"raum", translate_room},
    {"raumklasse", translate_room, KIND_CLASS},
    {"antwort", translate_answer},
    {"aktion", translate_routine},
    {"weg", translate_routine},
    {"flagge", translate_variable},
    {"integer", translate_variable},
    {"objvar", translate_variable},
    {"raumvar", translate_variable},
    {"ritgvar", translate_variable},
    {"befvar", translate_variable},
    {"zustvar", translate_variable},
    {"feld", translate_array, KIND_ARRAY},
    {"konst", translate_constant},
    {"#iso", set_iso, KIND_NONE, LineEffect::READS_ISO},
    {"#win", set_iso, KIND_NONE, LineEffect::READS_ISO},
    {"#dos", set_dos, KIND_NONE, LineEffect::READS_DOS},
    {"block", translate_text_block},
    {"fussnoten", translate_text_block},
    {"string", translate_string},
    {"zustand", translate_state, KIND_STATE},
    {"bef", translate_command},
    {"richtung", translate_direction, KIND_DIRECTION},
    {"raumattr", translate_attribute},
    {"objattr", translate_attribute},
    {"#end", set_end},
};

constexpr KeywordIndex DECL_KEYWORD_INDEX(DECL_KEYWORDS, [](const Keyword& k) { return k.word; });

const Keyword* find_keyword(std::string_view w) {
  const int k = DECL_KEYWORD_INDEX.find(w);
  return k < 0 ? nullptr : &DECL_KEYWORDS[k];
}

// The fixed head of the main output file. Its third line gives the game
// the target's Headline constant; the "\n" in it is a backslash and an "n".
constexpr std::string_view HEAD_LINES[] = {
    "",
    "Konstante Story = \"Ein K.O.B.-Spiel\";",
    "Konstante Headline = \"\\nÜbersetzt aus K.O.B. mit quv\";"_l1,
    "",
    "#ersetze Befehl lesen",
    "",
    "#datei \"kstd.kmi\"",
    "#datei \"kkob.kmi\"",
    "#datei \"proto.kmi\"",
    "",
};

// A line that no declaration takes is dropped: the line that ended a
// declaration, a property line outside any, or one that starts none. A
// word near a keyword is hinted at.
void drop_line(Context& c) {
  const Token& t = token(c, 1);
  std::string_view hint;
  bool property = false;
  if (t.kind == TOKEN_WORD) {
    hint = closest_word(t.text, DECL_KEYWORDS, [](const Keyword& k) { return k.word; });
    property = is_object_property(t.text) || is_room_property(t.text) || is_command_property(t.text);
  }
  report_dropped_line(c, hint, property);
}

}  // namespace

void dispatch_declaration(Context& c) {
  const Token& t = token(c, 1);
  const Keyword* k = t.kind == TOKEN_WORD ? find_keyword(t.text) : nullptr;
  if (k == nullptr) {
    if (reporting(c)) drop_line(c);
    return;
  }
  // The head of a declaration names what it declares; a switch or the end
  // declares nothing.
  if (reporting(c)) {
    note_declaration_begun(c);
    if (k->word.front() != '#') note_declaration(c, k->word, token_text(c, 2));
  }
  if (c.provenance != nullptr) [[unlikely]] c.provenance->begin_declaration(t.pos);
  k->action(c);
}

bool starts_declaration(std::string_view word) {
  const Keyword* k = find_keyword(word);
  return k != nullptr && k->word.front() != '#';
}

std::string_view closest_declaration_keyword(std::string_view word) {
  if (starts_declaration(word)) return find_keyword(word)->word;  // the constant, not the token's view
  std::string_view k = closest_word(word, DECL_KEYWORDS, [](const Keyword& d) { return d.word; });
  return k.empty() || k.front() == '#' ? std::string_view() : k;
}

LineEffect line_effect(std::string_view word) {
  const Keyword* k = find_keyword(word);
  if (k == nullptr) return {};
  return {k->registers, k->reading};
}

bool may_have_line_effect(unsigned char first) {
  struct FirstTable {
    bool of[256] = {};
    constexpr FirstTable() {
      for (const Keyword& k : DECL_KEYWORDS) {
        if (k.registers == KIND_NONE && k.reading == LineEffect::NO_SWITCH) continue;
        const unsigned char ch = static_cast<unsigned char>(k.word[0]);
        of[ch] = true;
        if (ch >= 'a' && ch <= 'z') of[ch - 32] = true;
      }
    }
  };
  static constexpr FirstTable FIRST;
  return FIRST.of[first];
}

void begin_translation(Context& c) {
  register_predefined_names(c);
  c.scanner.repeat_line = c.end_of_source = false;
  c.scanner.note_decoding = c.warnings.on;
  for (std::string_view line : HEAD_LINES) c.main_out.line(line);
}

bool translate_until(Context& c, uint64_t stop) {
  while (!c.end_of_source) {
    scan_line(c);
    const uint64_t at = c.scanner.line_offset();
    if (at >= stop && at != Scanner::NOT_A_LINE_START) {
      c.scanner.repeat_line = true;  // the line is the next one's to take
      return false;
    }
    if (token_count(c) > 0) dispatch_declaration(c);
  }
  return true;
}

void translate(Context& c) {
  begin_translation(c);
  translate_until(c);
  finish_warnings(c);
  c.proto_out.flush();
  c.main_out.flush();
}

}  // namespace quv

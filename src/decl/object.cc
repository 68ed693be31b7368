// Objects, decorations and object classes: the property lines are collected
// as chunks, words, flags and attributes while they are read; the object is
// written in the target's fixed property order once a foreign line ends it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "decl/name_list.h"
#include "texts/texts.h"
#include "util/keyword_index.h"
#include "util/latin1.h"

namespace quv {
namespace {

// Flags of "attr" words that become target properties rather than attributes.
enum ObjectFlags : uint8_t {
  FLAG_SITZ = 1, FLAG_LIEGE = 2, FLAG_STANDFLAECHE = 4,
  FLAG_SCHLUESSEL = 8, FLAG_IMMER = 16, FLAG_TUER = 32,
};

// Word codes in the word list: 0..3 nouns by genus, then prefixes, adjectives.
constexpr uint8_t WORD_PREFIX = 4, WORD_ADJECTIVE = 8;
constexpr char kGenusLetters[] = "pmfn";

// The chunks of one object, by property.
enum ObjectChunk {
  OC_NAME, OC_NAME_GENUS, OC_PLURAL, OC_PLURAL_GENUS, OC_LIST_NAME, OC_LIST_GENUS,
  OC_DESCRIPTION, OC_READ_TEXT, OC_FIRST, OC_CONTENTS, OC_INSIDE, OC_WHERE,
  OC_BEFORE, OC_AFTER, OC_PRE_REACTION, OC_POST_REACTION, OC_COMMANDS,
  OC_STATE, OC_WEIGHT, OC_VOLUME, OC_KEY_FOR, OC_COUNT,
  OC_CHUNKS
};

// How a property line is read.
enum LineForm {
  LF_NAMED, LF_WORDS, LF_NOUNS, LF_ORT, LF_ZUST, LF_ATTR, LF_VALUE, LF_TEXT_OR_CODE, LF_CODE, LF_VAR
};

struct PropertyWord {
  std::string_view word;
  LineForm form;
  int chunk;  // OC_* (LF_NAMED: the text chunk, its genus chunk follows); LF_WORDS: the word code
};

// Each word stands once.
constexpr PropertyWord kProperties[] = {
    {"name", LF_NAMED, OC_NAME},           {"plural", LF_NAMED, OC_PLURAL},
    {"lname", LF_NAMED, OC_LIST_NAME},     {"adj", LF_WORDS, WORD_ADJECTIVE},
    {"vor", LF_WORDS, WORD_PREFIX},        {"subst", LF_NOUNS, 0},
    {"ort", LF_ORT, OC_WHERE},             {"zust", LF_ZUST, OC_STATE},
    {"attr", LF_ATTR, 0},                  {"gew", LF_VALUE, OC_WEIGHT},
    {"vol", LF_VALUE, OC_VOLUME},          {"oeffnet", LF_VALUE, OC_KEY_FOR},
    {"anzahl", LF_VALUE, OC_COUNT},        {"besch", LF_TEXT_OR_CODE, OC_DESCRIPTION},
    {"text", LF_TEXT_OR_CODE, OC_READ_TEXT}, {"erst", LF_TEXT_OR_CODE, OC_FIRST},
    {"dabei", LF_TEXT_OR_CODE, OC_CONTENTS}, {"darin", LF_TEXT_OR_CODE, OC_CONTENTS},
    {"darauf", LF_TEXT_OR_CODE, OC_CONTENTS}, {"daran", LF_TEXT_OR_CODE, OC_CONTENTS},
    {"inbesch", LF_TEXT_OR_CODE, OC_INSIDE}, {"vorausf", LF_CODE, OC_BEFORE},
    {"nachausf", LF_CODE, OC_AFTER},       {"vorreakt", LF_CODE, OC_PRE_REACTION},
    {"nachreakt", LF_CODE, OC_POST_REACTION}, {"befausf", LF_CODE, OC_COMMANDS},
    {"var", LF_VAR, 0},
};

constexpr KeywordIndex kPropertyIndex(kProperties, [](const PropertyWord& p) { return p.word; });

const PropertyWord* find_property(std::string_view w) {
  const int k = kPropertyIndex.find(w);
  return k < 0 ? nullptr : &kProperties[k];
}

constexpr int MAX_VARS = 8;
// Every prefix is combined with every noun, so a list of thousands of each
// would ask for millions of words; real objects have a handful. The plain
// nouns are all written, the combined words up to this many.
constexpr std::size_t MAX_COMBINED_WORDS = 1000;
constexpr std::string_view kWithPlayer = "*";  // the location of a carried or worn object

struct SeatPosition {
  uint8_t flag;
  std::string_view word;
};
constexpr SeatPosition kSeatPositions[] = {
    {FLAG_SITZ, "sitzen"}, {FLAG_LIEGE, "liegen"}, {FLAG_STANDFLAECHE, "stehen"}};

// What one declaration collects while its lines are read.
struct ObjectDecl {
  std::size_t chunk[OC_CHUNKS] = {};
  std::size_t vars[MAX_VARS] = {};
  int var_count = 0;
  std::string location;    // empty, kWithPlayer or a room
  std::string attributes;  // target attributes joined by ", "
  StateCode state = 0;
  uint8_t flags = 0;
  NameList words;
};

uint8_t object_flag(std::string_view word) {
  if (word == "sitz") return FLAG_SITZ;
  if (word == "liege") return FLAG_LIEGE;
  if (word == "standflaeche") return FLAG_STANDFLAECHE;
  if (word == "schluessel") return FLAG_SCHLUESSEL;
  if (word == "immer") return FLAG_IMMER;
  if (word == "tuer") return FLAG_TUER;
  return 0;
}

void add_attribute(ObjectDecl& d, std::string_view attribute, std::string_view prefix = {}) {
  if (!d.attributes.empty()) d.attributes += ", ";
  d.attributes += prefix;
  d.attributes += attribute;
}

// Ends a one-line value: ";" and the end of the line.
void end_value_line(Context& c) {
  append_text(c, ";");
  append_byte(c, CHUNK_NEWLINE);
}

// name|plural|lname 'text' [GENUS [FLAG]] / name|plural|lname ausf ... endeausf
void read_named_text(Context& c, ObjectDecl& d, int chunk) {
  int count = token_count(c);
  d.chunk[chunk] = c.chunks.chunk_pos;
  d.chunk[chunk + 1] = 0;
  if (token_text(c, 2) == "ausf") {
    append_byte(c, CHUNK_INLINE);
    translate_statements(c);
    return;
  }
  translate_token_text(c, true, 2);
  append_byte(c, CHUNK_END);
  if (count < 3) return;  // no genus word: no genus chunk
  d.chunk[chunk + 1] = c.chunks.chunk_pos;
  std::string_view genus = token_text(c, 3);
  append_text(c, genus);
  if (count > 3) {
    std::string_view flag = token_text(c, 4);
    if (flag == "1" || flag == "%eigenname")
      append_text(c, " + Eigenname");
    else if (flag == "4" || flag == "%immerbest")
      append_text(c, " + immer_bestimmt");
    else if (flag == "3" || flag == "%einige" || flag == "%etwas")
      append_text(c, genus == "p" ? " + etwas" : " + einige");
  }
  append_text(c, ";");
  append_byte(c, CHUNK_END);
}

// adj 'w' ... / vor 'w' ... / subst 'w' GENUS 'w' GENUS ...
void read_words(Context& c, ObjectDecl& d, bool nouns, uint8_t code) {
  int count = token_count(c);
  for (int i = 2; i <= count; ++i) {
    std::string_view word = quoted_text(c, i);
    if (nouns) {
      std::string_view genus = token_text(c, ++i);
      code = genus == "m" ? 1 : genus == "f" ? 2 : genus == "n" ? 3 : 0;
    }
    name_list_append(d.words, word, code);
  }
}

// ort / RAUM / ort [in|bei|auf|an|unter|hinter] RAUM / ort beimir|angezogen /
// ort RAUM RAUM ...
void read_location(Context& c, ObjectDecl& d) {
  int count = token_count(c);
  std::string_view first = token_text(c, 2);
  if (first == "/") {
    d.chunk[OC_WHERE] = c.chunks.chunk_pos;
    append_text(c, "{ antworte (aRaum ist nicht ");
    append_name(c, token_text(c, 3));
    append_text(c, "); }");
    append_byte(c, CHUNK_NEWLINE);
    append_byte(c, CHUNK_END);
    return;
  }
  int k = 2;
  if (first == "in" || first == "bei" || first == "auf" || first == "an" || first == "unter" ||
      first == "hinter")
    k = 3;
  if (first == "beimir" || first == "angezogen") d.location = std::string(kWithPlayer);
  if (k == 2 && count > 2) {
    d.chunk[OC_WHERE] = c.chunks.chunk_pos;
    for (int i = 2; i <= count; ++i) {
      if (i > 2) append_text(c, ", ");
      append_name(c, token_text(c, i));
    }
    end_value_line(c);
    append_byte(c, CHUNK_END);
  } else if (d.location.empty()) {
    d.location = translate_name(c, token_text(c, k));
  }
}

// attr [/] WORT {[/] WORT}
void read_attributes(Context& c, ObjectDecl& d) {
  int count = token_count(c);
  bool negated = false;
  for (int i = 2; i <= count; ++i) {
    std::string_view word = token_text(c, i);
    if (word == "/") {
      negated = true;
      continue;
    }
    uint8_t bit = object_flag(word);
    if (negated)
      d.flags &= static_cast<uint8_t>(~bit);
    else
      d.flags |= bit;
    if (bit == 0 || bit == FLAG_TUER)
      add_attribute(d, translate_name(c, word), negated ? "nicht " : "");
    negated = false;
  }
}

// Reads one property line into d; false when token 1 is no property word.
bool read_property(Context& c, ObjectDecl& d) {
  const PropertyWord* p = find_property(token_text(c, 1));
  if (p == nullptr) return false;

  switch (p->form) {
    case LF_NAMED:
      read_named_text(c, d, p->chunk);
      break;
    case LF_WORDS:
    case LF_NOUNS:
      read_words(c, d, p->form == LF_NOUNS, static_cast<uint8_t>(p->chunk));
      break;
    case LF_ORT:
      read_location(c, d);
      break;
    case LF_ZUST:
      d.state = state_code(token_text(c, 2));
      d.chunk[OC_STATE] = 0;
      if (d.state == 0) {
        d.chunk[OC_STATE] = c.chunks.chunk_pos;
        append_text(c, token_text(c, 2));
        end_value_line(c);
        append_byte(c, CHUNK_END);
      }
      break;
    case LF_ATTR:
      read_attributes(c, d);
      break;
    case LF_VALUE:
      d.chunk[p->chunk] = c.chunks.chunk_pos;
      append_text(c, token_text(c, 2));
      end_value_line(c);
      append_byte(c, CHUNK_END);
      break;
    case LF_TEXT_OR_CODE:
      d.chunk[p->chunk] = c.chunks.chunk_pos;
      if (token_text(c, 2) == "ausf") {
        append_byte(c, CHUNK_BLOCK);
        translate_statements(c);
      } else {
        translate_token_text(c, true, 2);
        append_byte(c, CHUNK_END);
      }
      break;
    case LF_CODE:
      d.chunk[p->chunk] = c.chunks.chunk_pos;
      translate_statements(c);
      break;
    case LF_VAR:
      if (d.var_count == MAX_VARS) break;  // a ninth and later "var" is dropped
      d.vars[d.var_count++] = c.chunks.chunk_pos;
      append_text(c, "    ");
      append_name(c, token_text(c, 2));
      if (token_count(c) > 2) {
        append_text(c, " = ");
        append_name(c, token_text(c, 3));
      }
      append_text(c, ";");
      append_byte(c, CHUNK_END);
      break;
  }
  return true;
}

// Adj = 'w', ...; / Subst = 'noun' g, ..., 'prefixnoun' g, ...;
void write_word_lists(Context& c, const NameList& words) {
  std::size_t start = c.chunks.chunk_pos;
  bool any = false;
  auto item = [&](std::string_view prefix, std::string_view word) {
    if (any) append_text(c, ", ");
    any = true;
    append_byte(c, '\'');
    append_text(c, prefix);
    append_text(c, word);
    append_byte(c, '\'');
  };
  for (const NameListEntry& e : words)
    if (e.code == WORD_ADJECTIVE) item("", e.word);
  if (any) {
    append_text(c, ";");
    append_byte(c, CHUNK_END);
    emit_chunk(c, c.main_out, 1, 1, "Adj = ", start);
  }

  start = c.chunks.chunk_pos;
  any = false;
  auto noun = [&](std::string_view prefix, const NameListEntry& e) {
    item(prefix, e.word);
    append_byte(c, CHUNK_HARD_SPACE);
    append_byte(c, kGenusLetters[e.code]);
  };
  std::vector<const NameListEntry*> nouns;
  for (const NameListEntry& e : words) {
    if (e.code >= WORD_PREFIX) continue;
    noun("", e);
    nouns.push_back(&e);
  }
  // Each prefix with each noun, both in list order, up to the limit.
  std::size_t combined = 0;
  for (const NameListEntry& p : words) {
    if (p.code != WORD_PREFIX) continue;
    for (const NameListEntry* e : nouns) {
      if (combined == MAX_COMBINED_WORDS) break;
      noun(p.word, *e);
      ++combined;
    }
  }
  if (any) {
    append_text(c, ";");
    append_byte(c, CHUNK_END);
    emit_chunk(c, c.main_out, 1, 1, "Subst = ", start);
  }
}

}  // namespace

// obj|deko|objklasse NAME [( KLASSE )] / name 'text' [GENUS [FLAG]] / plural ... /
// lname ... / adj 'w' ... / vor 'w' ... / subst 'w' GENUS ... / ort ... / zust WORT /
// attr [/] WORT ... / gew|vol|oeffnet|anzahl WERT / besch|text|erst|dabei|darin|
// darauf|daran|inbesch 'text'|ausf ... endeausf / vorausf|nachausf|vorreakt|
// nachreakt|befausf ... endeausf / var NAME [WERT]
void translate_object(Context& c) {
  c.chunks.chunk_pos = 1;
  ObjectDecl d;
  const std::string name = translate_name(c, token_text(c, 2));
  const bool is_class = token_text(c, 1) == "objklasse";
  std::string word(token_text(c, 1) == "deko" ? "Deko" : is_class ? "Klasse" : "Objekt");
  if (is_class) register_name(c, token_text(c, 2), name, KIND_CLASS);
  if (token_count(c) > 2 && token_text(c, 3) == "(") word = translate_name(c, token_text(c, 4));

  for (;;) {
    scan_line(c);
    if (token_count(c) == 0) continue;
    if (!read_property(c, d)) break;
  }

  if (d.state != 0) {
    add_attribute(d, state_phrase(d.state));
    d.attributes += d.state < 5 ? ", schließbar"_l1 : std::string_view(", schaltbar");
  }

  // The object in the target's property order.
  OutFile& out = c.main_out;
  if (word != "Klasse") {
    c.proto_out.write("#proto Objekt ");
    c.proto_out.line(name);
  }
  out.write(word);
  out.write(" ");
  out.write(name);
  if (!d.location.empty() && d.location != kWithPlayer) {
    out.write(" in ");
    out.write(d.location);
  }
  out.line(" {");
  emit_property(c, d.chunk[OC_NAME], "Name");
  emit_inline(c, d.chunk[OC_NAME_GENUS], "Genus");
  if (d.chunk[OC_PLURAL] != 0) {
    out.write("    Plural = ");
    out.write(name);
    out.line("_Plural;");
  }
  emit_property(c, d.chunk[OC_LIST_NAME], "Listenname");
  emit_inline(c, d.chunk[OC_LIST_GENUS], "Listengenus");
  write_word_lists(c, d.words);
  name_list_free(d.words);
  emit_property(c, d.chunk[OC_DESCRIPTION], "Beschreibung");
  emit_property(c, d.chunk[OC_READ_TEXT], "Lesetext");
  emit_property(c, d.chunk[OC_FIRST], (d.flags & FLAG_IMMER) ? "Immer" : "Erst");
  emit_property(c, d.chunk[OC_CONTENTS], "Inhalt");
  emit_property(c, d.chunk[OC_INSIDE], "Innenansicht");
  emit_inline(c, d.chunk[OC_WHERE], "gibts_in");
  emit_block(c, d.chunk[OC_BEFORE], "Vorher");
  emit_block(c, d.chunk[OC_AFTER], "Nachher");
  emit_block(c, d.chunk[OC_PRE_REACTION], "Vorreaktion");
  emit_block(c, d.chunk[OC_POST_REACTION], "Nachreaktion");
  emit_block(c, d.chunk[OC_COMMANDS], "Anweisungen");
  emit_inline(c, d.chunk[OC_STATE], "Zustand");
  emit_inline(c, d.chunk[OC_WEIGHT], "Gewicht");
  emit_inline(c, d.chunk[OC_VOLUME], "Volumen");
  emit_inline(c, d.chunk[OC_KEY_FOR], "Schlüssel_für"_l1);
  if (d.chunk[OC_KEY_FOR] == 0 && (d.flags & FLAG_SCHLUESSEL))
    out.line("    Schlüssel_für = nichts;"_l1);
  if (d.flags & FLAG_TUER) {
    out.line("    Zielraum = {");
    out.line("        wenn (aRaum == selbst.gibts_in[0])");
    out.line("            antworte selbst.gibts_in[1];");
    out.line("        antworte selbst.gibts_in[0];");
    out.line("    }");
  }
  emit_inline(c, d.chunk[OC_COUNT], "Anzahl");
  for (int i = 0; i < d.var_count; ++i) emit_chunk(c, out, 0, 1, "", d.vars[i]);
  if (d.location == kWithPlayer) out.line("    init = { verschiebe selbst nach Spieler }");
  if (d.flags & (FLAG_SITZ | FLAG_LIEGE | FLAG_STANDFLAECHE)) {
    add_attribute(d, "betretbar");
    std::size_t start = c.chunks.chunk_pos;
    std::string_view separator = "";
    for (const SeatPosition& s : kSeatPositions) {
      if (!(d.flags & s.flag)) continue;
      append_text(c, separator);
      append_text(c, s.word);
      separator = ", ";
    }
    append_text(c, ";");
    append_byte(c, CHUNK_END);
    emit_inline(c, start, "Sitzpositionen");
  }
  if (!d.attributes.empty()) {
    std::size_t start = c.chunks.chunk_pos;
    append_text(c, d.attributes);
    end_value_line(c);
    append_byte(c, CHUNK_END);
    emit_chunk(c, out, 1, 1, "ist ", start);
  }
  out.line("}");
  out.end_line();

  if (d.chunk[OC_PLURAL] != 0) {
    out.write("Objekt ");
    out.write(name);
    out.line("_Plural {");
    emit_property(c, d.chunk[OC_PLURAL], "Name");
    emit_inline(c, d.chunk[OC_PLURAL_GENUS], "Genus");
    out.line("    Anzahl;");
    out.line("}");
    out.end_line();
  }
  c.scanner.repeat_line = true;
}

}  // namespace quv

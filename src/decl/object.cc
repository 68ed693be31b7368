// Objects, decorations and object classes: the property lines are collected
// as chunks, words, flags and attributes while they are read; the object is
// written in the target's fixed property order once a foreign line ends it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/code.h"
#include "context.h"
#include "decl/decl.h"
#include "decl/declaration.h"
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

// Word codes in the word list: the nouns by genus, whose letter is the
// code's entry of OBJ_GENUS_LETTERS ("p" for a genus word that is none of "m",
// "f", "n"), then prefixes and adjectives.
constexpr uint8_t WORD_NOUN_P = 0, WORD_NOUN_M = 1, WORD_NOUN_F = 2, WORD_NOUN_N = 3;
constexpr uint8_t WORD_PREFIX = 4, WORD_ADJECTIVE = 8;
constexpr char OBJ_GENUS_LETTERS[] = "pmfn";
static_assert(OBJ_GENUS_LETTERS[WORD_NOUN_P] == 'p' && OBJ_GENUS_LETTERS[WORD_NOUN_M] == 'm' &&
              OBJ_GENUS_LETTERS[WORD_NOUN_F] == 'f' && OBJ_GENUS_LETTERS[WORD_NOUN_N] == 'n' &&
              WORD_NOUN_N + 1 == WORD_PREFIX);

// Property numbers, the indices of chunk_starts. The genus chunk of "name",
// "plural" and "lname" has the number after the text's. Properties without
// a chunk of their own have the number 0.
enum ObjectProperty : int {
  OBJ_NO_CHUNK = 0,
  OBJ_NAME, OBJ_NAME_GENUS, OBJ_PLURAL, OBJ_PLURAL_GENUS, OBJ_LIST_NAME, OBJ_LIST_GENUS,
  OBJ_DESCRIPTION, OBJ_READ_TEXT, OBJ_FIRST, OBJ_CONTENTS, OBJ_INSIDE, OBJ_WHERE,
  OBJ_BEFORE, OBJ_AFTER, OBJ_PRE_REACTION, OBJ_POST_REACTION, OBJ_COMMANDS,
  OBJ_STATE, OBJ_WEIGHT, OBJ_VOLUME, OBJ_KEY_FOR, OBJ_QUANTITY,
  OBJ_PROPERTIES  // the number of entries of chunk_starts
};
static_assert(OBJ_NAME_GENUS == OBJ_NAME + 1 && OBJ_PLURAL_GENUS == OBJ_PLURAL + 1 &&
              OBJ_LIST_GENUS == OBJ_LIST_NAME + 1);

// How a property line is read.
enum class ObjectLine : uint8_t {
  NAMED,         // name|plural|lname 'text' [GENUS [FLAG]] / ... ausf ... endeausf
  ADJECTIVES,    // adj 'w' ...
  PREFIXES,      // vor 'w' ...
  NOUNS,         // subst 'w' GENUS ...
  LOCATION,      // ort ...
  STATE,         // zust WORT
  ATTRIBUTES,    // attr [/] WORT ...
  VALUE,         // gew|vol|oeffnet|anzahl WERT
  TEXT_OR_CODE,  // besch|text|erst|... 'text' / ... ausf ... endeausf
  CODE,          // vorausf|nachausf|vorreakt|nachreakt|befausf ... endeausf
  VARIABLE,      // var NAME [WERT]
};

using ObjectPropertyWord = PropertyWord<ObjectLine>;

constexpr ObjectPropertyWord OBJ_PROPERTY_WORDS[] = {
    {"name", OBJ_NAME, ObjectLine::NAMED},
    {"plural", OBJ_PLURAL, ObjectLine::NAMED},
    {"lname", OBJ_LIST_NAME, ObjectLine::NAMED},
    {"adj", OBJ_NO_CHUNK, ObjectLine::ADJECTIVES},
    {"vor", OBJ_NO_CHUNK, ObjectLine::PREFIXES},
    {"subst", OBJ_NO_CHUNK, ObjectLine::NOUNS},
    {"ort", OBJ_WHERE, ObjectLine::LOCATION},
    {"zust", OBJ_STATE, ObjectLine::STATE},
    {"attr", OBJ_NO_CHUNK, ObjectLine::ATTRIBUTES},
    {"gew", OBJ_WEIGHT, ObjectLine::VALUE},
    {"vol", OBJ_VOLUME, ObjectLine::VALUE},
    {"oeffnet", OBJ_KEY_FOR, ObjectLine::VALUE},
    {"anzahl", OBJ_QUANTITY, ObjectLine::VALUE},
    {"besch", OBJ_DESCRIPTION, ObjectLine::TEXT_OR_CODE},
    {"text", OBJ_READ_TEXT, ObjectLine::TEXT_OR_CODE},
    {"erst", OBJ_FIRST, ObjectLine::TEXT_OR_CODE},
    {"dabei", OBJ_CONTENTS, ObjectLine::TEXT_OR_CODE},
    {"darin", OBJ_CONTENTS, ObjectLine::TEXT_OR_CODE},
    {"darauf", OBJ_CONTENTS, ObjectLine::TEXT_OR_CODE},
    {"daran", OBJ_CONTENTS, ObjectLine::TEXT_OR_CODE},
    {"inbesch", OBJ_INSIDE, ObjectLine::TEXT_OR_CODE},
    {"vorausf", OBJ_BEFORE, ObjectLine::CODE},
    {"nachausf", OBJ_AFTER, ObjectLine::CODE},
    {"vorreakt", OBJ_PRE_REACTION, ObjectLine::CODE},
    {"nachreakt", OBJ_POST_REACTION, ObjectLine::CODE},
    {"befausf", OBJ_COMMANDS, ObjectLine::CODE},
    {"var", OBJ_NO_CHUNK, ObjectLine::VARIABLE},
};

constexpr KeywordIndex OBJ_INDEX(OBJ_PROPERTY_WORDS, [](const ObjectPropertyWord& p) { return p.word; });

constexpr int MAX_VARS = 8;
// Every prefix is combined with every noun, so a list of thousands of each
// would ask for millions of words; real objects have a handful. The plain
// nouns are all written, the combined words up to this many.
constexpr std::size_t MAX_COMBINED_WORDS = 1000;
constexpr std::string_view OBJ_WITH_PLAYER = "*";  // the location of a carried or worn object

struct SeatPosition {
  uint8_t flag;
  std::string_view word;
};
constexpr SeatPosition OBJ_SEAT_POSITIONS[] = {
    {FLAG_SITZ, "sitzen"}, {FLAG_LIEGE, "liegen"}, {FLAG_STANDFLAECHE, "stehen"}};

// What one declaration collects while its lines are read.
struct ObjectDecl {
  std::string name;
  std::string word;  // the word in front of the name: Objekt, Deko, Klasse or a class
  SourcePos at;      // where the name stands in the head line
  std::size_t chunk_starts[OBJ_PROPERTIES] = {};
  std::size_t vars[MAX_VARS] = {};
  int var_count = 0;
  std::string location;    // empty, OBJ_WITH_PLAYER or a room
  std::string attributes;  // target attributes joined by ", "
  StateCode state = STATE_NONE;
  uint8_t flags = 0;
  NameList words;
  // The first line of each kind whose words the declaration writes at its
  // end, for the sources of those lines (provenance); line 0 for none.
  SourcePos adj_at, prefix_at, noun_at, attr_at, state_at, where_at, plural_at;
};

void note_first(SourcePos& at, const Context& c) {
  if (at.line == 0) at = token_pos(c, 1);
}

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
  d.chunk_starts[chunk] = c.chunks.chunk_pos;
  d.chunk_starts[chunk + 1] = 0;
  if (token_text(c, 2) == "ausf") {
    append_byte(c, CHUNK_INLINE);
    translate_statements(c);
    return;
  }
  translate_token_text(c, true, 2);
  append_byte(c, CHUNK_END);
  if (count < 3) return;  // no genus word: no genus chunk
  d.chunk_starts[chunk + 1] = c.chunks.chunk_pos;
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

// adj 'w' ... / vor 'w' ... / subst 'w' GENUS 'w' GENUS ...: the nouns take
// their code from their genus word.
void read_words(Context& c, ObjectDecl& d, ObjectLine form) {
  int count = token_count(c);
  for (int i = 2; i <= count; ++i) {
    std::string_view word = quoted_text(c, i);
    uint8_t code = form == ObjectLine::ADJECTIVES ? WORD_ADJECTIVE : WORD_PREFIX;
    if (form == ObjectLine::NOUNS) {
      std::string_view genus = token_text(c, ++i);
      code = genus == "m" ? WORD_NOUN_M : genus == "f" ? WORD_NOUN_F
           : genus == "n" ? WORD_NOUN_N : WORD_NOUN_P;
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
    if (reporting(c)) note_property_replaced(c, OBJ_WHERE, "ort");
    note_use(c, USE_LOCATION, token_pos(c, 3), token_text(c, 3));
    d.chunk_starts[OBJ_WHERE] = c.chunks.chunk_pos;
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
  if (first == "beimir" || first == "angezogen") d.location = std::string(OBJ_WITH_PLAYER);
  if (k == 2 && count > 2) {
    if (reporting(c)) note_property_replaced(c, OBJ_WHERE, "ort");
    d.chunk_starts[OBJ_WHERE] = c.chunks.chunk_pos;
    for (int i = 2; i <= count; ++i) {
      if (i > 2) append_text(c, ", ");
      note_use(c, USE_LOCATION, token_pos(c, i), token_text(c, i));
      append_name(c, token_text(c, i));
    }
    end_value_line(c);
    append_byte(c, CHUNK_END);
  } else if (d.location.empty()) {
    note_use(c, USE_LOCATION, token_pos(c, k), token_text(c, k));
    d.location = translate_name(c, token_text(c, k));
  }
  // The location of the first line that names a room counts; "beimir" and
  // "angezogen" replace any.
  if (!(k == 2 && count > 2) && reporting(c)) {
    // Noted under a number of its own: the location is no chunk.
    if (first == "beimir" || first == "angezogen") note_property_replaced(c, OBJ_PROPERTIES, "ort");
    else note_property_kept(c, OBJ_PROPERTIES, "ort");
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

// Reads one property line into d.
void read_object_property(Context& c, ObjectDecl& d, const ObjectPropertyWord& p) {
  // Each property with a chunk of its own is kept once, from the last line
  // that gives it; the location has rules of its own (read_location).
  if (p.number != OBJ_NO_CHUNK && p.form != ObjectLine::LOCATION && reporting(c))
    note_property_replaced(c, p.number, p.word);
  switch (p.form) {
    case ObjectLine::NAMED:
      if (p.number == OBJ_PLURAL) note_first(d.plural_at, c);
      read_named_text(c, d, p.number);
      break;
    case ObjectLine::ADJECTIVES:
    case ObjectLine::PREFIXES:
    case ObjectLine::NOUNS:
      note_first(p.form == ObjectLine::ADJECTIVES ? d.adj_at : p.form == ObjectLine::NOUNS ? d.noun_at : d.prefix_at, c);
      read_words(c, d, p.form);
      break;
    case ObjectLine::LOCATION:
      note_first(d.where_at, c);
      read_location(c, d);
      break;
    case ObjectLine::STATE:
      // A state word leaves no Zustand chunk; any other word is its value.
      d.state = state_code(token_text(c, 2));
      note_first(d.state_at, c);
      d.chunk_starts[p.number] = 0;
      if (d.state == STATE_NONE) {
        d.chunk_starts[p.number] = c.chunks.chunk_pos;
        append_text(c, token_text(c, 2));
        end_value_line(c);
        append_byte(c, CHUNK_END);
      }
      break;
    case ObjectLine::ATTRIBUTES:
      note_first(d.attr_at, c);
      read_attributes(c, d);
      break;
    case ObjectLine::VALUE:
      d.chunk_starts[p.number] = c.chunks.chunk_pos;
      append_text(c, token_text(c, 2));
      end_value_line(c);
      append_byte(c, CHUNK_END);
      break;
    case ObjectLine::TEXT_OR_CODE:
      d.chunk_starts[p.number] = c.chunks.chunk_pos;
      read_text_or_code(c);
      break;
    case ObjectLine::CODE:
      d.chunk_starts[p.number] = c.chunks.chunk_pos;
      translate_statements(c);
      break;
    case ObjectLine::VARIABLE:
      if (d.var_count == MAX_VARS) {  // a ninth and later "var" is dropped
        report(c, WARN_VAR_DROPPED, token_pos(c, 1));
        break;
      }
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
}

// Adj = 'w', ...; / Subst = 'noun' g, ..., 'prefixnoun' g, ...;
// A cut of the combined words is reported at "at", the object's name.
void write_word_lists(Context& c, const ObjectDecl& d) {
  const NameList& words = d.words;
  const SourcePos at = d.at;
  mark_source_at(c, d.adj_at);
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

  mark_source_at(c, d.noun_at.line != 0 ? d.noun_at : d.prefix_at);
  start = c.chunks.chunk_pos;
  any = false;
  auto noun = [&](std::string_view prefix, const NameListEntry& e) {
    item(prefix, e.word);
    append_byte(c, CHUNK_HARD_SPACE);
    append_byte(c, OBJ_GENUS_LETTERS[e.code]);
  };
  std::vector<const NameListEntry*> nouns;
  for (const NameListEntry& e : words) {
    if (e.code >= WORD_PREFIX) continue;
    noun("", e);
    nouns.push_back(&e);
  }
  // Each prefix with each noun, both in list order, up to the limit.
  std::size_t combined = 0;
  bool cut = false;
  for (auto p = words.begin(); p != words.end() && !cut; ++p) {
    if (p->code != WORD_PREFIX) continue;
    for (const NameListEntry* e : nouns) {
      if (combined == MAX_COMBINED_WORDS) {
        report(c, WARN_WORDS_CUT, at, p->word + e->word);
        cut = true;
        break;
      }
      noun(p->word, *e);
      ++combined;
    }
  }
  if (any) {
    append_text(c, ";");
    append_byte(c, CHUNK_END);
    emit_chunk(c, c.main_out, 1, 1, "Subst = ", start);
  }
}

// The object in the target's property order, then its plural object.
void write_object(Context& c, ObjectDecl& d) {
  if (d.state != STATE_NONE) {
    add_attribute(d, state_phrase(d.state));
    d.attributes += d.state <= STATE_LOCKED ? ", schließbar"_l1 : std::string_view(", schaltbar");
  }

  OutFile& out = c.main_out;
  write_head(c, d.word == "Klasse" ? "" : "Objekt", d.word, d.name,
             d.location == OBJ_WITH_PLAYER ? std::string_view() : std::string_view(d.location));
  emit_property(c, d.chunk_starts[OBJ_NAME], "Name");
  emit_inline(c, d.chunk_starts[OBJ_NAME_GENUS], "Genus");
  if (d.chunk_starts[OBJ_PLURAL] != 0) {
    lines_stand_for(c, d.plural_at);
    out.write("    Plural = ");
    out.write(d.name);
    out.line("_Plural;");
    lines_stand_for(c, {});
  }
  emit_property(c, d.chunk_starts[OBJ_LIST_NAME], "Listenname");
  emit_inline(c, d.chunk_starts[OBJ_LIST_GENUS], "Listengenus");
  write_word_lists(c, d);
  name_list_free(d.words);
  emit_property(c, d.chunk_starts[OBJ_DESCRIPTION], "Beschreibung");
  emit_property(c, d.chunk_starts[OBJ_READ_TEXT], "Lesetext");
  emit_property(c, d.chunk_starts[OBJ_FIRST], (d.flags & FLAG_IMMER) ? "Immer" : "Erst");
  emit_property(c, d.chunk_starts[OBJ_CONTENTS], "Inhalt");
  emit_property(c, d.chunk_starts[OBJ_INSIDE], "Innenansicht");
  emit_inline(c, d.chunk_starts[OBJ_WHERE], "gibts_in");
  emit_block(c, d.chunk_starts[OBJ_BEFORE], "Vorher");
  emit_block(c, d.chunk_starts[OBJ_AFTER], "Nachher");
  emit_block(c, d.chunk_starts[OBJ_PRE_REACTION], "Vorreaktion");
  emit_block(c, d.chunk_starts[OBJ_POST_REACTION], "Nachreaktion");
  emit_block(c, d.chunk_starts[OBJ_COMMANDS], "Anweisungen");
  emit_inline(c, d.chunk_starts[OBJ_STATE], "Zustand");
  emit_inline(c, d.chunk_starts[OBJ_WEIGHT], "Gewicht");
  emit_inline(c, d.chunk_starts[OBJ_VOLUME], "Volumen");
  emit_inline(c, d.chunk_starts[OBJ_KEY_FOR], "Schlüssel_für"_l1);
  // What the flags of "attr" lines write stands for the first of them.
  lines_stand_for(c, d.attr_at);
  if (d.chunk_starts[OBJ_KEY_FOR] == 0 && (d.flags & FLAG_SCHLUESSEL))
    out.line("    Schlüssel_für = nichts;"_l1);
  if (d.flags & FLAG_TUER) {
    out.line("    Zielraum = {");
    out.line("        wenn (aRaum == selbst.gibts_in[0])");
    out.line("            antworte selbst.gibts_in[1];");
    out.line("        antworte selbst.gibts_in[0];");
    out.line("    }");
  }
  lines_stand_for(c, {});
  emit_inline(c, d.chunk_starts[OBJ_QUANTITY], "Anzahl");
  for (int i = 0; i < d.var_count; ++i) emit_chunk(c, out, 0, 1, "", d.vars[i]);
  if (d.location == OBJ_WITH_PLAYER) {
    lines_stand_for(c, d.where_at);
    out.line("    init = { verschiebe selbst nach Spieler }");
    lines_stand_for(c, {});
  }
  if (d.flags & (FLAG_SITZ | FLAG_LIEGE | FLAG_STANDFLAECHE)) {
    mark_source_at(c, d.attr_at);
    add_attribute(d, "betretbar");
    std::size_t start = c.chunks.chunk_pos;
    std::string_view separator = "";
    for (const SeatPosition& s : OBJ_SEAT_POSITIONS) {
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
    mark_source_at(c, d.attr_at.line != 0 ? d.attr_at : d.state_at);
    std::size_t start = c.chunks.chunk_pos;
    append_text(c, d.attributes);
    end_value_line(c);
    append_byte(c, CHUNK_END);
    emit_chunk(c, out, 1, 1, "ist ", start);
  }
  out.line("}");
  out.end_line();

  if (d.chunk_starts[OBJ_PLURAL] != 0) {
    // The plural object is what the "plural" line declares.
    lines_stand_for(c, d.plural_at);
    out.write("Objekt ");
    out.write(d.name);
    out.line("_Plural {");
    emit_property(c, d.chunk_starts[OBJ_PLURAL], "Name");
    emit_inline(c, d.chunk_starts[OBJ_PLURAL_GENUS], "Genus");
    lines_stand_for(c, d.plural_at);
    out.line("    Anzahl;");
    out.line("}");
    out.end_line();
  }
}

}  // namespace

// obj|deko|objklasse NAME [( KLASSE )] / name 'text' [GENUS [FLAG]] / plural ... /
// lname ... / adj 'w' ... / vor 'w' ... / subst 'w' GENUS ... / ort ... / zust WORT /
// attr [/] WORT ... / gew|vol|oeffnet|anzahl WERT / besch|text|erst|dabei|darin|
// darauf|daran|inbesch 'text'|ausf ... endeausf / vorausf|nachausf|vorreakt|
// nachreakt|befausf ... endeausf / var NAME [WERT]
void translate_object(Context& c) {
  ObjectDecl d;
  c.chunks.chunk_pos = 1;
  d.name = translate_name(c, token_text(c, 2));
  d.at = token_pos(c, 2);
  const bool is_class = token_text(c, 1) == "objklasse";
  d.word = token_text(c, 1) == "deko" ? "Deko" : is_class ? "Klasse" : "Objekt";
  if (is_class) register_name(c, token_text(c, 2), d.name, KIND_CLASS);
  if (token_count(c) > 2 && token_text(c, 3) == "(") {
    note_use(c, USE_CLASS, token_pos(c, 4), token_text(c, 4));
    d.word = translate_name(c, token_text(c, 4));
  }

  read_properties(
      c,
      [](std::string_view word) -> const ObjectPropertyWord* {
        const int k = OBJ_INDEX.find(word);
        return k < 0 ? nullptr : &OBJ_PROPERTY_WORDS[k];
      },
      [&](const ObjectPropertyWord& p) { read_object_property(c, d, p); }, OBJ_PROPERTY_WORDS);

  write_object(c, d);
}

bool is_object_property(std::string_view word) { return OBJ_INDEX.find(word) >= 0; }

}  // namespace quv

// Player commands: the command block, the grammar lines that bind the verb
// forms and the syntax to it, and a daemon for the after-action.
#include <algorithm>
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

// Property numbers, the indices of chunk_starts. An attribute word in the
// parentheses after the first or the second object gives the chunk of its
// priority, CMD_ACTION plus the object's number.
constexpr int CMD_NAME = 1, CMD_VERB = 2, CMD_PREPOSITION = 3, CMD_SYNTAX = 4;
constexpr int CMD_ACTION = 5, CMD_PRIORITY = 6, CMD_PRIORITY2 = 7, CMD_AFTER = 10;
constexpr int CMD_PROPERTIES = 32;
static_assert(CMD_PRIORITY == CMD_ACTION + 1 && CMD_PRIORITY2 == CMD_ACTION + 2);

// How a property line is read.
enum class CommandLine : uint8_t {
  NAME,          // name 'Infinitiv'
  VERBS,         // verb 'form' 'form partikel' ...
  PREPOSITIONS,  // praep ...: accepted, changes nothing
  SYNTAX,        // syntax ELEMENT ...
  ACTION,        // ausf ... endeausf / ausf BEFEHL
  AFTER,         // nachausf ... endeausf
};

using CommandProperty = PropertyWord<CommandLine>;

constexpr CommandProperty CMD_PROPERTY_WORDS[] = {
    {"name", CMD_NAME, CommandLine::NAME},
    {"verb", CMD_VERB, CommandLine::VERBS},
    {"praep", CMD_PREPOSITION, CommandLine::PREPOSITIONS},
    {"syntax", CMD_SYNTAX, CommandLine::SYNTAX},
    {"ausf", CMD_ACTION, CommandLine::ACTION},
    {"nachausf", CMD_AFTER, CommandLine::AFTER},
};

constexpr KeywordIndex CMD_INDEX(CMD_PROPERTY_WORDS, [](const CommandProperty& p) { return p.word; });

// Codes of the verb list: a verb form, and a particle of the verb form
// entered right after it.
constexpr uint8_t VERB_FORM = 0, VERB_PARTICLE = 1;

// Element kinds of a syntax; "person" turns an object into a person.
constexpr uint8_t ELEM_DASOBJ = 1, ELEM_DEMOBJ = 2, ELEM_PREPOSITION = 3;
constexpr uint8_t ELEM_DIE_PERSON = 4, ELEM_DER_PERSON = 5;
constexpr uint8_t ELEM_PERSON = 3;  // added to an object's kind by "person"
static_assert(ELEM_DASOBJ + ELEM_PERSON == ELEM_DIE_PERSON &&
              ELEM_DEMOBJ + ELEM_PERSON == ELEM_DER_PERSON);
constexpr int MAX_ELEMENTS = 8;

// Restriction codes: what an object of the syntax must be, else the command
// is invalid ("ungültig"). "(" alone asks for a reachable object.
constexpr uint8_t RESTRICT_NONE = 0, RESTRICT_REACHABLE = 1, RESTRICT_VISIBLE = 2,
                  RESTRICT_CARRIED = 3, RESTRICT_KEYWORD = 4, RESTRICT_NOT_CARRIED = 5;

struct RestrictionWord {
  std::string_view word;  // in the parentheses after an object
  uint8_t code;
};
constexpr RestrictionWord CMD_RESTRICTION_WORDS[] = {
    {"hier", RESTRICT_REACHABLE},  {"insicht", RESTRICT_VISIBLE},
    {"beimir", RESTRICT_CARRIED},  {"allg", RESTRICT_KEYWORD},
    {"nichtbeimir", RESTRICT_NOT_CARRIED},
};

// The restriction code of a word in parentheses; RESTRICT_NONE for others.
uint8_t restriction_code(std::string_view word) {
  for (const RestrictionWord& r : CMD_RESTRICTION_WORDS)
    if (r.word == word) return r.code;
  return RESTRICT_NONE;
}

// "nichtbeimir" is written as a plain "reachable".
std::string_view restriction_word(uint8_t code) {
  switch (code) {
    case RESTRICT_VISIBLE: return "nicht_sichtbar";
    case RESTRICT_CARRIED: return "nicht_beim_Spieler";
    case RESTRICT_KEYWORD: return "kein_Stichwort";
  }
  return "nicht_erreichbar";
}

struct CommandSyntax {
  uint8_t kind[MAX_ELEMENTS + 1] = {};
  uint8_t restriction[3] = {};  // for the first and the second object
  std::string preposition;
};

// What one command collects while its lines are read.
struct CommandDecl {
  std::string name;
  bool meta = false;
  std::string target;  // the command the grammar lines point to; empty: this one
  std::size_t chunk_starts[CMD_PROPERTIES + 1] = {};
  CommandSyntax syntax;
  NameList verbs;
  // The first "verb" line and the last "syntax" line (the one that counts),
  // for the sources of the grammar lines and the restrictions (provenance).
  SourcePos verbs_at, syntax_at, after_at;
};

// Appends the grammar word of an element: an object, a person or the quoted preposition.
void append_element(Context& c, uint8_t kind, std::string_view preposition) {
  switch (kind) {
    case ELEM_DASOBJ: append_text(c, "dasObjekt"); break;
    case ELEM_DEMOBJ: append_text(c, "demObjekt"); break;
    case ELEM_PREPOSITION:
      append_byte(c, '\'');
      append_text(c, preposition);
      append_byte(c, '\'');
      break;
    case ELEM_DIE_PERSON: append_text(c, "diePerson"); break;
    case ELEM_DER_PERSON: append_text(c, "derPerson"); break;
  }
}

// verb 'form' 'form partikel' ...: a particle enters before its verb form.
void command_verbs(Context& c, NameList& verbs) {
  for (int k = 2, count = token_count(c); k <= count; ++k) {
    std::string_view text = is_text(c, k) ? quoted_text(c, k) : token_text(c, k);
    std::size_t space = text.find(' ');
    if (space != std::string_view::npos) {
      std::string particle;
      for (char ch : text.substr(space + 1))
        if (ch != ' ') particle.push_back(ch);
      if (!particle.empty()) name_list_append(verbs, particle, VERB_PARTICLE);
    }
    name_list_append(verbs, text.substr(0, space), VERB_FORM);
  }
}

// syntax dasobj|demobj [( hier|insicht|beimir|allg|nichtbeimir|person|
// multi|alles|evtl|ATTR ... )] | PRAEPOSITION ...
void command_syntax(Context& c, CommandSyntax& s, std::size_t* chunk_starts) {
  int elements = 0, objects = 0;
  bool inside = false;
  for (int k = 2, count = token_count(c); k <= count; ++k) {
    std::string_view word = token_text(c, k);
    if (!inside) {
      if (word == "dasobj" || word == "demobj") {
        ++objects;
        if (++elements <= MAX_ELEMENTS) s.kind[elements] = word == "dasobj" ? ELEM_DASOBJ : ELEM_DEMOBJ;
        else report(c, WARN_SYNTAX_CUT, token_pos(c, k), word);
      } else if (word == "(") {
        inside = true;
        if (objects >= 1 && objects <= 2) s.restriction[objects] = RESTRICT_REACHABLE;
      } else {
        s.preposition = std::string((is_text(c, k) ? quoted_text(c, k) : word).substr(0, NAME_LIST_WORD));
        if (++elements <= MAX_ELEMENTS) s.kind[elements] = ELEM_PREPOSITION;
        else report(c, WARN_SYNTAX_CUT, token_pos(c, k), is_text(c, k) ? quoted_text(c, k) : word);
      }
      continue;
    }
    const uint8_t code = restriction_code(word);
    bool current_object = objects >= 1 && objects <= 2;
    if (word == ")") {
      inside = false;
    } else if (code != RESTRICT_NONE) {
      if (current_object) s.restriction[objects] = code;
    } else if (word == "person") {
      // Only a plain object becomes a person; a preposition or a person stays.
      if (elements >= 1 && elements <= MAX_ELEMENTS &&
          (s.kind[elements] == ELEM_DASOBJ || s.kind[elements] == ELEM_DEMOBJ))
        s.kind[elements] += ELEM_PERSON;
    } else if (word == "multi" || word == "alles" || word == "evtl") {
    } else if (current_object) {
      // An attribute the object should have raises its priority.
      chunk_starts[CMD_ACTION + objects] = c.chunks.chunk_pos;
      append_text(c, "lokal o;");
      append_byte(c, CHUNK_NEWLINE);
      append_text(c, "wenn (o ist ");
      append_name(c, word);
      append_text(c, ") antworte 8;");
      append_byte(c, CHUNK_NEWLINE);
      append_byte(c, CHUNK_END);
    }
  }
}

// Appends the "Verb" head for a listed verb form.
void list_verb(Context& c, bool& any, std::string_view form) {
  append_text(c, any ? ", " : "Verb ");
  append_text(c, " '");
  append_text(c, form);
  append_text(c, "'");
  any = true;
}

// Closes a grammar chunk with the syntax, the particle, if any, and the
// target, and writes it followed by an empty line.
void write_grammar(Context& c, std::size_t start, const CommandSyntax& s,
                   std::string_view particle, std::string_view target) {
  append_byte(c, CHUNK_NEWLINE);
  append_text(c, "*");
  for (int e = 1; e <= MAX_ELEMENTS; ++e) {
    if (s.kind[e] == 0) continue;
    append_text(c, " ");
    append_element(c, s.kind[e], s.preposition);
  }
  if (!particle.empty()) {
    append_text(c, " '");
    append_text(c, particle);
    append_text(c, "'");
  }
  append_text(c, " -> ");
  append_text(c, target);
  append_text(c, ";");
  append_byte(c, CHUNK_END);
  emit_chunk(c, c.main_out, 0, 1, "", start);
  c.main_out.end_line();
  // Written at once, the chunk is done with: the next grammar line reuses
  // its bytes, so a long verb list does not pile up its lines in the buffer.
  c.chunks.chunk_pos = start;
}

// Verb forms without a particle share one grammar line; each particle gets
// one line for all verb forms that it belongs to.
void write_grammar_lines(Context& c, const NameList& verbs, const CommandSyntax& s,
                         std::string_view target) {
  std::size_t start = c.chunks.chunk_pos;
  bool any = false;
  for (std::size_t i = 0; i < verbs.size(); ++i)
    if (verbs[i].code == VERB_FORM && (i == 0 || verbs[i - 1].code != VERB_PARTICLE))
      list_verb(c, any, verbs[i].word);
  if (any) write_grammar(c, start, s, "", target);

  // One grammar line per particle, in the order in which the particles
  // first occur, listing every verb form that directly follows an entry of
  // that particle. Sorting the particle entries by their word (stably, so
  // each particle keeps list order) gathers them in n log n steps, where a
  // walk of the whole list for each particle would take n squared.
  std::vector<uint32_t> particles;
  for (std::size_t i = 0; i < verbs.size(); ++i)
    if (verbs[i].code == VERB_PARTICLE) particles.push_back(static_cast<uint32_t>(i));
  std::stable_sort(particles.begin(), particles.end(),
                   [&](uint32_t a, uint32_t b) { return verbs[a].word < verbs[b].word; });
  struct Group {
    uint32_t begin, end;  // its entries in "particles"; the first is its first occurrence
  };
  std::vector<Group> groups;
  for (uint32_t k = 0; k < particles.size(); ++k) {
    if (k == 0 || verbs[particles[k]].word != verbs[particles[k - 1]].word) groups.push_back({k, k});
    groups.back().end = k + 1;
  }
  std::sort(groups.begin(), groups.end(),
            [&](const Group& a, const Group& b) { return particles[a.begin] < particles[b.begin]; });
  for (const Group& g : groups) {
    start = c.chunks.chunk_pos;
    any = false;
    for (uint32_t k = g.begin; k < g.end; ++k) {
      const std::size_t form = particles[k] + 1;
      if (form < verbs.size() && verbs[form].code == VERB_FORM) list_verb(c, any, verbs[form].word);
    }
    if (any) write_grammar(c, start, s, verbs[particles[g.begin]].word, target);
  }
}

// Reads one property line; every line's chunk is followed by one more
// CHUNK_END.
void read_command_property(Context& c, CommandDecl& d, const CommandProperty& p) {
  d.chunk_starts[p.number] = c.chunks.chunk_pos;
  switch (p.form) {
    case CommandLine::NAME:
      translate_token_text(c, true, 2);
      append_byte(c, CHUNK_END);
      break;
    case CommandLine::VERBS:
      if (d.verbs_at.line == 0) d.verbs_at = token_pos(c, 1);
      command_verbs(c, d.verbs);
      break;
    case CommandLine::PREPOSITIONS:
      break;
    case CommandLine::SYNTAX:
      d.syntax_at = token_pos(c, 1);
      command_syntax(c, d.syntax, d.chunk_starts);
      break;
    case CommandLine::ACTION:
      if (token_count(c) > 1) {
        // The verbs are bound to another command; this one has no block.
        d.target = translate_name(c, token_text(c, 2));
        d.chunk_starts[CMD_ACTION] = 0;
      } else {
        translate_statements(c);
      }
      break;
    case CommandLine::AFTER:
      d.after_at = token_pos(c, 1);
      translate_statements(c);
      break;
  }
  append_byte(c, CHUNK_END);
}

// "    ungültig[2] = WORD;" for a restricted object.
void write_restriction(Context& c, std::string_view property, uint8_t code) {
  if (code == RESTRICT_NONE) return;
  c.main_out.write("    ");
  c.main_out.write(property);
  c.main_out.write(" = ");
  c.main_out.write(restriction_word(code));
  c.main_out.line(";");
}

// The command block (unless the verbs are bound to another command), the
// grammar lines, and the daemon of the after-action.
void write_command(Context& c, CommandDecl& d) {
  OutFile& out = c.main_out;
  if (d.target.empty()) {
    write_head(c, "Befehl", "Befehl", d.name);
    emit_property(c, d.chunk_starts[CMD_NAME], "Infinitiv");
    emit_block(c, d.chunk_starts[CMD_ACTION], "Aktion");
    lines_stand_for(c, d.syntax_at);
    write_restriction(c, "ungültig"_l1, d.syntax.restriction[1]);
    lines_stand_for(c, {});
    emit_block(c, d.chunk_starts[CMD_PRIORITY], "Priorität"_l1);
    lines_stand_for(c, d.syntax_at);
    write_restriction(c, "ungültig2"_l1, d.syntax.restriction[2]);
    lines_stand_for(c, {});
    emit_block(c, d.chunk_starts[CMD_PRIORITY2], "Priorität2"_l1);
    if (d.meta) out.line("    ist_Meta;");
    out.line("}");
    out.end_line();
    d.target = d.name;
  }

  mark_source_at(c, d.verbs_at);
  lines_stand_for(c, d.verbs_at);
  write_grammar_lines(c, d.verbs, d.syntax, d.target);
  lines_stand_for(c, {});

  if (d.chunk_starts[CMD_AFTER] != 0) {
    // The daemon is what the "nachausf" line asks for.
    lines_stand_for(c, d.after_at);
    out.line("Objekt {");
    out.line("    Dämon = {"_l1);
    out.write("        wenn (aBefehl == ");
    out.write(d.name);
    out.line(") {");
    emit_chunk(c, out, 3, 0, "", d.chunk_starts[CMD_AFTER]);
    out.line("        }");
    out.line("    }");
    out.line("    init = { Dämon_An(selbst); }"_l1);
    out.line("}");
    lines_stand_for(c, {});
  }
  name_list_free(d.verbs);
}

}  // namespace

// bef NAME [meta] / name 'Infinitiv' / verb 'form' ... / praep ... /
// syntax ELEMENT ... / ausf [BEFEHL] ... endeausf / nachausf ... endeausf
void translate_command(Context& c) {
  CommandDecl d;
  c.chunks.chunk_pos = 1;
  d.name = translate_name(c, token_text(c, 2));
  d.meta = token_count(c) > 2;

  read_properties(
      c,
      [](std::string_view word) -> const CommandProperty* {
        const int k = CMD_INDEX.find(word);
        return k < 0 ? nullptr : &CMD_PROPERTY_WORDS[k];
      },
      [&](const CommandProperty& p) { read_command_property(c, d, p); }, CMD_PROPERTY_WORDS);
  append_byte(c, CHUNK_END);  // the chunk end of the line that ended the command

  write_command(c, d);
}

bool is_command_property(std::string_view word) { return CMD_INDEX.find(word) >= 0; }

}  // namespace quv

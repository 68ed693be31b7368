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
#include "decl/name_list.h"
#include "texts/texts.h"
#include "util/latin1.h"

namespace quv {
namespace {

constexpr int CMD_NAME = 1, CMD_VERB = 2, CMD_PREPOSITION = 3, CMD_SYNTAX = 4;
constexpr int CMD_ACTION = 5, CMD_PRIORITY = 6, CMD_PRIORITY2 = 7, CMD_AFTER = 10;

// Codes of the verb list: a verb form, and a particle of the verb form
// entered right after it; a particle already written is marked.
constexpr uint8_t VERB_FORM = 0, VERB_PARTICLE = 1, VERB_WRITTEN = 255;

// Element kinds of a syntax.
constexpr uint8_t ELEM_DASOBJ = 1, ELEM_DEMOBJ = 2, ELEM_PREPOSITION = 3;
constexpr uint8_t ELEM_PERSON = 3;  // added to an object's kind by "person"
constexpr int MAX_ELEMENTS = 8;

int command_property(std::string_view word) {
  if (word == "name") return CMD_NAME;
  if (word == "verb") return CMD_VERB;
  if (word == "praep") return CMD_PREPOSITION;
  if (word == "syntax") return CMD_SYNTAX;
  if (word == "ausf") return CMD_ACTION;
  if (word == "nachausf") return CMD_AFTER;
  return 0;
}

struct CommandSyntax {
  uint8_t kind[MAX_ELEMENTS + 1] = {};
  uint8_t restriction[3] = {};  // for the first and the second object
  std::string preposition;
};

// Appends the grammar word of an element: an object, a person or the quoted preposition.
void append_element(Context& c, uint8_t code, std::string_view preposition) {
  switch (code) {
    case 1: append_text(c, "dasObjekt"); break;
    case 2: append_text(c, "demObjekt"); break;
    case 3:
      append_byte(c, '\'');
      append_text(c, preposition);
      append_byte(c, '\'');
      break;
    case 4: append_text(c, "diePerson"); break;
    case 5: append_text(c, "derPerson"); break;
  }
}

std::string_view restriction_word(uint8_t code) {
  switch (code) {
    case 2: return "nicht_sichtbar";
    case 3: return "nicht_beim_Spieler";
    case 4: return "kein_Stichwort";
  }
  return "nicht_erreichbar";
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
void command_syntax(Context& c, CommandSyntax& s, std::size_t* starts) {
  int elements = 0, objects = 0;
  bool inside = false;
  for (int k = 2, count = token_count(c); k <= count; ++k) {
    std::string_view word = token_text(c, k);
    if (!inside) {
      if (word == "dasobj" || word == "demobj") {
        ++objects;
        if (++elements <= MAX_ELEMENTS) s.kind[elements] = word == "dasobj" ? ELEM_DASOBJ : ELEM_DEMOBJ;
      } else if (word == "(") {
        inside = true;
        if (objects >= 1 && objects <= 2) s.restriction[objects] = 1;
      } else {
        s.preposition = std::string((is_text(c, k) ? quoted_text(c, k) : word).substr(0, NAME_LIST_WORD));
        if (++elements <= MAX_ELEMENTS) s.kind[elements] = ELEM_PREPOSITION;
      }
      continue;
    }
    uint8_t code = word == "hier" ? 1 : word == "insicht" ? 2 : word == "beimir" ? 3
                 : word == "allg" ? 4 : word == "nichtbeimir" ? 5 : 0;
    bool current_object = objects >= 1 && objects <= 2;
    if (word == ")") {
      inside = false;
    } else if (code != 0) {
      if (current_object) s.restriction[objects] = code;
    } else if (word == "person") {
      // Only a plain object becomes a person; a preposition or a person stays.
      if (elements >= 1 && elements <= MAX_ELEMENTS &&
          (s.kind[elements] == ELEM_DASOBJ || s.kind[elements] == ELEM_DEMOBJ))
        s.kind[elements] += ELEM_PERSON;
    } else if (word == "multi" || word == "alles" || word == "evtl") {
    } else if (current_object) {
      // An attribute the object should have raises its priority.
      starts[CMD_ACTION + objects] = c.chunks.chunk_pos;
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
void write_grammar_lines(Context& c, NameList& verbs, const CommandSyntax& s,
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
  // Every particle has been written.
  for (NameListEntry& v : verbs)
    if (v.code == VERB_PARTICLE) v.code = VERB_WRITTEN;
}

}  // namespace

// bef NAME [meta] / name 'Infinitiv' / verb 'form' ... / praep ... /
// syntax ELEMENT ... / ausf [BEFEHL] ... endeausf / nachausf ... endeausf
void translate_command(Context& c) {
  std::size_t starts[33] = {};
  CommandSyntax syntax;
  NameList verbs;
  c.chunks.chunk_pos = 1;
  const std::string name = translate_name(c, token_text(c, 2));
  const bool meta = token_count(c) > 2;
  std::string target;

  for (;;) {
    scan_line(c);
    if (token_count(c) == 0) continue;
    int number = command_property(token_text(c, 1));
    if (number == 0) break;
    starts[number] = c.chunks.chunk_pos;
    switch (number) {
      case CMD_NAME:
        translate_token_text(c, true, 2);
        append_byte(c, CHUNK_END);
        break;
      case CMD_VERB: command_verbs(c, verbs); break;
      case CMD_SYNTAX: command_syntax(c, syntax, starts); break;
      case CMD_ACTION:
        if (token_count(c) > 1) {
          target = translate_name(c, token_text(c, 2));
          starts[CMD_ACTION] = 0;
        } else {
          translate_statements(c);
        }
        break;
      case CMD_AFTER: translate_statements(c); break;
    }
    append_byte(c, CHUNK_END);
  }
  append_byte(c, CHUNK_END);

  OutFile& out = c.main_out;
  if (target.empty()) {
    c.proto_out.write("#proto Befehl ");
    c.proto_out.line(name);
    out.write("Befehl ");
    out.write(name);
    out.line(" {");
    emit_property(c, starts[CMD_NAME], "Infinitiv");
    emit_block(c, starts[CMD_ACTION], "Aktion");
    if (syntax.restriction[1] != 0) {
      out.write("    ungültig = "_l1);
      out.write(restriction_word(syntax.restriction[1]));
      out.line(";");
    }
    emit_block(c, starts[CMD_PRIORITY], "Priorität"_l1);
    if (syntax.restriction[2] != 0) {
      out.write("    ungültig2 = "_l1);
      out.write(restriction_word(syntax.restriction[2]));
      out.line(";");
    }
    emit_block(c, starts[CMD_PRIORITY2], "Priorität2"_l1);
    if (meta) out.line("    ist_Meta;");
    out.line("}");
    out.end_line();
    target = name;
  }

  write_grammar_lines(c, verbs, syntax, target);

  if (starts[CMD_AFTER] != 0) {
    out.line("Objekt {");
    out.line("    Dämon = {"_l1);
    out.write("        wenn (aBefehl == ");
    out.write(name);
    out.line(") {");
    emit_chunk(c, out, 3, 0, "", starts[CMD_AFTER]);
    out.line("        }");
    out.line("    }");
    out.line("    init = { Dämon_An(selbst); }"_l1);
    out.line("}");
  }
  name_list_free(verbs);
  c.scanner.repeat_line = true;
}

}  // namespace quv

// Conditions of action code: parts in brackets joined by "und" and "oder",
// each an optional "/" and a simple condition, written as a flat target
// expression of predicates joined by "&&" and "||".
#include <string>
#include <string_view>

#include "code/code.h"
#include "context.h"
#include "names/name_table.h"
#include "output/chunks.h"
#include "scanner/scanner.h"

namespace quv {

std::string_view translate_operator(std::string_view op, bool negated) {
  struct Op { std::string_view source, plain, negated; };
  static constexpr Op COND_OPERATORS[] = {
      {"=", "==", "!="},   {"<", "<", ">="},    {">", ">", "<="},
      {"in", "in", "nichtin"}, {"auf", "in", "nichtin"},
      {"hat", "hat", "hatnicht"}, {"ist", "ist", "istnicht"},
  };
  for (const Op& o : COND_OPERATORS)
    if (o.source == op) return negated ? o.negated : o.plain;
  return op;  // not an operator word: stands for itself
}

namespace {

bool is_comparison(std::string_view t) {
  if (t.empty()) return false;
  return t[0] == '<' || t[0] == '=' || t[0] == '>' || t == "in" || t == "auf" || t == "hat";
}

// The simple condition at "i"; "negated" is the caller's negation, turned
// by the part's own "/".
void simple_condition(Context& c, int& i, bool negated) {
  std::string_view first = token_text(c, i);
  if (first == "proz") {  // proz R
    ++i;
    append_text(c, negated ? "Zufall(100) >= " : "Zufall(100) < ");
    append_reference(c, i);
    return;
  }
  if (first == "meta") {  // meta R
    ++i;
    std::string r = translate_reference(c, i);
    if (negated) append_byte(c, '!');
    append_text(c, "LeseEintrag(");
    append_text(c, r);
    append_text(c, ", ist_Meta)");
    return;
  }
  if (first == "licht_in") {  // licht_in R
    ++i;
    std::string r = translate_reference(c, i);
    if (negated) append_byte(c, '!');
    append_text(c, "bekommt_Licht(");
    append_text(c, r);
    append_byte(c, ')');
    return;
  }
  std::string a = translate_reference(c, i);
  std::string_view t = token_text(c, i);
  if (is_comparison(t)) {  // A op B
    std::string_view op = translate_operator(t, negated);
    ++i;
    std::string b = translate_reference(c, i);
    append_text(c, a);
    append_byte(c, ' ');
    append_text(c, op);
    append_byte(c, ' ');
    append_text(c, b);
    return;
  }
  if (t == ")") {  // A
    if (negated) append_byte(c, '!');
    append_text(c, a);
    return;
  }
  if (t == "hier") {  // A hier: visible to the player
    append_text(c, "nicht_sichtbar(");
    append_text(c, a);
    append_text(c, negated ? ")" : ")==0");
    return;
  }
  if (t == "beimir") {  // A beimir: carried by the player
    append_text(c, a);
    append_text(c, negated ? " nichtin Spieler" : " in Spieler");
    return;
  }
  if (StateCode s = state_code(t)) {  // A offen|geschlossen|abgeschlossen|ein|aus
    // "offen" and "aus" are the negations of "geschlossen" and "ein".
    bool inverse = (s == STATE_OPEN || s == STATE_OFF) != negated;
    append_text(c, a);
    append_text(c, inverse ? " istnicht" : " ist");
    append_text(c, s >= STATE_ON       ? " eingeschaltet"
                   : s == STATE_LOCKED ? " abgeschlossen"
                                       : " geschlossen");
    return;
  }
  NameKind kind = lookup_kind(c, t);
  std::string r = translate_reference(c, i);
  if (kind == KIND_CLASS) {  // A class
    if (negated) append_byte(c, '!');
    append_byte(c, '(');
    append_text(c, a);
    append_text(c, " beerbt ");
    append_text(c, r);
    append_byte(c, ')');
  } else if (kind == KIND_STATE) {  // A statename
    append_text(c, a);
    append_text(c, ".Zustand ");
    append_text(c, translate_operator("=", negated));
    append_byte(c, ' ');
    append_text(c, r);
  } else {  // A attribute
    append_text(c, a);
    append_byte(c, ' ');
    append_text(c, translate_operator("ist", negated));
    append_byte(c, ' ');
    append_text(c, r);
  }
}

// A part whose bracket no ")" closes takes in the rest of the line: the
// "dann" of «wenn ( zahl = 1 dann» with it, so the block is never opened.
[[gnu::noinline]] void check_closed(Context& c, int open_at, int count) {
  for (int k = open_at + 1; k <= count; ++k)
    if (token_text(c, k) == ")") return;
  std::string taken;
  for (int k = open_at + 1; k <= count; ++k) {
    if (!taken.empty()) taken.push_back(' ');
    taken.append(token_text(c, k));
  }
  const SourcePos at = open_at <= count ? token_pos(c, open_at) : token_pos(c, open_at - 1);
  if (Finding* f = report(c, WARN_CONDITION_UNCLOSED, at, taken)) f->length = 1;
}

}  // namespace

// [/] ( simple ) {und|oder [/] ( simple )}
void translate_condition(Context& c, int& index, bool negate) {
  const int count = token_count(c);
  for (;;) {
    bool negated = negate;
    if (token_text(c, index) == "/") { negated = !negated; ++index; }
    const int open_at = index++;  // the opening bracket, not looked at
    if (reporting(c)) [[unlikely]] check_closed(c, open_at, count);
    simple_condition(c, index, negated);
    // Whatever stands before the closing bracket is skipped.
    while (index <= count && token_text(c, index) != ")") ++index;
    if (index <= count) ++index;
    std::string_view joiner = index <= count ? token_text(c, index) : std::string_view();
    if (joiner == "und") append_text(c, negate ? " || " : " && ");
    else if (joiner == "oder") append_text(c, negate ? " && " : " || ");
    else return;
    ++index;
  }
}

}  // namespace quv

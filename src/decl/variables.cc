// One-line global declarations: variables, constants and arrays. Each
// becomes one line of the prototype file; the target language has no types.
#include "context.h"
#include "decl/decl.h"

namespace quv {
namespace {

// The target name of token k.
std::string name_at(Context& c, int k) { return translate_name(c, token_text(c, k)); }

// "Variable"/"Konstante" NAME [= VALUE];
void write_value_line(Context& c, std::string_view word) {
  OutFile& out = c.proto_out;
  out.write(word);
  out.write(name_at(c, 2));
  if (token_count(c) > 2) {
    out.write(" = ");
    out.write(name_at(c, 3));
  }
  out.line(";");
}

}  // namespace

// flagge|integer|objvar|raumvar|ritgvar|befvar|zustvar NAME [VALUE]
void translate_variable(Context& c) { write_value_line(c, "Variable "); }

// konst NAME [VALUE]
void translate_constant(Context& c) { write_value_line(c, "Konstante "); }

// feld NAME TYPE DIM1 [DIM2 [DIM3]] [VALUE]: the dimensions multiplied in
// one pair of brackets. Four or five tokens declare one dimension, six two,
// seven and more three: a dimension after the first counts only when
// another token follows it, because the dimensions may be followed by the
// value the elements start with («feld karte x 8 8 0» is 8 by 8), which the
// target declaration has no place for. The first dimension always counts.
// The name is registered as an array, so that a reference "karte . 3" is
// written as the index "Karte[3]"; K.O.B. registers no array names, and
// such a reference would otherwise read as a member, "Karte.3".
void translate_array(Context& c) {
  const int n = token_count(c);
  const std::string name = name_at(c, 2);
  register_name(c, token_text(c, 2), name, KIND_ARRAY);
  OutFile& out = c.proto_out;
  out.write("Feld ");
  out.write(name);
  out.write("[");
  if (n >= 4) out.write(name_at(c, 4));
  if (n > 5) {
    out.write("*");
    out.write(name_at(c, 5));
  }
  if (n > 6) {
    out.write("*");
    out.write(name_at(c, 6));
  }
  out.line("];");
}

}  // namespace quv

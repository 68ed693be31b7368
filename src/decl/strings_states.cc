// One-line declarations of texts, states, attributes and directions. Text
// variables and states go to the main output file, attributes and
// directions to the prototype file.
#include <algorithm>
#include <string>
#include <string_view>

#include "context.h"
#include "decl/decl.h"
#include "texts/texts.h"

namespace quv {

namespace {

constexpr std::size_t NOUN_FORM_LENGTH = 18;  // noun forms are cut like list words

// The noun form in token i, cut like a list word. A text that goes on over
// an empty line holds a line feed there; written into the prototype file
// it would end the line without its carriage return, so it becomes the
// blank that joins the parts of a text over one line end.
std::string noun_form(const Context& c, int i) {
  std::string form(quoted_text(c, i).substr(0, NOUN_FORM_LENGTH));
  std::replace(form.begin(), form.end(), '\n', ' ');
  return form;
}

// "<head> NAME" and, if the line goes on, " = " with the text of token 3;
// otherwise ";". An empty line follows. "name" is the target name of token 2.
void write_text_declaration(Context& c, std::string_view head, std::string_view name) {
  OutFile& out = c.main_out;
  out.write(head);
  out.write(name);
  if (token_count(c) > 2) {
    c.chunks.chunk_pos = 1;
    translate_token_text(c, false, 3);  // a word in place of the text: the empty text
    append_byte(c, CHUNK_END);
    // The chunk continues the line begun above; wrapped lines hang one level in.
    emit_chunk(c, out, 0, 1, " = ", 1);
  } else {
    out.line(";");
  }
  out.end_line();
}

}  // namespace

// string NAME ['text']
void translate_string(Context& c) {
  write_text_declaration(c, "Variable ", translate_name(c, token_text(c, 2)));
}

// zustand NAME ['text']
void translate_state(Context& c) {
  const std::string name = translate_name(c, token_text(c, 2));
  register_name(c, token_text(c, 2), name, KIND_STATE);
  // Registered under its own target name, the state translates to it again.
  write_text_declaration(c, "Konstante ", find_target(c, token_text(c, 2)));
}

// raumattr NAME / objattr NAME
void translate_attribute(Context& c) {
  OutFile& out = c.proto_out;
  out.write("Attribut ");
  out.write(translate_name(c, token_text(c, 2)));
  out.line(";");
}

// richtung NAME 'Substantiv' 'Substantiv'
// A new direction is a property that rooms set for their exits, and an
// object of the compass rose; registering it lets later rooms read their
// lines that begin with it as exits. A missing noun form is empty.
void translate_direction(Context& c) {
  const std::string first = noun_form(c, 3);
  const std::string second = noun_form(c, 4);
  register_name(c, token_text(c, 2), translate_name(c, token_text(c, 2)), KIND_DIRECTION);
  // The name as rooms will write it: the table keeps 36 characters of a
  // target, so a longer name must be declared as cut, or the rooms would
  // set a property that was never declared.
  const std::string name = translate_name(c, token_text(c, 2));
  OutFile& out = c.proto_out;
  out.write("Eigenschaft + ");
  out.write(name);
  out.line(";");
  out.write("Himmelsrichtung ");
  out.write(name);
  out.line("_Objekt in Windrose {");
  out.write("    Name = \"");
  out.write(translate_name(c, first));
  out.line("\";");
  out.line("    Genus = n;");
  out.write("    Subst = '");
  out.write(first);
  out.write("' n, '");
  out.write(second);
  out.line("' n;");
  out.write("    Richtung = ");
  out.write(name);
  out.line(";");
  out.line("}");
  out.end_line();
}

}  // namespace quv

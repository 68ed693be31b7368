// The declaration translators, one per kind of K.O.B. declaration. Each is
// called by the dispatcher with the declaration's head line in the token line.
#pragma once

#include <string_view>

namespace quv {

struct Context;

void translate_object(Context& c);       // obj, deko, objklasse
void translate_room(Context& c);         // raum, raumklasse
void translate_command(Context& c);      // bef
void translate_routine(Context& c);      // aktion, weg
void translate_answer(Context& c);       // antwort
void translate_variable(Context& c);     // flagge, integer, objvar, raumvar, ritgvar, befvar, zustvar
void translate_constant(Context& c);     // konst
void translate_array(Context& c);        // feld
void translate_text_block(Context& c);   // block, fussnoten
void translate_string(Context& c);       // string
void translate_state(Context& c);        // zustand
void translate_attribute(Context& c);    // raumattr, objattr
void translate_direction(Context& c);    // richtung

// True for a property word of objects, rooms or commands (rooms: the
// standard exits, not the declared directions).
bool is_object_property(std::string_view word);
bool is_room_property(std::string_view word);
bool is_command_property(std::string_view word);

}  // namespace quv

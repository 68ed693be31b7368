// TEMPORARY: weak stand-ins so the program links while the declaration
// translators are being written. Removed once all of them exist.
#include "context.h"
#include "code/code.h"
#include "decl/decl.h"
#include "texts/texts.h"

namespace quv {
// A strong definition of the same function in another linked object wins over the weak one without
// a duplicate-symbol error. The parameter types must match exactly, since an overload is a
// separate symbol and leaves the stub in force.
#define QUV_WEAK __attribute__((weak))
QUV_WEAK void translate_object(Context&) {}
QUV_WEAK void translate_room(Context&) {}
QUV_WEAK void translate_command(Context&) {}
QUV_WEAK void translate_routine(Context&) {}
QUV_WEAK void translate_answer(Context&) {}
QUV_WEAK void translate_text_block(Context&) {}
QUV_WEAK void translate_string(Context&) {}
QUV_WEAK void translate_state(Context&) {}
QUV_WEAK void translate_attribute(Context&) {}
QUV_WEAK void translate_direction(Context&) {}
QUV_WEAK void translate_text(Context&, bool, uint32_t) {}
QUV_WEAK uint8_t digraph_char(unsigned char, unsigned char) { return 0; }
// The int& comes back unchanged, so a caller cannot count on it moving forward.
QUV_WEAK std::string translate_reference(Context&, int&) { return {}; }
QUV_WEAK void translate_condition(Context&, int&, bool) {}
QUV_WEAK std::string_view translate_operator(std::string_view, bool) { return {}; }
// Consumes no lines: after translate_routine, the statements up to "endeausf" would reach
// dispatch_declaration as if they were declarations.
QUV_WEAK void translate_statements(Context&) {}
QUV_WEAK StateCode state_code(std::string_view) { return 0; }
QUV_WEAK std::string_view state_phrase(StateCode) { return {}; }
// With 0 for every number, translate_text_block ends at its first entry line, because an entry <=
// 0 closes the block.
QUV_WEAK int32_t parse_number(std::string_view) { return 0; }
QUV_WEAK std::string format_number(int32_t) { return {}; }
QUV_WEAK std::string indent_tabs(int) { return {}; }
}  // namespace quv

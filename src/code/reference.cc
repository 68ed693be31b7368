// References of action code: a name, or a name with one member after ".".
#include "code/code.h"
#include "context.h"

namespace quv {

// name ["." member]   member: mutterobj | stammobj | stammraum | word
void append_reference(Context& c, int& index) {
  std::string_view base_word = token_text(c, index);
  if (token_text(c, index + 1) != ".") {
    index += 1;
    append_name(c, base_word);
    return;
  }
  // Only one member is taken: in «a . b . c» the reference ends after «b».
  std::string_view member = token_text(c, index + 2);
  index += 3;
  // The three family words ask the target library for an object's relatives.
  std::string_view family = member == "mutterobj"   ? "Mutter("
                            : member == "stammobj"  ? "Stammobjekt("
                            : member == "stammraum" ? "Stammraum("
                                                    : "";
  if (!family.empty()) {
    append_text(c, family);
    append_name(c, base_word);
    append_byte(c, ')');
    return;
  }
  // An array's member is its index, which the target writes in brackets.
  bool array = lookup_kind(c, base_word) == KIND_ARRAY;
  append_name(c, base_word);
  append_byte(c, array ? '[' : '.');
  append_name(c, member);
  if (array) append_byte(c, ']');
}

std::string translate_reference(Context& c, int& index) {
  // Written where the chunk goes on, then taken back out of it.
  ChunkBuffer& cb = c.chunks;
  const std::size_t at = cb.chunk_pos;
  append_reference(c, index);
  std::string result(cb.bytes.data() + at, cb.chunk_pos - at);
  cb.chunk_pos = at;
  return result;
}

}  // namespace quv

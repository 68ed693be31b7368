// References of action code: a name, or a name with one member after ".".
#include "code/code.h"
#include "context.h"

namespace quv {

// name ["." member]   member: mutterobj | stammobj | stammraum | word
std::string translate_reference(Context& c, int& index) {
  std::string_view base_word = token_text(c, index);
  std::string result = translate_name(c, base_word);
  if (token_text(c, index + 1) != ".") {
    index += 1;
    return result;
  }
  // Only one member is taken: in «a . b . c» the reference ends after «b».
  std::string_view member = token_text(c, index + 2);
  index += 3;
  // The three family words ask the target library for an object's relatives.
  std::string_view family = member == "mutterobj"   ? "Mutter("
                            : member == "stammobj"  ? "Stammobjekt("
                            : member == "stammraum" ? "Stammraum("
                                                    : "";
  if (!family.empty()) return std::string(family) + result + ")";
  // An array's member is its index, which the target writes in brackets.
  bool array = lookup_kind(c, base_word) == KIND_ARRAY;
  result += array ? '[' : '.';
  result += translate_name(c, member);
  if (array) result += ']';
  return result;
}

}  // namespace quv

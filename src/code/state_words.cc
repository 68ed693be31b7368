// The five state words of openable and switchable objects and the attribute
// phrases that express the same states in the target language.
#include <iterator>

#include "code/code.h"

namespace quv {

namespace {

// Indexed by StateCode; code 1 is not used.
constexpr std::string_view STATE_WORDS[] = {
    "", "", "offen", "geschlossen", "abgeschlossen", "ein", "aus",
};
constexpr std::string_view STATE_PHRASES[] = {
    "",
    "",
    "nicht geschlossen, nicht abgeschlossen",
    "geschlossen, nicht abgeschlossen",
    "geschlossen, abgeschlossen",
    "eingeschaltet",
    "nicht eingeschaltet",
};
static_assert(std::size(STATE_WORDS) == STATE_OFF + 1 && std::size(STATE_PHRASES) == STATE_OFF + 1);

}  // namespace

StateCode state_code(std::string_view word) {
  for (StateCode code = STATE_OPEN; code <= STATE_OFF; ++code)
    if (word == STATE_WORDS[code]) return code;
  return STATE_NONE;
}

std::string_view state_phrase(StateCode code) {
  return code >= STATE_OPEN && code <= STATE_OFF ? STATE_PHRASES[code] : std::string_view();
}

}  // namespace quv

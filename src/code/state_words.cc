// The five state words of openable and switchable objects and the attribute
// phrases that express the same states in the target language.
#include "code/code.h"

namespace quv {

namespace {

// Indexed by StateCode; code 1 is not used. Codes 2..4 are for things that
// can be closed and locked, 5 and 6 for things that can be switched.
constexpr std::string_view StateWords[] = {
    "", "", "offen", "geschlossen", "abgeschlossen", "ein", "aus",
};
constexpr std::string_view StatePhrases[] = {
    "",
    "",
    "nicht geschlossen, nicht abgeschlossen",
    "geschlossen, nicht abgeschlossen",
    "geschlossen, abgeschlossen",
    "eingeschaltet",
    "nicht eingeschaltet",
};

}  // namespace

StateCode state_code(std::string_view word) {
  for (StateCode code = 2; code <= 6; ++code)
    if (word == StateWords[code]) return code;
  return 0;
}

std::string_view state_phrase(StateCode code) {
  return code >= 2 && code <= 6 ? StatePhrases[code] : std::string_view();
}

}  // namespace quv

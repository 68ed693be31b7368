// Console messages. They are German and defined by their code page 437
// bytes, which DOS consoles show; on a UTF-8 terminal the same messages are
// written in UTF-8 so that "Übersetze" reads right.
#include <string>

#include "context.h"
#include "driver/console.h"

namespace quv {
namespace {

// The non-ASCII characters of the messages and their code page 437 bytes.
struct Cp437Char {
  const char* utf8;
  char cp437;
};
constexpr Cp437Char kCp437[] = {
    {"Ä", '\x8E'}, {"Ö", '\x99'}, {"Ü", '\x9A'}, {"ä", '\x84'},
    {"ö", '\x94'}, {"ü", '\x81'}, {"ß", '\xE1'},
};

std::string to_cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    bool mapped = false;
    for (const Cp437Char& m : kCp437) {
      std::string_view u(m.utf8);
      if (utf8.substr(i, u.size()) == u) {
        out.push_back(m.cp437);
        i += u.size() - 1;
        mapped = true;
        break;
      }
    }
    if (!mapped) out.push_back(utf8[i]);
  }
  return out;
}

}  // namespace

void console_line(OutFile& console, bool utf8, std::string_view utf8_text) {
  console.line(utf8 ? std::string(utf8_text) : to_cp437(utf8_text));
}

void console_message(Context& c, std::string_view utf8_text) {
  console_line(c.console, c.console_utf8, utf8_text);
}

}  // namespace quv

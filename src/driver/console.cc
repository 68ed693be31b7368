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
constexpr Cp437Char CP437_CHARS[] = {
    {"Ä", '\x8E'}, {"Ö", '\x99'}, {"Ü", '\x9A'}, {"ä", '\x84'},
    {"ö", '\x94'}, {"ü", '\x81'}, {"ß", '\xE1'}, {"«", '\xAE'}, {"»", '\xAF'},
};

std::string to_cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    bool mapped = false;
    for (const Cp437Char& m : CP437_CHARS) {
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
  console.line(console_text(utf8, utf8_text));
}

std::string console_text(bool utf8, std::string_view utf8_text) {
  return utf8 ? std::string(utf8_text) : to_cp437(utf8_text);
}

bool locale_name_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  if (name == nullptr) return false;
  // language[_territory][.codeset][@modifier]; the code set is compared as
  // the C library does, in lower case and without punctuation.
  std::string_view n(name);
  const std::size_t dot = n.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = n.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string normal;
  for (char ch : codeset) {
    if (ch >= 'A' && ch <= 'Z') normal.push_back(static_cast<char>(ch + 32));
    else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) normal.push_back(ch);
  }
  return normal == "utf8";
}

void console_message(Context& c, std::string_view utf8_text) {
  console_line(c.console, c.console_utf8, utf8_text);
}

}  // namespace quv

// UTF-8 sources. The K.O.B. language is Latin-1 (code page 850 after
// "#dos"), but today's editors save UTF-8. These functions recognise a UTF-8
// line and turn it into the Latin-1 bytes the tokenizer works on, so that
// nothing after the scanner's decoding stage knows UTF-8 exists.
//
// Pure functions over bytes: no context, no allocation on the clean path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quv {

// The byte order mark some editors put at the start of a UTF-8 file.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

inline bool starts_with_bom(std::string_view file_start) {
  return file_start.substr(0, UTF8_BOM.size()) == UTF8_BOM;
}

// True if "line" holds at least one byte from 128 up, every such byte
// belongs to a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF), and at least one of the characters
// is one that Latin-1 has (U+00A0 to U+00FF) or a typographic character
// with a plain form. A line of plain ASCII is no UTF-8 line: it reads the
// same either way. A Latin-1 line of a real game rarely forms UTF-8
// sequences at all (an "ä" followed by a plain letter is none), and where
// it does by chance ("Õ" and a no-break space, "ß«"), they decode to
// characters that neither Latin-1 nor the plain forms know: such a line
// stays Latin-1, or its text would become "?".
bool is_utf8_line(std::string_view line);

// Something in a UTF-8 line that has no Latin-1 byte of its own.
enum Utf8FindingKind : uint8_t {
  UTF8_REPLACED,  // a character Latin-1 lacks, written as UTF8_REPLACEMENT
  UTF8_INVALID,   // bytes that form no UTF-8 sequence, kept as Latin-1 bytes
};

struct Utf8Finding {
  Utf8FindingKind kind;
  uint32_t column;        // 1-based position in the decoded line
  uint32_t offset;        // where the bytes start in the undecoded line
  uint32_t length;        // how many bytes of the undecoded line they are
  char32_t code_point;    // UTF8_REPLACED: the character; 0 otherwise
};

// What a character without a Latin-1 byte and without a plain form becomes:
// visible in the output, and searchable there.
inline constexpr char UTF8_REPLACEMENT = '?';

// Decodes one line of UTF-8 into Latin-1 at "out" and returns the number of
// bytes written, never more than line.size(); "out" needs room for
// line.size() bytes and may be line.data() itself (decoding in place).
//   - A character that Latin-1 has becomes its Latin-1 byte.
//   - A typographic character that Latin-1 lacks (dashes, the ellipsis, the
//     euro sign, typographic quotes) becomes its plain form
//     (utf8_plain_form).
//   - Any other character becomes UTF8_REPLACEMENT (UTF8_REPLACED).
//   - Bytes that form no UTF-8 sequence stay as they are, read as Latin-1
//     (UTF8_INVALID, one finding for each maximal ill-formed part).
// Findings are appended to "*findings" when it is not null, at most
// "limit" of them; the ones beyond are counted in "*beyond" by kind, when
// that is not null.
std::size_t decode_utf8_line(std::string_view line, char* out,
                             std::vector<Utf8Finding>* findings = nullptr,
                             std::size_t limit = SIZE_MAX, std::size_t (*beyond)[2] = nullptr);

// The plain Latin-1 form of a typographic character Latin-1 lacks, given as
// its UTF-8 sequence, or an empty view if it has none. A plain form is
// never longer than the character's UTF-8 sequence and changes nothing of
// a line's structure: it is made of letters, "-", "." and Latin-1 signs
// that mean nothing to the language ("´", "«", "»"), never an apostrophe (a
// "’" inside a text must not end it), ";", a backslash, "!", "|", "/", "*",
// a bracket, a brace, "%", "^", "~", a double quote or a byte with a
// meaning in chunks. So it cannot end a text, split or continue a line,
// open or close a comment, or start markup inside a text.
std::string_view utf8_plain_form(std::string_view sequence);

}  // namespace quv

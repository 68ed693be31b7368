#include "encoding/utf8.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/latin1.h"

namespace quv {
namespace {

// A typographic character Latin-1 lacks, as its UTF-8 sequence, and the
// Latin-1 text written for it.
struct PlainForm {
  std::string_view utf8;
  std::string_view plain;
};

// Dashes become a hyphen, the ellipsis three dots, the euro sign "EUR".
// Typographic quotes cannot become "'" or '"': the apostrophe ends a text
// and the double quote is text markup (and half of a digraph). Single
// quotes become the acute accent; double quotes become guillemets, pointing
// so that the German „…“ and the English “…” both give a matching pair
// (»…« and «…»).
constexpr PlainForm UTF8_PLAIN_FORMS[] = {
    {"‐", "-"},  {"‑", "-"},  {"‒", "-"},  {"–", "-"},  {"—", "-"},  {"―", "-"},  {"−", "-"},
    {"…", "..."},
    {"€", "EUR"},
    {"‘", "´"_l1}, {"’", "´"_l1}, {"‚", "´"_l1}, {"‛", "´"_l1}, {"‹", "´"_l1}, {"›", "´"_l1},
    {"“", "«"_l1}, {"”", "»"_l1}, {"„", "»"_l1}, {"‟", "«"_l1},
};

// Bytes a plain form must never hold: the tokenizer's specials (text quote,
// line split, continuation, line comments, the comment brackets) and the
// markup of quoted texts (escapes, insertions, "%" for the apostrophe, "^"
// and "~", braces, the double quote).
constexpr bool is_meaningful(unsigned char b) {
  return std::string_view("'\";\\!|/*[]{}%^~").find(static_cast<char>(b)) != std::string_view::npos ||
         b < 32 || b == 127 || b == 160 || b == 255;
}

constexpr bool plain_forms_are_plain() {
  for (const PlainForm& f : UTF8_PLAIN_FORMS) {
    if (f.plain.empty() || f.plain.size() > f.utf8.size()) return false;
    for (char ch : f.plain) {
      if (is_meaningful(static_cast<unsigned char>(ch))) return false;
    }
  }
  return true;
}
static_assert(plain_forms_are_plain(), "a plain form may neither grow the line nor change its structure");

// One step of decoding at p[0..n), n > 0: a well-formed sequence, or the
// maximal ill-formed part there (at least one byte).
struct Sequence {
  uint32_t length;
  bool valid;
  char32_t code_point;
};

// The ranges follow the table of well-formed UTF-8 byte sequences: E0 and
// F0 narrow the second byte to exclude overlong forms, ED excludes the
// surrogates, F4 ends at U+10FFFF; C0, C1 and F5 to FF never start one.
Sequence next_sequence(const unsigned char* p, std::size_t n) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {1, true, b0};
  uint32_t trail;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    trail = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    trail = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    trail = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (uint32_t k = 1; k <= trail; ++k) {
    if (k >= n || p[k] < lo || p[k] > hi) return {k, false, 0};
    cp = (cp << 6) | (p[k] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {trail + 1, true, cp};
}

// The first position from i on that holds a byte from 128 up, or n. Many
// bytes at a time, the last ones by a load that overlaps bytes already
// seen: nearly every line of a game is plain ASCII, and most are short.
std::size_t skip_ascii(const unsigned char* p, std::size_t i, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t BYTES_HIGH = 0x8080808080808080ull;
#if defined(__SSE2__)
    if (n - i >= 16) {
      for (;; i += 16) {
        const std::size_t at = i + 16 <= n ? i : n - 16;  // the last load overlaps
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(x))) {
          return at + static_cast<std::size_t>(std::countr_zero(m));
        }
        if (at + 16 >= n) return n;
      }
    }
#endif
    while (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & BYTES_HIGH) return i + static_cast<std::size_t>(std::countr_zero(w & BYTES_HIGH)) / 8;
      i += 8;
    }
    if (n - i >= 4) {
      // The last four to seven bytes as two loads of four that may overlap.
      uint32_t a, b;
      std::memcpy(&a, p + i, 4);
      std::memcpy(&b, p + n - 4, 4);
      const uint64_t w = a | uint64_t{b} << 32;
      if (!(w & BYTES_HIGH)) return n;
    }
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::string_view utf8_plain_form(std::string_view sequence);

namespace {

// Whether the well-formed UTF-8 of "line" from "i" on gives a character
// that Latin-1 has, or one with a plain form. A real UTF-8 line mostly
// does with its first one. Apart from the test for well-formed sequences,
// which nearly every Latin-1 line fails at its first byte from 128 up.
[[gnu::noinline]] bool gives_readable_char(std::string_view line, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  for (; i < n; i = skip_ascii(p, i, n)) {
    const Sequence s = next_sequence(p + i, n - i);
    if (s.code_point >= 0xA0 && s.code_point <= 0xFF) return true;
    if (s.code_point > 0xFF && !utf8_plain_form(line.substr(i, s.length)).empty()) return true;
    i += s.length;
  }
  return false;
}

}  // namespace

std::string_view utf8_plain_form(std::string_view sequence) {
  for (const PlainForm& f : UTF8_PLAIN_FORMS) {
    if (f.utf8 == sequence) return f.plain;
  }
  return {};
}

bool is_utf8_line(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::size_t i = skip_ascii(p, 0, n);
  if (i == n) return false;
  const std::size_t first = i;
  do {
    const Sequence s = next_sequence(p + i, n - i);
    if (!s.valid) return false;
    i = skip_ascii(p, i + s.length, n);
  } while (i < n);
  return gives_readable_char(line, first);
}

std::size_t decode_utf8_line(std::string_view line, char* out, std::vector<Utf8Finding>* findings,
                             std::size_t limit, std::size_t (*beyond)[2]) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::size_t i = 0, w = 0;
  auto report = [&](Utf8FindingKind kind, std::size_t column, uint32_t length, char32_t cp) {
    if (findings && findings->size() < limit) {
      findings->push_back({kind, static_cast<uint32_t>(column + 1), static_cast<uint32_t>(i), length, cp});
    } else if (findings && beyond) {
      ++(*beyond)[kind];
    }
  };
  while (i < n) {
    const std::size_t e = skip_ascii(p, i, n);
    if (e > i) {
      // w <= i always, so a run moves down or stays: in place is safe.
      std::memmove(out + w, p + i, e - i);
      w += e - i;
      i = e;
      if (i == n) break;
    }
    const Sequence s = next_sequence(p + i, n - i);
    if (!s.valid) {
      report(UTF8_INVALID, w, s.length, 0);
      for (uint32_t k = 0; k < s.length; ++k) out[w++] = static_cast<char>(p[i + k]);
    } else if (s.code_point < 0x100) {
      out[w++] = static_cast<char>(s.code_point);
    } else if (std::string_view plain = utf8_plain_form(line.substr(i, s.length)); !plain.empty()) {
      std::memcpy(out + w, plain.data(), plain.size());
      w += plain.size();
    } else {
      report(UTF8_REPLACED, w, s.length, s.code_point);
      out[w++] = UTF8_REPLACEMENT;
    }
    i += s.length;
  }
  return w;
}

}  // namespace quv

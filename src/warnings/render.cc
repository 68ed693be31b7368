#include "warnings/render.h"

#include <algorithm>
#include <vector>

#include "encoding/utf8.h"
#include "scanner/scanner.h"
#include "util/latin1.h"

namespace quv {
namespace {

// How far an excerpt reaches on each side of the column it marks, in
// columns of the line as read: a line of some thousand tokens is shown
// around its place, with "..." where it is cut.
constexpr uint32_t EXCERPT_BEFORE = 100;
constexpr uint32_t EXCERPT_AFTER = 100;
// The most characters of one line that are decoded for its excerpts;
// places beyond them on the same line get none.
constexpr uint32_t EXCERPT_CELLS = 1 << 16;
// The most bytes of one line kept for its excerpts: a place further into a
// line (of megabytes, say) gets no excerpt, so that a line costs at most
// this much memory.
constexpr std::size_t EXCERPT_BYTES = std::size_t{1} << 20;
constexpr uint32_t TAB_STOP = 8;
// The output goes to the sink in parts of about this size.
constexpr std::size_t SINK_PART = 1 << 16;

// The colours of compilers on a terminal: the place bold, the severity
// and the marker in its colour, the fix green.
constexpr std::string_view SGR_LOCATION = "\x1b[01m";
constexpr std::string_view SGR_WARNING = "\x1b[01;35m";
constexpr std::string_view SGR_NOTE = "\x1b[01;36m";
constexpr std::string_view SGR_FIX = "\x1b[32m";
constexpr std::string_view SGR_RESET = "\x1b[m";

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence that starts at s[i], 0 if
// none does (the rule of the decoder: no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

char32_t code_point(std::string_view seq) {
  const unsigned char b = static_cast<unsigned char>(seq[0]);
  if (seq.size() == 1) return b;
  char32_t cp = b & (0x7F >> seq.size());
  for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(seq[k]) & 0x3F);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The characters besides ASCII that the console's code page 437 conversion
// knows (driver/console.cc).
bool cp437_shows(char32_t cp) {
  for (char32_t c : {U'Ä', U'Ö', U'Ü', U'ä', U'ö', U'ü', U'ß', U'«', U'»'})
    if (c == cp) return true;
  return cp < 0x80;
}

// The columns a terminal gives a character: none for a combining mark
// (a "ü" saved decomposed is "u" and U+0308) and the zero-width ones, two
// for the wide characters of East Asian scripts and most emoji, else one.
uint32_t screen_width(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range ZERO_WIDTH[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
      {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
  };
  static constexpr Range WIDE[] = {
      {0x1100, 0x115F},  {0x2E80, 0x303E},  {0x3041, 0x33FF},  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},  {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},  {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  for (const Range& r : ZERO_WIDTH)
    if (cp >= r.first && cp <= r.last) return 0;
  for (const Range& r : WIDE)
    if (cp >= r.first && cp <= r.last) return 2;
  return 1;
}

// UTF-8 text with every character that a code page 437 console cannot
// show as "?", one column each.
std::string for_console(std::string_view utf8, bool cp437) {
  if (!cp437) return std::string(utf8);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = std::max<std::size_t>(utf8_sequence(utf8, i), 1);
    const std::string_view seq = utf8.substr(i, n);
    if (n > 1 && cp437_shows(code_point(seq))) out.append(seq);
    else if (n == 1 && static_cast<unsigned char>(seq[0]) < 0x80) out.append(seq);
    else out.push_back('?');
    i += n;
  }
  return out;
}

// The tokenizer's identifier characters (scanner.cc): letters, digits,
// "#", "%", "_" and the German letters of Latin-1. A token that starts
// with one reaches as far as they go.
bool identifier_byte(unsigned char b) {
  if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return true;
  return "#%_ÄÖÜßäöü"_l1.find(static_cast<char>(b)) != std::string_view::npos;
}

// One character of a source line, as the findings count it and as the
// excerpt shows it.
struct Cell {
  uint32_t column;   // its first column as the findings count (the line as read in Latin-1)
  uint32_t columns;  // columns it takes there (three for a "…")
  uint32_t ordinal;  // which character of the line it is, from 1
  uint32_t width;    // columns on the screen
  uint32_t at;       // where it is shown in LineCells::text
  unsigned char l1;  // its first Latin-1 byte, for the extent of a token
};

enum class Reading : uint8_t { LATIN1, DOS, UTF8 };

// The characters of one line whose columns lie in [lo, hi), and the text
// that shows them, UTF-8; beyond_end is the column after the line's last
// character.
struct LineCells {
  std::vector<Cell> cells;
  std::string text;
  uint32_t beyond_end = 1;
};

LineCells decode_cells(std::string_view raw, Reading reading, uint32_t lo, uint32_t hi, bool cp437,
                       const Scanner& dos) {
  LineCells lc;
  uint32_t column = 1, ordinal = 1, display = 0;
  char latin1[8];
  std::string utf8;
  for (std::size_t i = 0; i < raw.size();) {
    Cell cell{column, 1, ordinal, 1, 0, 0};
    std::size_t n = 1;
    char32_t cp = 0;
    bool invalid = false;
    const unsigned char b = static_cast<unsigned char>(raw[i]);
    if (reading == Reading::UTF8 && b >= 0x80) {
      n = utf8_sequence(raw, i);
      if (n == 0) {
        // Kept as its Latin-1 byte by the reader, one column.
        n = 1;
        invalid = true;
        cell.l1 = b;
      } else {
        cp = code_point(raw.substr(i, n));
        const std::size_t m = decode_utf8_line(raw.substr(i, n), latin1);
        cell.columns = static_cast<uint32_t>(m);
        cell.l1 = static_cast<unsigned char>(latin1[0]);
      }
    } else {
      cell.l1 = reading == Reading::DOS ? dos.convert_char(b) : b;
      cp = cell.l1;
    }
    column += cell.columns;
    ++ordinal;
    i += n;
    const bool keep = cell.column >= lo && cell.column < hi && lc.cells.size() < EXCERPT_CELLS;
    cell.at = static_cast<uint32_t>(lc.text.size());
    if (cp == '\t') {
      cell.width = TAB_STOP - display % TAB_STOP;
      if (keep) lc.text.append(cell.width, ' ');
    } else if (invalid || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      // A character that no terminal shows as itself (controls, C1
      // controls, bytes that are no UTF-8): "<XX>", as compilers show them.
      const unsigned char x = invalid ? b : static_cast<unsigned char>(cp);
      cell.width = 4;
      if (keep) lc.text.append({'<', HEX_DIGITS[x >> 4], HEX_DIGITS[x & 15], '>'});
    } else {
      // What the console cannot show is one "?"; the rest as wide as a
      // terminal draws it.
      cell.width = cp437 && !cp437_shows(cp) ? 1 : screen_width(cp);
      if (keep) {
        utf8.clear();
        append_utf8(utf8, cp);
        lc.text += for_console(utf8, cp437);
      }
    }
    display += cell.width;
    if (keep) lc.cells.push_back(cell);
  }
  lc.beyond_end = column;
  return lc;
}

// What an excerpt shows of one place, and where its token ends. The text
// is a part of the shown text of its line, which the excerpts of one line
// share.
struct Excerpt {
  bool shown = false;
  uint32_t text = 0;                         // which line's text
  std::size_t from = 0, to = 0;              // the part of it shown
  bool cut_before = false, cut_after = false;  // "..." before or after it
  std::size_t token_from = 0, token_to = 0;  // the part of it under the marker
  uint32_t marker_at = 0;                    // screen columns before the marker
  uint32_t marker_width = 0;                 // 0: no marker (the place has no column)
  uint32_t end_column = 0;                   // the column after the token; 0: unknown
  uint32_t char_column = 0, char_end_column = 0;  // the same in characters of the line
};

// The excerpts of the findings, two for each (its place and its second
// place), and the texts of their lines.
struct Excerpts {
  std::vector<Excerpt> of;
  std::vector<std::string> texts;
};

Excerpt cut_excerpt(const LineCells& lc, uint32_t column, uint32_t length) {
  Excerpt e;
  const uint32_t at = std::max<uint32_t>(column, 1);
  const uint32_t lo = at > EXCERPT_BEFORE ? at - EXCERPT_BEFORE : 1, hi = at + EXCERPT_AFTER;
  const std::vector<Cell>& cells = lc.cells;
  auto ending_after = [&](uint32_t col) {
    return static_cast<std::size_t>(
        std::lower_bound(cells.begin(), cells.end(), col,
                         [](const Cell& c, uint32_t x) { return c.column + c.columns <= x; }) -
        cells.begin());
  };
  auto text_at = [&](std::size_t i) -> std::size_t { return i < cells.size() ? cells[i].at : lc.text.size(); };
  const std::size_t first = ending_after(lo);
  std::size_t end = first;
  while (end < cells.size() && cells[end].column < hi) ++end;
  // The token: as long as the report says, or as far as the tokenizer
  // reads it (a word, a quoted text up to its closing quote, one symbol).
  std::size_t from = end, to = end;
  if (column != 0) {
    from = ending_after(column);
    if (from >= end) {
      // Beyond the characters decoded: nothing to show.
      if (column < lc.beyond_end) return e;
      from = to = end;
    } else if (length > 0) {
      for (to = from; to < end && cells[to].column < column + length; ++to) {}
    } else if (cells[from].l1 == '\'') {
      for (to = from + 1; to < end && cells[to].l1 != '\''; ++to) {}
      if (to < end) ++to;
    } else if (identifier_byte(cells[from].l1)) {
      for (to = from + 1; to < end && identifier_byte(cells[to].l1); ++to) {}
    } else {
      to = from + 1;
    }
  }
  e.shown = true;
  e.from = text_at(first);
  e.to = text_at(end);
  e.cut_before = first < cells.size() && cells[first].column > 1;
  e.cut_after = lc.beyond_end > hi;
  e.token_from = text_at(from);
  e.token_to = text_at(to);
  uint32_t screen = e.cut_before ? 3 : 0;
  for (std::size_t i = first; i < from; ++i) screen += cells[i].width;
  e.marker_at = screen;
  for (std::size_t i = from; i < to; ++i) e.marker_width += cells[i].width;
  if (from < to) {
    e.end_column = cells[to - 1].column + cells[to - 1].columns;
    e.char_column = cells[from].ordinal;
    e.char_end_column = cells[to - 1].ordinal + 1;
  } else if (column != 0) {
    // A place after the line's last character: the marker stands behind it.
    e.marker_width = 1;
  }
  return e;
}

// Whether a line is a UTF-8 line as the reader of --encoding=auto judges
// it (is_utf8_line), fed one byte from 128 up after the other, so that a
// line need not be kept whole to be judged.
class Utf8LineCheck {
 public:
  void feed(unsigned char b) {
    if (b < 0x80) {
      if (need_ != 0) valid_ = false;
      need_ = 0;
      return;
    }
    high_ = true;
    if (need_ != 0) {
      if (b >= lo_ && b <= hi_) {
        --need_;
        lo_ = 0x80;
        hi_ = 0xBF;
        return;
      }
      valid_ = false;
      need_ = 0;
    }
    lo_ = 0x80;
    hi_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      if (b == 0xE0) lo_ = 0xA0;
      if (b == 0xED) hi_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      if (b == 0xF0) lo_ = 0x90;
      if (b == 0xF4) hi_ = 0x8F;
    } else {
      valid_ = false;
    }
  }
  bool utf8_line() const { return high_ && valid_ && need_ == 0; }

 private:
  bool high_ = false, valid_ = true;
  int need_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// The physical lines of the source read once more, split as the line
// reader splits them (at CR, LF or CR LF; a byte 26 ends the file), each
// kept only as far as its excerpts need: a line of megabytes costs no more
// memory than the columns shown of it.
class SourceLines {
 public:
  explicit SourceLines(std::istream& in) : in_(in), buf_(std::size_t{1} << 16) {}

  // Reads the next line, keeping at most "keep" of its bytes in "kept"
  // ("cut" if it has more) and judging it whole as a UTF-8 line if
  // "check". False at the end of the file or on a read error.
  bool next(std::size_t keep, bool check) {
    kept.clear();
    cut = false;
    Utf8LineCheck utf8;
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !fill()) {
        if (!any) return false;
        break;
      }
      if (skip_lf_) {
        skip_lf_ = false;
        if (buf_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      std::size_t stop = pos_;
      while (stop < end_ && buf_[stop] != '\r' && buf_[stop] != '\n' && buf_[stop] != 26) ++stop;
      const std::string_view part(buf_.data() + pos_, stop - pos_);
      any = any || !part.empty();
      const std::size_t take = std::min(keep - std::min(keep, kept.size()), part.size());
      kept.append(part.substr(0, take));
      cut = cut || take < part.size();
      if (check)
        for (char ch : part)
          if (static_cast<unsigned char>(ch) >= 0x80) utf8.feed(static_cast<unsigned char>(ch));
      pos_ = stop;
      if (stop == end_) continue;
      if (buf_[stop] == 26) {
        ended_ = true;
        pos_ = end_ = 0;
        if (!any) return false;
        break;
      }
      skip_lf_ = buf_[stop] == '\r';
      ++pos_;
      break;
    }
    ++number;
    utf8_line = check && utf8.utf8_line();
    return true;
  }

  uint32_t number = 0;  // of the line last read, from 1
  std::string kept;
  bool cut = false;
  bool utf8_line = false;

 private:
  bool fill() {
    if (ended_) return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    if (end_ == 0) ended_ = true;
    return end_ != 0;
  }

  std::istream& in_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
  bool skip_lf_ = false;  // the last line ended in CR: an LF after it belongs to it
};

// The excerpts of the findings in "order", read from the source in one pass.
Excerpts read_excerpts(const std::vector<const Finding*>& order, const Warnings& w, const RenderOptions& o,
                       std::istream& source) {
  struct Request {
    uint32_t line, column, length;
    std::size_t slot;
  };
  std::vector<Request> requests;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Finding& f = *order[i];
    if (f.pos.line != 0) requests.push_back({f.pos.line, f.pos.column, f.length, 2 * i});
    if (f.related.line != 0) requests.push_back({f.related.line, f.related.column, 0, 2 * i + 1});
  }
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return a.line < b.line; });
  Excerpts out;
  out.of.resize(2 * order.size());
  if (requests.empty()) return out;

  SourceLines lines(source);
  Scanner dos(nullptr);
  dos.encoding = SourceEncoding::DOS;
  SourceEncoding encoding = o.encoding;
  std::size_t next_reading = 0, next = 0;
  while (next < requests.size()) {
    const uint32_t line = lines.number + 1;
    while (next_reading < w.readings.size() && w.readings[next_reading].line < line)
      encoding = w.readings[next_reading++].encoding;
    // The columns the excerpts of the line reach; a column is at most four
    // bytes of the source.
    std::size_t last = next;
    uint32_t lo = UINT32_MAX, hi = 0;
    for (; last < requests.size() && requests[last].line == line; ++last) {
      const uint32_t at = std::max<uint32_t>(requests[last].column, 1);
      lo = std::min(lo, at > EXCERPT_BEFORE ? at - EXCERPT_BEFORE : 1);
      hi = std::max(hi, at + EXCERPT_AFTER);
    }
    const std::size_t keep =
        last == next ? (line == 1 ? UTF8_BOM.size() : 0) : std::min(4 * std::size_t{hi} + 8, EXCERPT_BYTES);
    if (!lines.next(keep, last != next && encoding == SourceEncoding::AUTO)) break;
    std::string_view raw = lines.kept;
    // A byte order mark makes the file UTF-8, as the reader takes it.
    if (line == 1 && encoding != SourceEncoding::LATIN1 && starts_with_bom(raw)) {
      raw.remove_prefix(UTF8_BOM.size());
      if (encoding != SourceEncoding::DOS) encoding = SourceEncoding::UTF8;
    }
    if (last == next) continue;
    Reading reading = Reading::LATIN1;
    if (encoding == SourceEncoding::DOS) reading = Reading::DOS;
    else if (encoding == SourceEncoding::UTF8 || (encoding == SourceEncoding::AUTO && lines.utf8_line))
      reading = Reading::UTF8;
    LineCells lc = decode_cells(raw, reading, lo, hi, o.cp437, dos);
    // A line cut short goes on beyond every excerpt of it.
    if (lines.cut) lc.beyond_end = std::max(lc.beyond_end, hi + 1);
    for (; next < last; ++next) {
      Excerpt& e = out.of[requests[next].slot];
      e = cut_excerpt(lc, requests[next].column, requests[next].length);
      e.text = static_cast<uint32_t>(out.texts.size());
    }
    out.texts.push_back(std::move(lc.text));
  }
  return out;
}

std::string location(SourcePos pos, std::string_view file_name) {
  std::string s(file_name);
  s += ':';
  if (pos.line != 0) {
    s += std::to_string(pos.line) + ":";
    if (pos.column != 0) s += std::to_string(pos.column) + ":";
  }
  return s;
}

// The replacement that the finding's hint is, UTF-8; empty if none.
std::string replacement(const Finding& f) {
  return hint_replaces(f.kind) ? finding_hint(f) : std::string();
}

// --- text and plain ---

class TextForm {
 public:
  TextForm(const RenderOptions& o, const std::vector<std::string>& texts, const FindingsSink& sink)
      : o_(o), texts_(texts), sink_(sink) {}

  // The finding's line; in the text form ("second" true) the second place
  // too; the excerpts where they are given.
  void finding(const Finding& f, bool second_place, const Excerpt* place, const Excerpt* second) {
    if (out.size() >= SINK_PART) drain();
    const std::string_view sgr = is_note(f.kind) ? SGR_NOTE : SGR_WARNING;
    if (!o_.color) {
      out += finding_line(f, o_.file_name);
    } else {
      paint(location(f.pos, o_.file_name), SGR_LOCATION);
      out += ' ';
      paint(is_note(f.kind) ? "Hinweis:" : "Warnung:", sgr);
      out += ' ';
      out += finding_message(f);
      out += " [";
      paint(kind_id(f.kind), sgr);
      out += ']';
    }
    out += '\n';
    if (place != nullptr) excerpt(f.pos.line, *place, sgr, for_console(replacement(f), o_.cp437));
    if (f.related.line == 0 || !second_place) return;
    paint(location(f.related, o_.file_name), SGR_LOCATION);
    out += ' ';
    paint("Hinweis:", SGR_NOTE);
    out += ' ';
    out += f.related_text;
    out += '\n';
    if (second != nullptr) excerpt(f.related.line, *second, SGR_NOTE, {});
  }

  void line(std::string_view text) {
    out += text;
    out += '\n';
  }

  void drain() {
    if (!out.empty()) sink_(out);
    out.clear();
  }

 private:
  void paint(std::string_view text, std::string_view sgr) {
    const bool colour = o_.color && !sgr.empty();
    if (colour) out += sgr;
    out += text;
    if (colour) out += SGR_RESET;
  }

  // "    7 | rum flur", "      | ^~~", "      | raum": the gutter holds the
  // line number, at least four columns wide.
  void excerpt(uint32_t line, const Excerpt& e, std::string_view sgr, std::string_view fix) {
    if (!e.shown) return;
    const std::string_view text = texts_[e.text];
    const std::string number = std::to_string(line);
    const std::size_t width = std::max<std::size_t>(number.size(), 4);
    out.append(1 + width - number.size(), ' ').append(number).append(" | ");
    if (e.cut_before) out += "...";
    out.append(text.substr(e.from, e.token_from - e.from));
    paint(text.substr(e.token_from, e.token_to - e.token_from), e.marker_width != 0 ? sgr : std::string_view());
    out.append(text.substr(e.token_to, e.to - e.token_to));
    if (e.cut_after) out += "...";
    out += '\n';
    if (e.marker_width == 0) return;
    const std::string gutter = std::string(1 + width, ' ') + " | ";
    out += gutter;
    out.append(e.marker_at, ' ');
    std::string marker(e.marker_width, '~');
    marker[0] = '^';
    paint(marker, sgr);
    out += '\n';
    if (fix.empty()) return;
    out += gutter;
    out.append(e.marker_at, ' ');
    paint(fix, SGR_FIX);
    out += '\n';
  }

  const RenderOptions& o_;
  const std::vector<std::string>& texts_;
  const FindingsSink& sink_;
  std::string out;
};

// --- json and sarif ---

// A JSON document, indented by two blanks a level, handed to the sink in
// parts.
class JsonWriter {
 public:
  explicit JsonWriter(const FindingsSink& sink) : sink_(sink) {}
  // Hands what was written to the sink once it is a part's size, or at the
  // end ("all").
  void drain(bool all = false) {
    if (out.empty() || (!all && out.size() < SINK_PART)) return;
    sink_(out);
    out.clear();
  }

  void open(char bracket) {
    item();
    out += bracket;
    first_.push_back(true);
  }
  void close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out += bracket;
  }
  void key(std::string_view k) {
    item();
    string(k);
    out += ": ";
    after_key_ = true;
  }
  void value(std::string_view s) {
    item();
    string(s);
  }
  void value(const char* s) { value(std::string_view(s)); }
  void value(uint64_t n) {
    item();
    out += std::to_string(n);
  }
  void value(bool b) {
    item();
    out += b ? "true" : "false";
  }
  template <typename T>
  void field(std::string_view k, const T& v) {
    key(k);
    value(v);
  }

  std::string out;

 private:
  void item() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out += ',';
    first_.back() = false;
    newline();
  }
  void newline() {
    out += '\n';
    out.append(2 * first_.size(), ' ');
  }
  // Escaped; bytes that form no UTF-8 character become U+FFFD, so that
  // the document is UTF-8 whatever a message holds.
  void string(std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b >= 0x80) {
        const std::size_t n = utf8_sequence(s, i);
        if (n == 0) {
          out += "\xEF\xBF\xBD";
          ++i;
        } else {
          out.append(s.substr(i, n));
          i += n;
        }
        continue;
      }
      if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b == '\n') {
        out += "\\n";
      } else if (b == '\t') {
        out += "\\t";
      } else if (b < 0x20 || b == 0x7F) {
        out += "\\u00";
        out += HEX_DIGITS[b >> 4];
        out += HEX_DIGITS[b & 15];
      } else {
        out += static_cast<char>(b);
      }
      ++i;
    }
    out += '"';
  }

  const FindingsSink& sink_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The end column of a place: from its excerpt, or from the token's length.
uint32_t end_column(SourcePos pos, uint32_t length, const Excerpt& e) {
  if (pos.column == 0) return 0;
  if (e.shown && e.end_column > pos.column) return e.end_column;
  return length > 0 ? pos.column + length : 0;
}

void json_place(JsonWriter& j, const RenderOptions& o, SourcePos pos, uint32_t length, const Excerpt& e) {
  j.field("file", o.file_name);
  if (pos.line != 0) j.field("line", uint64_t{pos.line});
  if (pos.column != 0) j.field("column", uint64_t{pos.column});
  if (const uint32_t end = end_column(pos, length, e); end != 0) j.field("end_column", uint64_t{end});
}

void counts_by_kind(JsonWriter& j, const Warnings& w, bool off) {
  j.open('{');
  for (int k = 0; k < WARN_KIND_COUNT; ++k)
    if (w.counted[k] != 0 && w.off[k] == off) j.field(kind_id(static_cast<WarningKind>(k)), uint64_t{w.counted[k]});
  j.close('}');
}

void json_form(const Warnings& w, const RenderOptions& o, const std::vector<const Finding*>& order,
               const std::vector<Excerpt>& excerpts, const FindingsSink& sink) {
  JsonWriter j(sink);
  j.open('{');
  j.field("tool", "quv");
  j.field("version", QUV_VERSION);
  j.field("file", o.file_name);
  j.key("findings");
  j.open('[');
  const Excerpt none;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Finding& f = *order[i];
    const Excerpt& place = excerpts.empty() ? none : excerpts[2 * i];
    j.open('{');
    json_place(j, o, f.pos, f.length, place);
    j.field("severity", is_note(f.kind) ? "note" : "warning");
    j.field("kind", kind_id(f.kind));
    j.field("message", finding_message(f));
    if (const std::string hint = finding_hint(f); !hint.empty()) j.field("hint", hint);
    if (const std::string r = replacement(f); !r.empty()) j.field("replacement", r);
    j.key("related");
    j.open('[');
    if (f.related.line != 0) {
      j.open('{');
      json_place(j, o, f.related, 0, excerpts.empty() ? none : excerpts[2 * i + 1]);
      j.field("message", f.related_text);
      j.close('}');
    }
    j.close(']');
    j.close('}');
    j.drain();
  }
  j.close(']');
  j.key("summary");
  j.open('{');
  j.field("warnings", uint64_t{warning_count(w)});
  j.field("notes", uint64_t{w.off[WARN_UNDECLARED] ? 0 : w.counted[WARN_UNDECLARED]});
  j.field("suppressed", uint64_t{suppressed_count(w)});
  j.field("listed", uint64_t{w.findings.size()});
  j.key("kinds");
  counts_by_kind(j, w, false);
  j.key("suppressed_kinds");
  counts_by_kind(j, w, true);
  j.close('}');
  j.close('}');
  j.out += '\n';
  j.drain(true);
}

class SarifForm {
 public:
  SarifForm(const RenderOptions& o, const FindingsSink& sink) : o_(o), j_(sink) {
    // A relative path is given against the base; an absolute one as a
    // "file:" URI of its own.
    absolute_ = !o.file_name.empty() && o.file_name[0] == '/';
    uri_ = absolute_ ? "file://" + uri_path(o.file_name) : uri_path(o.file_name);
  }

  void log(const Warnings& w, const std::vector<const Finding*>& order, const std::vector<Excerpt>& excerpts) {
    j_.open('{');
    j_.field("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
    j_.field("version", "2.1.0");
    j_.key("runs");
    j_.open('[');
    j_.open('{');
    tool();
    if (!absolute_ && !o_.base_uri.empty()) {
      j_.key("originalUriBaseIds");
      j_.open('{');
      j_.key(BASE_ID);
      j_.open('{');
      j_.field("uri", o_.base_uri);
      j_.close('}');
      j_.close('}');
    }
    j_.key("artifacts");
    j_.open('[');
    j_.open('{');
    artifact_location("location");
    j_.close('}');
    j_.close(']');
    // Columns count the characters of the line (a "…" is one), where the
    // line could be read again; otherwise those of the line in Latin-1.
    j_.field("columnKind", "unicodeCodePoints");
    j_.key("results");
    j_.open('[');
    const Excerpt none;
    for (std::size_t i = 0; i < order.size(); ++i) {
      result(*order[i], excerpts.empty() ? none : excerpts[2 * i], excerpts.empty() ? none : excerpts[2 * i + 1]);
      j_.drain();
    }
    j_.close(']');
    j_.key("properties");
    j_.open('{');
    j_.field("warnings", uint64_t{warning_count(w)});
    j_.field("notes", uint64_t{w.off[WARN_UNDECLARED] ? 0 : w.counted[WARN_UNDECLARED]});
    j_.field("suppressed", uint64_t{suppressed_count(w)});
    j_.field("listed", uint64_t{w.findings.size()});
    j_.close('}');
    j_.close('}');
    j_.close(']');
    j_.close('}');
    j_.out += '\n';
    j_.drain(true);
  }

 private:
  static constexpr std::string_view BASE_ID = "SRCROOT";

  void tool() {
    j_.key("tool");
    j_.open('{');
    j_.key("driver");
    j_.open('{');
    j_.field("name", "quv");
    j_.field("version", QUV_VERSION);
    j_.field("semanticVersion", QUV_VERSION);
    j_.key("rules");
    j_.open('[');
    for (int k = 0; k < WARN_KIND_COUNT; ++k) {
      const WarningKind kind = static_cast<WarningKind>(k);
      j_.open('{');
      j_.field("id", kind_id(kind));
      j_.key("shortDescription");
      j_.open('{');
      j_.field("text", kind_words(kind));
      j_.close('}');
      j_.key("defaultConfiguration");
      j_.open('{');
      j_.field("level", is_note(kind) ? "note" : "warning");
      j_.close('}');
      j_.close('}');
    }
    j_.close(']');
    j_.close('}');
    j_.close('}');
  }

  void artifact_location(std::string_view key) {
    j_.key(key);
    j_.open('{');
    j_.field("uri", uri_);
    if (!absolute_ && !o_.base_uri.empty()) j_.field("uriBaseId", BASE_ID);
    j_.close('}');
  }

  void region(SourcePos pos, uint32_t length, const Excerpt& e) {
    if (pos.line == 0) return;
    j_.key("region");
    j_.open('{');
    j_.field("startLine", uint64_t{pos.line});
    if (pos.column != 0) {
      const bool chars = e.shown && e.char_column != 0;
      j_.field("startColumn", uint64_t{chars ? e.char_column : pos.column});
      const uint32_t end = chars ? e.char_end_column : end_column(pos, length, e);
      if (end != 0) j_.field("endColumn", uint64_t{end});
    }
    j_.close('}');
  }

  void physical_location(SourcePos pos, uint32_t length, const Excerpt& e) {
    j_.key("physicalLocation");
    j_.open('{');
    artifact_location("artifactLocation");
    region(pos, length, e);
    j_.close('}');
  }

  void result(const Finding& f, const Excerpt& place, const Excerpt& second) {
    j_.open('{');
    j_.field("ruleId", kind_id(f.kind));
    j_.field("ruleIndex", uint64_t{f.kind});
    j_.field("level", is_note(f.kind) ? "note" : "warning");
    j_.key("message");
    j_.open('{');
    j_.field("text", finding_message(f));
    j_.close('}');
    j_.key("locations");
    j_.open('[');
    j_.open('{');
    physical_location(f.pos, f.length, place);
    j_.close('}');
    j_.close(']');
    if (f.related.line != 0) {
      j_.key("relatedLocations");
      j_.open('[');
      j_.open('{');
      j_.field("id", uint64_t{0});
      physical_location(f.related, 0, second);
      j_.key("message");
      j_.open('{');
      j_.field("text", f.related_text);
      j_.close('}');
      j_.close('}');
      j_.close(']');
    }
    // A fix needs the token's extent: only where the line was read.
    const std::string r = replacement(f);
    if (!r.empty() && f.pos.column != 0 && place.shown && place.char_end_column > place.char_column) {
      j_.key("fixes");
      j_.open('[');
      j_.open('{');
      j_.key("description");
      j_.open('{');
      j_.field("text", "durch »" + r + "« ersetzen");
      j_.close('}');
      j_.key("artifactChanges");
      j_.open('[');
      j_.open('{');
      artifact_location("artifactLocation");
      j_.key("replacements");
      j_.open('[');
      j_.open('{');
      j_.key("deletedRegion");
      j_.open('{');
      j_.field("startLine", uint64_t{f.pos.line});
      j_.field("startColumn", uint64_t{place.char_column});
      j_.field("endColumn", uint64_t{place.char_end_column});
      j_.close('}');
      j_.key("insertedContent");
      j_.open('{');
      j_.field("text", r);
      j_.close('}');
      j_.close('}');
      j_.close(']');
      j_.close('}');
      j_.close(']');
      j_.close('}');
      j_.close(']');
    }
    j_.close('}');
  }

  const RenderOptions& o_;
  JsonWriter j_;
  bool absolute_ = false;
  std::string uri_;
};

}  // namespace

bool findings_format_by_name(std::string_view name, FindingsFormat& out) {
  struct Named {
    std::string_view name;
    FindingsFormat format;
  };
  static constexpr Named FORMAT_NAMES[] = {{"text", FindingsFormat::TEXT},
                                           {"plain", FindingsFormat::PLAIN},
                                           {"json", FindingsFormat::JSON},
                                           {"sarif", FindingsFormat::SARIF}};
  for (const Named& n : FORMAT_NAMES) {
    if (n.name != name) continue;
    out = n.format;
    return true;
  }
  return false;
}

std::string uri_path(std::string_view path) {
  std::string out;
  for (unsigned char b : path) {
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += HEX_DIGITS[b >> 4];
      out += HEX_DIGITS[b & 15];
    }
  }
  return out;
}

void render_findings(const Warnings& w, const RenderOptions& o, std::istream* source, const FindingsSink& sink) {
  const std::vector<const Finding*> order = findings_in_order(w);
  Excerpts excerpts;
  if (o.format != FindingsFormat::PLAIN && source != nullptr) excerpts = read_excerpts(order, w, o, *source);
  switch (o.format) {
    case FindingsFormat::JSON:
      return json_form(w, o, order, excerpts.of, sink);
    case FindingsFormat::SARIF:
      return SarifForm(o, sink).log(w, order, excerpts.of);
    case FindingsFormat::TEXT:
    case FindingsFormat::PLAIN:
      break;
  }
  TextForm t(o, excerpts.texts, sink);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const bool excerpt = !excerpts.of.empty();
    t.finding(*order[i], o.format == FindingsFormat::TEXT, excerpt ? &excerpts.of[2 * i] : nullptr,
              excerpt ? &excerpts.of[2 * i + 1] : nullptr);
  }
  for (const std::string& line : summary_lines(w)) t.line(line);
  t.drain();
}

std::string render_findings(const Warnings& w, const RenderOptions& o, std::istream* source) {
  std::string all;
  render_findings(w, o, source, [&](std::string_view part) { all += part; });
  return all;
}

}  // namespace quv

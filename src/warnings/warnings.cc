#include "warnings/warnings.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "context.h"
#include "decl/decl.h"
#include "names/name_table.h"
#include "translation/translation.h"
#include "util/latin1.h"

namespace quv {
namespace {

struct KindText {
  std::string_view id;       // the kind's stable ASCII name, as options and tools see it
  std::string_view summary;  // the kind in the summary line
  std::string_view before;   // the message up to the detail
  std::string_view after;    // the message after the detail
  // The hint names what the token should have been ("(raum?)"): the fix
  // that the excerpt shows under the token and that tools may apply.
  bool hint_replaces = false;
};

// The messages by kind, UTF-8, in the order of WarningKind; the detail goes
// between "before" and "after".
constexpr KindText WARN_KIND_TEXTS[] = {
    {"zeile-uebergangen", "Zeile übergangen", "Zeile übergangen: »", "« ist kein Schlüsselwort", true},
    {"deklaration-beendet", "Deklaration beendet", "»", "« ist keine Eigenschaft; hier endet ", true},
    {"eigenschaft-ausserhalb", "Eigenschaft außerhalb", "Zeile übergangen: »", "« ist eine Eigenschaft, aber keine Deklaration ist offen"},
    {"anweisung-als-kommentar", "Anweisung als Kommentar", "Anweisung »", "« unbekannt, als //-Zeile geschrieben", true},
    {"nicht-unterstuetzt", "nicht unterstützt", "»", "« hat keine Entsprechung, geschrieben als nicht_unterstützt_"},
    {"zeichen-uebergangen", "Zeichen übergangen", "nicht erlaubtes Zeichen ", " übergangen"},
    {"zeichen-ersetzt", "Zeichen ersetzt", "Zeichen ", " ersetzt"},
    {"keine-utf8-folge", "keine UTF-8-Folge", "keine UTF-8-Folge: ", ", als Latin-1 gelesen"},
    {"text-offen", "Text offen", "Text, der hier beginnt, ist am Ende der Quelle noch offen", ""},
    {"aktionscode-offen", "Aktionscode offen", "Aktionscode ohne »endeausf« bis zum Ende der Quelle", ""},
    {"kommentar-offen", "Kommentar offen", "Kommentar »/*« am Ende der Quelle noch offen", ""},
    {"einfuegung-offen", "Einfügung offen", "Einfügung »[", "« ohne »]«"},
    {"block-nicht-offen", "Block nicht offen", "»", "« ohne offenen Block"},
    {"woerter-abgeschnitten", "Wörter abgeschnitten", "zu viele Wörter in der Zeile, ab hier übergangen", ""},
    {"var-uebergangen", "var übergangen", "mehr als acht »var«-Zeilen, diese wird übergangen", ""},
    {"richtung-uebergangen", "Richtung übergangen", "mehr als elf Zeilen mit eigenen Richtungen, »", "« wird übergangen"},
    {"syntax-abgeschnitten", "Syntax abgeschnitten", "mehr als acht Syntaxelemente, »", "« wird übergangen"},
    {"antwort-uebergangen", "Antwort übergangen", "Antwort »", "« ohne »besch«-Zeile wird übergangen"},
    {"subst-gekuerzt", "Subst gekürzt", "mehr als 1000 Wörter aus Vorsilbe und Substantiv, ab »", "« übergangen"},
    {"namen-vereint", "Namen vereint", "»", "« und »"},
    {"nicht-deklariert", "nicht deklariert", "»", "« wird nirgends deklariert"},
    {"block-offen", "Block offen", "Block »", "«, der hier beginnt, ist "},
    {"bedingung-offen", "Bedingung offen", "Bedingung ohne »)«, sie nimmt den Rest der Zeile auf: »", "«"},
    {"ausf-ohne-name", "ausf ohne Name", "»", "« ohne Namen einer Routine, geschrieben als »();«"},
    {"eigenschaft-wiederholt", "Eigenschaft wiederholt", "»", "« in dieser Zeile gilt nicht; es gilt die Zeile "},
    {"schreibt-nichts", "schreibt nichts", "»", "« schreibt nichts", true},
    {"codepage-850", "Codepage 850", "", ""},
    {"falsche-kodierung", "falsche Kodierung", "", ""},
    {"aktionscode-noch-offen", "Aktionscode noch offen", "»", "« beginnt eine Deklaration, aber der Aktionscode aus Zeile "},
    {"text-laeuft-weiter", "Text läuft weiter", "dieser Text ", ""},
};
// This checks the number of rows, not their order: a new kind needs its row at the same position
// as in the enum, or messages get the wrong text.
static_assert(std::size(WARN_KIND_TEXTS) == WARN_KIND_COUNT, "one text for every kind of warning");

// What a use of an undeclared name was, for its note.
constexpr std::string_view WARN_USE_TEXTS[] = {
    "Ziel eines Ausgangs", "Ort eines Objekts", "Klasse", "mit »ausf« aufgerufene Routine",
    "Ziel von »gehezu«", "in »objnach«", "in einer Einfügung",
};

std::string utf8(std::string_view latin1) { return latin1_to_utf8(latin1); }

// A byte as the source holds it: in hex, and itself when it is visible ASCII.
std::string byte_shown(std::string_view b) {
  if (b.empty()) return {};
  static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  const unsigned char ch = static_cast<unsigned char>(b[0]);
  std::string s = {'0', 'x', HEX_DIGITS[ch >> 4], HEX_DIGITS[ch & 15]};
  // The blank (32) is left out along with the control bytes: 0x21 gives "0x21 »!«", 0x20 just
  // "0x20".
  if (ch > 32 && ch < 127) s.append(" »").append(1, static_cast<char>(ch)).append("«");
  return s;
}

}  // namespace

bool is_note(WarningKind k) { return k == WARN_UNDECLARED; }
bool hint_replaces(WarningKind k) { return WARN_KIND_TEXTS[k].hint_replaces; }
std::string_view kind_words(WarningKind k) { return WARN_KIND_TEXTS[k].summary; }

WarningKind kind_by_id(std::string_view id) {
  for (int k = 0; k < WARN_KIND_COUNT; ++k)
    if (WARN_KIND_TEXTS[k].id == id) return static_cast<WarningKind>(k);
  return WARN_KIND_COUNT;
}

std::string_view nearest_kind_id(std::string_view id) {
  std::string_view best = WARN_KIND_TEXTS[0].id;
  int best_distance = INT32_MAX;
  for (const KindText& t : WARN_KIND_TEXTS) {
    const int limit = static_cast<int>(std::max(id.size(), t.id.size()));
    // A prefix of a name ("nicht") is nearer than its edits tell.
    const int d = t.id.starts_with(id) && !id.empty() ? 0 : edit_distance(id, t.id, limit);
    if (d < best_distance) {
      best = t.id;
      best_distance = d;
    }
  }
  return best;
}

std::string finding_hint(const Finding& f) {
  if (f.hint.empty()) return {};
  // These hints are written in UTF-8 by the report point; the rest are
  // source words.
  if (f.kind == WARN_BAD_CHARACTER || f.kind == WARN_REPLACED_CHARACTER || f.kind == WARN_UNDECLARED) return f.hint;
  return utf8(f.hint);
}

std::string finding_message(const Finding& f) {
  const KindText& t = WARN_KIND_TEXTS[f.kind];
  std::string m(t.before);
  if (f.kind == WARN_BAD_CHARACTER) {
    m += byte_shown(f.detail);
  } else if (f.kind == WARN_REPLACED_CHARACTER || f.kind == WARN_INVALID_UTF8 || f.kind == WARN_DOS_BYTES ||
             f.kind == WARN_WRONG_ENCODING || f.kind == WARN_TEXT_RUNS_ON) {
    m += f.detail;  // UTF-8 already
  } else {
    m += utf8(f.detail);
  }
  m += t.after;
  switch (f.kind) {
    case WARN_DECLARATION_ENDED:
      if (const std::size_t blank = f.within.find(' '); blank != std::string::npos)
        m += f.within.substr(0, blank) + " »" + utf8(f.within.substr(blank + 1)) + "«";
      else
        m += "die Deklaration";
      m += ", die Zeile wird übergangen";
      break;
    case WARN_UNSUPPORTED_NAME:
      m += utf8(f.detail);
      break;
    case WARN_NAMES_MERGED:
      m += utf8(f.hint);
      m += "« stimmen in den ersten 36 Zeichen überein und werden ein Name";
      return m;
    case WARN_UNDECLARED:
      m += " (";
      m += f.hint;
      m += ")";
      if (!f.within.empty()) {
        m += "; gemeint ist wohl »" + utf8(f.within) + "«";
        if (f.related.line != 0) m += " (Zeile " + std::to_string(f.related.line) + ")";
      }
      return m;
    case WARN_BLOCK_UNCLOSED:
      m += f.related.line != 0 ? "am Ende des Aktionscodes in Zeile " + std::to_string(f.related.line)
                               : std::string("am Ende der Quelle");
      m += " noch offen (»";
      m += f.hint;
      m += "« fehlt)";
      return m;
    case WARN_PROPERTY_REPEATED:
    case WARN_CODE_STILL_OPEN:
      m += std::to_string(f.related.line);
      m += f.hint;  // UTF-8: the rest of the message
      if (f.lost_first != 0) {
        m += f.lost_first == f.lost_last ? "; ebenso die Zeile " + std::to_string(f.lost_first)
                                         : "; ebenso die Zeilen " + std::to_string(f.lost_first) + "-" +
                                               std::to_string(f.lost_last);
      }
      if (f.kind == WARN_CODE_STILL_OPEN) m += f.within;  // UTF-8: where "endeausf" may be mistyped
      return m;
    case WARN_DOS_BYTES:
    case WARN_WRONG_ENCODING:
      if (!f.hint.empty()) m += "; " + f.hint;  // UTF-8
      return m;
    case WARN_TEXT_RUNS_ON:
      if (f.lost_count != 0) {
        m += "; die Texte danach sind verschoben, daraus ";
        m += f.lost_count == 1 ? "folgt 1 Meldung" : "folgen " + std::to_string(f.lost_count) + " Meldungen";
        m += f.lost_first == f.lost_last ? " in Zeile " + std::to_string(f.lost_first)
                                         : " in den Zeilen " + std::to_string(f.lost_first) + "-" +
                                               std::to_string(f.lost_last);
      }
      m += "; fehlt hier ein »'«?";
      return m;
    default:
      break;
  }
  if (f.kind == WARN_TEXT_UNCLOSED && f.related.line != 0) {
    m += "; die Anführungszeichen gehen zuerst in Zeile " + std::to_string(f.related.line) +
         " fehl, wo ein Text über das Zeilenende in eine Eigenschaft läuft";
  }
  if (!f.hint.empty()) {
    if (f.kind == WARN_BAD_CHARACTER || f.kind == WARN_REPLACED_CHARACTER || f.kind == WARN_INVALID_UTF8) {
      m += "; ";
      m += f.hint;
    } else {
      m += " (";
      m += utf8(f.hint);
      m += "?)";
    }
  }
  if (f.lost_first != 0) {
    m += f.lost_first == f.lost_last
             ? "; mit ihr geht die Zeile " + std::to_string(f.lost_first) + " verloren"
             : "; mit ihr gehen die Zeilen " + std::to_string(f.lost_first) + "-" + std::to_string(f.lost_last) +
                   " verloren";
  }
  return m;
}

namespace {

std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// While the texts are shifted by a missing quote (every text begins at the
// end of a line and ends at the opening quote of a later one), the words of
// the texts are read as lines of the game: the lines that this drops and
// the characters of the texts that no word may hold follow from that one
// quote.
bool shift_kind(WarningKind kind) {
  switch (kind) {
    case WARN_BAD_CHARACTER:
    case WARN_LINE_DROPPED:
    case WARN_DECLARATION_ENDED:
    case WARN_PROPERTY_OUTSIDE:
    case WARN_STATEMENT_COMMENTED:
    case WARN_TOKENS_CUT:
      return true;
    default:
      return false;
  }
}

// The kinds that the scan of a line reports, folded once the scan has
// ended and it is known that the line is still read shifted; the others
// are reported after the scan, and folded as they are reported.
bool found_by_scan(WarningKind kind) { return kind == WARN_BAD_CHARACTER || kind == WARN_TOKENS_CUT; }

}  // namespace

void fold_shifted_findings(Context& c, uint32_t line, uint32_t from_line) {
  Warnings& w = c.warnings;
  if (w.runs_on_finding >= w.findings.size()) return;
  // The findings of the scan of "line" are the last ones listed, but for
  // the finding they go into, when that scan has just made it.
  std::size_t end = w.findings.size();
  const bool just_made = w.runs_on_finding + 1 == end;
  if (just_made) --end;
  std::size_t tail = end;
  while (tail > 0 && tail - 1 != w.runs_on_finding && w.findings[tail - 1].pos.line >= line) --tail;
  Finding& first = w.findings[w.runs_on_finding];  // outside [tail, end)
  const auto folds = [&](const Finding& f) {
    if (f.pos.line < from_line || !shift_kind(f.kind)) return false;
    if (first.lost_first == 0 || f.pos.line < first.lost_first) first.lost_first = f.pos.line;
    first.lost_last = std::max(first.lost_last, f.pos.line);
    ++first.lost_count;
    ++w.folded;
    return true;
  };
  const auto begin = w.findings.begin();
  w.findings.erase(std::remove_if(begin + static_cast<std::ptrdiff_t>(tail), begin + static_cast<std::ptrdiff_t>(end), folds),
                   begin + static_cast<std::ptrdiff_t>(end));
  if (just_made) w.runs_on_finding = w.findings.size() - 1;
}

Finding* report(Context& c, WarningKind kind, SourcePos pos, std::string_view detail, std::string_view hint) {
  Warnings& w = c.warnings;
  if (!w.on) return nullptr;
  ++w.counted[kind];
  if (w.off[kind] || w.findings.size() >= FINDINGS_LISTED) return nullptr;
  if (w.runs_on_finding < w.findings.size() && shift_kind(kind) && !found_by_scan(kind)) [[unlikely]] {
    // One missing quote, one cause: the finding at that quote lists these.
    Finding& first = w.findings[w.runs_on_finding];
    if (first.lost_first == 0) first.lost_first = pos.line;
    first.lost_last = std::max(first.lost_last, pos.line);
    ++first.lost_count;
    ++w.folded;
    return nullptr;
  }
  Finding f{kind, pos, std::string(detail), std::string(hint), {}, {}, {}, 0};
  if (kind == WARN_DECLARATION_ENDED) f.within = w.declaration;
  return &w.findings.emplace_back(std::move(f));
}

bool begins_like_property(std::string_view line) {
  std::size_t k = 0;
  const auto skip_blanks = [&] {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  };
  // A word of ASCII letters, in lower case, at most 15 of them.
  const auto word_at = [&](char (&w)[16]) {
    std::size_t n = 0;
    for (; k < line.size(); ++k) {
      const char ch = line[k];
      if (ch >= 'A' && ch <= 'Z') {
        if (n == sizeof w) return std::size_t{0};
        w[n++] = static_cast<char>(ch + 32);
      } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_') {
        if (n == sizeof w) return std::size_t{0};
        w[n++] = ch;
      } else {
        break;
      }
    }
    return n;
  };
  const auto at_end = [&] { return k == line.size() || line[k] == '!' || line[k] == '|'; };
  skip_blanks();
  char first[16];
  const std::size_t n = word_at(first);
  if (n == 0) return false;
  const std::string_view w(first, n);
  const bool blank = k < line.size() && (line[k] == ' ' || line[k] == '\t');
  skip_blanks();
  const bool property = is_object_property(w) || is_room_property(w) || is_command_property(w);
  const bool declaration = starts_declaration(w);
  // "besch 'Ein Raum.", "raum flur 'x'": a keyword and a text.
  if (blank && k < line.size() && line[k] == '\'' && (property || declaration)) return true;
  // "vorausf", "endeausf": a line of code that stands alone.
  if (at_end() && (w == "endeausf" || w == "ausf" || w == "vorausf" || w == "nachausf" || w == "vorreakt" ||
                   w == "nachreakt" || w == "befausf"))
    return true;
  // "wenn ( ...", "bed ( ...": a condition.
  if (blank && k < line.size() && line[k] == '(' && (w == "wenn" || w == "bed" || w == "solange" || w == "bis"))
    return true;
  // "raum flur", "obj kiste ( ding )": a declaration head.
  if (blank && declaration) {
    char name[16];
    if (word_at(name) == 0) return false;
    skip_blanks();
    return at_end() || line[k] == '(';
  }
  return false;
}

std::string_view kind_id(WarningKind kind) { return WARN_KIND_TEXTS[kind].id; }

// Finds the position of a word of the current line. If a word stands there twice, the view of the
// second token gives the second position, while a copy of the text gives the first.
SourcePos locate(const Context& c, std::string_view text) {
  // The view itself first: the name a translator passes on is mostly the
  // text of a token.
  auto find = [&](auto same) -> const Token* {
    for (int i = 1; i <= token_count(c); ++i)
      if (same(token(c, i))) return &token(c, i);
    // nested_count() is compared with token indices that start at NESTED_FIRST: it is the last
    // index, not a number of tokens.
    for (int i = NESTED_FIRST; i <= nested_count(c); ++i)
      if (same(token(c, i))) return &token(c, i);
    return nullptr;
  };
  const Token* t = find([&](const Token& k) {
    return k.text.data() == text.data() && k.text.size() == text.size();
  });
  if (t == nullptr) t = find([&](const Token& k) { return k.text == text; });
  // Column 0 means unknown; warning_lines() then prints the line number alone.
  return t != nullptr ? t->pos : SourcePos{c.scanner.line_number(), 0};
}

// Marks the current line by the position of its first token. report_dropped_line() recognises the
// line by that mark, so this call has to come first.
void note_declaration_end(Context& c, std::string_view hint) {
  Warnings& w = c.warnings;
  if (!w.on) return;
  w.ended_at = token_pos(c, 1);
  w.ended_hint.assign(hint);
}

void report_dropped_line(Context& c, std::string_view hint, bool property) {
  Warnings& w = c.warnings;
  if (!w.on) return;
  const Token& t = token(c, 1);
  const bool ended = t.pos.line != 0 && t.pos.line == w.ended_at.line && t.pos.column == w.ended_at.column;
  w.ended_at = {};
  // A property line after a dropped line, with no declaration begun since,
  // is lost with that line: one cause, one finding, which lists it. The
  // summary still counts it.
  if (!ended && property && w.dropped_finding < w.findings.size()) {
    Finding& f = w.findings[w.dropped_finding];
    if (f.lost_first == 0) f.lost_first = t.pos.line;
    f.lost_last = t.pos.line;
    ++w.counted[WARN_PROPERTY_OUTSIDE];
    ++w.folded;
    return;
  }
  // A word near no property may still be a mistyped keyword.
  Finding* f;
  if (ended) {
    f = report(c, WARN_DECLARATION_ENDED, t.pos, t.text, w.ended_hint.empty() ? hint : w.ended_hint);
    // The second place: the head of the declaration that the line ended.
    if (f != nullptr && w.declaration_at.line != 0 && !f->within.empty()) {
      f->related = w.declaration_at;
      const std::size_t blank = f->within.find(' ');
      f->related_text = "hier beginnt " + utf8(f->within.substr(0, blank));
      if (blank != std::string::npos) f->related_text += " »" + utf8(f->within.substr(blank + 1)) + "«";
    }
  } else if (property) f = report(c, WARN_PROPERTY_OUTSIDE, t.pos, t.text);
  else f = report(c, WARN_LINE_DROPPED, t.pos, t.text, hint);
  if (f != nullptr) f->length = static_cast<uint32_t>(t.text.size());
  w.dropped_finding = f != nullptr ? static_cast<std::size_t>(f - w.findings.data()) : SIZE_MAX;
}

void note_declaration_begun(Context& c) { c.warnings.dropped_finding = SIZE_MAX; }

// Searches by pool offset, not by content, so two equal texts in a line keep their own positions.
SourcePos text_pos(const Context& c, uint32_t offset) {
  for (int i = 1; i <= token_count(c); ++i) {
    const Token& t = token(c, i);
    if (t.kind == TOKEN_TEXT && t.offset == offset) return t.pos;
  }
  return {c.scanner.line_number(), 0};
}

SourcePos text_byte_pos(const Context& c, uint32_t offset, uint32_t at, uint32_t n, uint32_t& length) {
  length = 0;
  const std::vector<Warnings::TextPart>& parts = c.warnings.text_parts;
  const uint32_t first = offset + at, end = first + n;
  // The last part of this text that begins at or before the first byte;
  // the text's own first part begins at "offset".
  auto part = std::upper_bound(parts.begin(), parts.end(), first,
                               [](uint32_t p, const Warnings::TextPart& t) { return p < t.pool; });
  if (part == parts.begin() || (part - 1)->pool < offset) return text_pos(c, offset);
  --part;
  // Each quote in the text stands for two in the source.
  const std::string_view text = pool_text(c, part->pool);
  const auto columns = [&](uint32_t from, uint32_t to) {
    const std::string_view s = text.substr(from - part->pool, to - from);
    return static_cast<uint32_t>(s.size() + static_cast<std::size_t>(std::count(s.begin(), s.end(), '\'')));
  };
  const SourcePos pos{part->pos.line, part->pos.column + columns(part->pool, first)};
  const bool one_line = part + 1 == parts.end() || end < (part + 1)->pool;  // not into the blank that joins
  length = one_line && end - part->pool <= text.size() ? columns(first, end) : 1;
  return pos;
}

void note_declaration(Context& c, std::string_view keyword, std::string_view name) {
  Warnings& w = c.warnings;
  if (!w.on) return;
  w.declaration.assign(keyword).append(" ").append(name);
  w.declaration_at = token_pos(c, 1);
  std::fill(std::begin(w.given), std::end(w.given), Warnings::GivenLine{});
  if (!name.empty()) w.declared.emplace(name, Warnings::Declared{token_pos(c, 2), keyword});
}

void note_local(Context& c, std::string_view name, std::string_view keyword) {
  if (c.warnings.on && !name.empty())
    c.warnings.declared.emplace(name, Warnings::Declared{locate(c, name), keyword});
}

void note_use(Context& c, NameUse use, SourcePos pos, std::string_view name) {
  Warnings& w = c.warnings;
  if (!w.on || name.empty()) return;
  // Numbers and the marks of the language ("*" for the player) name nothing.
  const unsigned char first = static_cast<unsigned char>(name[0]);
  // Only names that begin with "_", a small ASCII letter or a byte from 128 up are followed; "12"
  // and "*" are dropped here.
  if (!(first == '_' || first >= 128 || (first >= 'a' && first <= 'z'))) return;
  // Only the first use of a name is queued, so an undeclared name gives one note, at that place.
  if (w.first_use.emplace(name).second) w.uses.push_back({use, pos, std::string(name)});
}

void note_registered(Context& c, std::string_view name) {
  Warnings& w = c.warnings;
  if (!w.on || name.size() <= NAME_LENGTH) return;
  const SourcePos pos = locate(c, name);
  auto [at, fresh] = w.long_names.emplace(std::string(name.substr(0, NAME_LENGTH)),
                                          Warnings::LongName{std::string(name), pos});
  if (fresh || at->second.name == name) return;
  // The second place: where the name it becomes was registered.
  Finding* f = report(c, WARN_NAMES_MERGED, pos, name, at->second.name);
  if (f != nullptr && at->second.pos.line != 0) {
    f->related = at->second.pos;
    f->related_text = "»" + utf8(at->second.name) + "« steht hier";
  }
}

namespace {

// The declared name nearest to an undeclared one, by the rule of the
// keyword hints (same first letter, one edit for names of up to three
// letters, two for longer ones), and only where no other name is as near:
// empty otherwise.
// Whether a name of a declaration "keyword" fits the use.
bool fits(NameUse use, std::string_view keyword) {
  switch (use) {
    case USE_EXIT:
    case USE_GO_TO: return keyword == "raum";
    case USE_LOCATION:
    case USE_MOVE: return keyword == "raum" || keyword == "obj" || keyword == "deko";
    case USE_CLASS: return keyword == "objklasse" || keyword == "raumklasse";
    case USE_ROUTINE: return keyword == "aktion" || keyword == "weg";
    case USE_INSERTION: return true;
  }
  return false;
}

const std::pair<const std::string, Warnings::Declared>* closest_declared(
    const std::unordered_map<std::string, Warnings::Declared>& declared, std::string_view name, NameUse use) {
  if (name.empty()) return nullptr;
  const int limit = name.size() <= 3 ? 1 : 2;
  const std::pair<const std::string, Warnings::Declared>* best = nullptr;
  int best_distance = limit + 1;
  bool tie = false;
  for (const auto& entry : declared) {
    const std::string& d = entry.first;
    if (d.empty() || d.front() != name.front() || d == name || !fits(use, entry.second.keyword)) continue;
    const std::size_t longer = std::max(d.size(), name.size()), shorter = std::min(d.size(), name.size());
    if (longer - shorter > static_cast<std::size_t>(limit)) continue;
    const int e = edit_distance(name, d, limit);
    if (e < best_distance) {
      best = &entry;
      best_distance = e;
      tie = false;
    } else if (e == best_distance && e <= limit) {
      tie = true;
    }
  }
  return tie ? nullptr : best;
}

// "N Zeilen (zuerst Zeile 3, 5, 9)": how many lines a tally saw, and the
// first of them, with their columns where "columns".
std::string lines_seen(const LineTally& g, bool columns) {
  std::string s = std::to_string(g.lines) + (g.lines == 1 ? " Zeile" : " Zeilen") + " (";
  s += g.lines == 1 ? "Zeile " : "zuerst Zeile ";
  for (std::size_t k = 0; k < std::min<std::size_t>(g.lines, 3); ++k) {
    if (k > 0) s += ", ";
    s += std::to_string(g.first[k].line);
    if (columns) s += ":" + std::to_string(g.first[k].column);
  }
  return s + ")";
}

std::string_view encoding_option(SourceEncoding e) {
  switch (e) {
    case SourceEncoding::LATIN1: return "--encoding=latin1";
    case SourceEncoding::DOS: return "--encoding=dos";
    case SourceEncoding::UTF8: return "--encoding=utf8";
    case SourceEncoding::AUTO: break;
  }
  return "--encoding=auto";
}

}  // namespace

void report_gathered(Context& c) {
  if (!c.warnings.on) return;
  Scanner& s = c.scanner;
  // Bytes outside texts have a warning each already: the finding is for
  // the texts, where the bytes go into the output unseen.
  if (const LineTally& g = s.dos_bytes; g.count > s.dos_bytes_warned) {
    std::string detail = std::to_string(g.count) + (g.count == 1 ? " Byte" : " Bytes") + " von 0x80 bis 0x9F in " +
                         lines_seen(g, false) + (g.count == 1 ? " ist" : " sind") + " in Latin-1 Steuerzeichen";
    if (Finding* f = report(c, WARN_DOS_BYTES, g.first[0], detail,
                            "die Quelle sieht nach Codepage 850 aus: »#dos« an ihren Anfang oder --encoding=dos"))
      f->length = 1;
  }
  if (const LineTally& g = s.utf8_lines; g.lines != 0) {
    const std::string detail = std::string(encoding_option(s.chosen_encoding())) + ", aber " + lines_seen(g, false) +
                               (g.lines == 1 ? " ist" : " sind") + " UTF-8";
    report(c, WARN_WRONG_ENCODING, g.first[0], detail,
           "die Quelle sieht nach UTF-8 aus: --encoding=utf8 oder ohne --encoding");
  }
  if (const LineTally& g = s.invalid_utf8; g.lines != 0) {
    const std::string places = std::to_string(g.count) + (g.count == 1 ? " Stelle" : " Stellen") + " in " +
                               lines_seen(g, true);
    Finding* f;
    if (s.chosen_encoding() == SourceEncoding::UTF8) {
      f = report(c, WARN_WRONG_ENCODING, g.first[0],
                 "--encoding=utf8, aber " + places + (g.count == 1 ? " ist" : " sind") +
                     " keine UTF-8-Folge, als Latin-1 gelesen (zuerst " + s.first_invalid + ")",
                 "die Quelle sieht nach Latin-1 aus: --encoding=latin1 oder ohne --encoding");
    } else {
      // A file with a byte order mark is UTF-8 throughout, and says so itself.
      f = report(c, WARN_INVALID_UTF8, g.first[0], s.first_invalid + (g.count == 1 ? "" : " und weitere, " + places));
    }
    if (f != nullptr) f->length = 1;
  }
  s.dos_bytes = {};
  s.dos_bytes_warned = 0;
  s.utf8_lines = {};
  s.invalid_utf8 = {};
}

void finish_warnings(Context& c) {
  Warnings& w = c.warnings;
  if (!w.on) return;
  report_gathered(c);
  for (const Warnings::Use& u : w.uses) {
    if (w.declared.count(u.name) != 0 || lookup_kind(c, u.name) != KIND_NONE) continue;
    ++w.counted[WARN_UNDECLARED];
    if (!w.off[WARN_UNDECLARED] && w.findings.size() < FINDINGS_LISTED) {
      Finding& f = w.findings.emplace_back(
          Finding{WARN_UNDECLARED, u.pos, u.name, std::string(WARN_USE_TEXTS[u.use]), {}, {}, {}, 0});
      f.length = static_cast<uint32_t>(u.name.size());
      if (const auto* near = closest_declared(w.declared, u.name, u.use)) {
        f.related = near->second.pos;
        f.within = near->first;
        f.related_text = "»" + utf8(near->first) + "« ist hier deklariert";
      }
    }
  }
  w.uses.clear();
  w.first_use.clear();
}

void note_reading(Context& c) {
  Warnings& w = c.warnings;
  if (!w.on || w.readings.size() >= FINDINGS_LISTED) return;
  if (!w.readings.empty() && w.readings.back().encoding == c.scanner.encoding) return;
  w.readings.push_back({c.scanner.line_number(), c.scanner.encoding});
}

std::size_t warning_count(const Warnings& w) {
  std::size_t n = 0;
  for (int k = 0; k < WARN_KIND_COUNT; ++k)
    if (!is_note(static_cast<WarningKind>(k)) && !w.off[k]) n += w.counted[k];
  return n;
}

std::size_t suppressed_count(const Warnings& w) {
  std::size_t n = 0;
  for (int k = 0; k < WARN_KIND_COUNT; ++k)
    if (w.off[k]) n += w.counted[k];
  return n;
}

std::vector<const Finding*> findings_in_order(const Warnings& w) {
  std::vector<const Finding*> order;
  order.reserve(w.findings.size());
  for (const Finding& f : w.findings) order.push_back(&f);
  auto key = [](const Finding* f) {
    return std::array<uint32_t, 3>{is_note(f->kind) ? 1u : 0u, f->pos.line == 0 ? UINT32_MAX : f->pos.line,
                                   f->pos.column};
  };
  std::stable_sort(order.begin(), order.end(), [&](const Finding* a, const Finding* b) { return key(a) < key(b); });
  return order;
}

std::string finding_line(const Finding& f, std::string_view file_name) {
  std::string line(file_name);
  line += ':';
  if (f.pos.line != 0) {
    line += std::to_string(f.pos.line);
    line += ':';
    if (f.pos.column != 0) {
      line += std::to_string(f.pos.column);
      line += ':';
    }
  }
  line += is_note(f.kind) ? " Hinweis: " : " Warnung: ";
  line += finding_message(f);
  line += " [";
  line += kind_id(f.kind);
  line += ']';
  return line;
}

std::vector<std::string> summary_lines(const Warnings& w) {
  std::vector<std::string> lines;
  const std::size_t* per_kind = w.counted;
  const std::size_t warnings = warning_count(w), suppressed = suppressed_count(w);
  const std::size_t notes = w.off[WARN_UNDECLARED] ? 0 : per_kind[WARN_UNDECLARED];
  if (notes + warnings > w.findings.size() + w.folded)
    lines.push_back("quv: nur die ersten " + std::to_string(w.findings.size()) +
                    " Meldungen sind einzeln aufgeführt");
  // The counts by kind, those of the kinds switched off or on.
  auto by_kind = [&](bool off) {
    std::string s = " (";
    bool first = true;
    for (int k = 0; k < WARN_KIND_COUNT; ++k) {
      if (per_kind[k] == 0 || w.off[k] != off) continue;
      if (!first) s += ", ";
      s += WARN_KIND_TEXTS[k].id;
      s += ' ';
      s += std::to_string(per_kind[k]);
      first = false;
    }
    return s + ")";
  };
  std::string summary = "quv: ";
  summary += warnings == 0 ? std::string("keine Warnungen") : count_of(warnings, "Warnung", "Warnungen");
  if (notes != 0) summary += ", " + count_of(notes, "Hinweis", "Hinweise");
  if (notes + warnings != 0) summary += by_kind(false);
  if (suppressed != 0) summary += "; unterdrückt " + std::to_string(suppressed) + by_kind(true);
  lines.push_back(std::move(summary));
  return lines;
}

std::vector<std::string> warning_lines(const Warnings& w, std::string_view file_name) {
  std::vector<std::string> lines;
  for (const Finding* f : findings_in_order(w)) lines.push_back(finding_line(*f, file_name));
  for (std::string& line : summary_lines(w)) lines.push_back(std::move(line));
  return lines;
}

// Counts insertions, deletions, replacements and swaps of neighbouring characters. Any distance
// above "limit" is returned as limit + 1, so callers learn only that it is too large.
int edit_distance(std::string_view a, std::string_view b, int limit) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  // Each edit changes the length by at most one, so the difference in length is a lower bound.
  if (std::abs(n - m) > limit) return limit + 1;
  // Three rows of the optimal-string-alignment table.
  std::vector<int> before(static_cast<std::size_t>(m) + 1), prev(before.size()), cur(before.size());
  // "prev" starts as row 0: an empty beginning of "a" needs j insertions.
  for (int j = 0; j <= m; ++j) prev[static_cast<std::size_t>(j)] = j;
  for (int i = 1; i <= n; ++i) {
    cur[0] = i;
    int row_min = i;
    for (int j = 1; j <= m; ++j) {
      const std::size_t uj = static_cast<std::size_t>(j);
      const int cost = a[static_cast<std::size_t>(i - 1)] == b[uj - 1] ? 0 : 1;
      int d = std::min({prev[uj] + 1, cur[uj - 1] + 1, prev[uj - 1] + cost});
      // Swapped neighbours cost one edit counted from two rows back: "ab" and "ba" give before[0]
      // + 1 = 1 instead of 2.
      if (i > 1 && j > 1 && a[static_cast<std::size_t>(i - 1)] == b[uj - 2] &&
          a[static_cast<std::size_t>(i - 2)] == b[uj - 1])
        d = std::min(d, before[uj - 2] + 1);
      cur[uj] = d;
      row_min = std::min(row_min, d);
    }
    // Later rows cannot fall below this minimum, not even by a swap: that costs before[j - 2] + 1,
    // and prev[j - 1] is never more.
    if (row_min > limit) return limit + 1;
    // Rotates the rows without copying: "prev" becomes "before", "cur" becomes "prev", and the
    // oldest row is overwritten next. The last finished row is therefore in "prev" after the loop.
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  return std::min(prev[static_cast<std::size_t>(m)], limit + 1);
}

}  // namespace quv

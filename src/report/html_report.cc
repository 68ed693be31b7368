/*
 * Builds the review page as one string by joining source lines, output lines and findings in a
 * table of rows indexed by source line. Output texts are cut into views, and each line is placed
 * in the row its origin names, with row 0 for whatever has no usable source line. Findings are
 * then sorted, and their index after sorting becomes their identity for rows, messages, element
 * ids and links, so the sort must come before the rest. Only after that is the page written, front
 * to back. Source text, output code, file names and messages pass through append_html, which
 * expects UTF-8, so Latin-1 output lines are converted first.
 */
#include "report/html_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "util/latin1.h"

namespace quv {
namespace {

// The styles and the script of the page, inline so that it needs no
// other file. Rows come in groups whose layout the browser may put off
// until they are near the view: a large game stays quick to open.
constexpr std::string_view REPORT_STYLE = R"(
body{font:14px/1.35 system-ui,sans-serif;margin:0;color:#1b1b1b;background:#fff}
header{padding:12px 16px;border-bottom:1px solid #ccc;background:#f6f6f3}
h1{font-size:18px;margin:0 0 6px}
header p{margin:4px 0}
ul.kinds{margin:4px 0;padding:0;list-style:none}
ul.kinds li{display:inline-block;margin-right:14px}
.keys{color:#555}
table{border-collapse:collapse;width:100%;table-layout:fixed}
tbody{content-visibility:auto;contain-intrinsic-size:auto 3000px}
th,td{vertical-align:top;padding:1px 6px;border-bottom:1px solid #eee;text-align:left}
thead th{position:sticky;top:0;background:#e9e9e4;border-bottom:1px solid #bbb;z-index:1}
col.n{width:4em}
col.s,col.k{width:38%}
tbody th{color:#777;font-weight:normal;text-align:right;font-family:monospace}
code{font:13px/1.35 ui-monospace,monospace;white-space:pre-wrap;word-break:break-all}
.o{display:flex;gap:6px}
.o b{color:#777;font:12px/1.6 monospace;min-width:3.5em;text-align:right;flex:none}
tr.leer td.q code,tr.ungelesen td.q code{color:#888}
td.none{color:#999;font-style:italic}
.c{color:#a35c00;background:#fff3df}
mark{background:#ffe066}
tr.fund{background:#fff7f7}
.f{margin:2px 0;padding:2px 6px;border-left:4px solid #c62828;background:#fdecea;font-size:13px}
.f.h{border-color:#1565c0;background:#e8f0fb}
.f.cur{outline:2px solid #333}
.f a{text-decoration:none;margin-left:4px}
)";

// The index starts at -1, so the first "n" lands on element 0. Adding f.length before the modulo
// makes both directions wrap: with 5 findings, "p" on index 0 gives (0-1+5)%5 = 4. The selector
// takes just the ".f" elements that have an id, in page order.
constexpr std::string_view REPORT_SCRIPT = R"(
(function(){
var f=Array.prototype.slice.call(document.querySelectorAll('.f[id]')),i=-1;
function go(d){if(!f.length)return;if(i>=0)f[i].classList.remove('cur');
i=(i+d+f.length)%f.length;f[i].classList.add('cur');f[i].scrollIntoView({block:'center'});}
document.addEventListener('keydown',function(e){if(e.ctrlKey||e.metaKey||e.altKey)return;
if(e.key==='n'||e.key==='j')go(1);else if(e.key==='p'||e.key==='k')go(-1);});
})();
)";

// Rows per group of the table.
constexpr std::size_t REPORT_ROWS_PER_GROUP = 200;

void append_number(std::string& out, std::size_t n) { out += std::to_string(n); }

// UTF-8 text into HTML: the markup characters as references, controls as
// their visible pictures (a C1 control as the replacement character), so
// that every byte of a line shows and none ends the page's markup.
void append_html(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for controls
    // below 0x20, so UTF-8 characters would be torn apart.
    const auto b = static_cast<unsigned char>(utf8[i]);
    switch (b) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      // The tab must leave here: it is below 0x20 and would otherwise become a picture. The
      // "continue" goes on with the loop over the bytes, not just past the switch.
      case '\t': out.push_back('\t'); continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      // The picture is written by hand as three UTF-8 bytes. Ctrl-Z, 0x1A, gives U+241A and so E2
      // 90 9A; 0x7F lies outside the run of the other controls and has its own code point.
      const unsigned picture = b == 0x7F ? 0x2421 : 0x2400 + b;  // in U+2400..U+2421
      out.push_back(static_cast<char>(0xE0 | (picture >> 12)));
      out.push_back(static_cast<char>(0x80 | ((picture >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (picture & 0x3F)));
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      // C1 controls are C2 80 to C2 9F in UTF-8. The second byte is skipped along with the first,
      // or it would follow the replacement character as a stray continuation byte. C2 A0, the
      // no-break space, is no control and is copied as it stands.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.push_back(utf8[i]);
    }
  }
}

// Converting comes before escaping: a Latin-1 "ä" is the single byte E4, which append_html would
// copy unchanged and so leave malformed UTF-8 in the page.
void append_latin1_html(std::string& out, std::string_view latin1) { append_html(out, latin1_to_utf8(latin1)); }

// A file name: its bytes as UTF-8 where they form UTF-8, else as Latin-1.
void append_name_html(std::string& out, std::string_view name) {
  std::string as_utf8;
  append_utf8(as_utf8, name, true);
  append_html(out, as_utf8);
}

// Judges Latin-1 bytes, where an umlaut is one byte from 0xC0 up. It must run on the line before
// its conversion to UTF-8.
bool name_byte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 0xC0;
}

// One output line (Latin-1): a "//" statement line as a whole, every name
// written as nicht_unterstützt_... on its own.
void append_output_code(std::string& out, std::string_view line) {
  // find compares bytes, so the text searched for has to be in the same encoding as the line.
  static constexpr std::string_view UNSUPPORTED = "nicht_unterstützt_"_l1;
  const std::size_t text = line.find_first_not_of(' ');
  // The npos test has to stand first, since substr throws for a start beyond the end; a line that
  // is empty or all blanks takes the ordinary path below.
  if (text != std::string_view::npos && line.substr(text, 2) == "//") {
    out += "<code class=\"c\">";
    append_latin1_html(out, line);
    out += "</code>";
    return;
  }
  out += "<code>";
  std::size_t from = 0;
  // Each round writes the plain stretch before the name, then the name inside a mark.
  // "x(nicht_unterstützt_foo)" becomes "x(", the marked name and, after the loop, ")". Searching
  // goes on from the end of the name, so the loop always moves forward.
  for (std::size_t at = line.find(UNSUPPORTED); at != std::string_view::npos; at = line.find(UNSUPPORTED, from)) {
    std::size_t end = at + UNSUPPORTED.size();
    while (end < line.size() && name_byte(static_cast<unsigned char>(line[end]))) ++end;
    append_latin1_html(out, line.substr(from, at - from));
    out += "<mark>";
    append_latin1_html(out, line.substr(at, end - at));
    out += "</mark>";
    from = end;
  }
  append_latin1_html(out, line.substr(from));
  out += "</code>";
}

// An output file cut into its lines (without their CR LF); a last line
// without a line end counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into "text", which must outlive them. Only the pair CR LF cuts: a CR or LF
  // alone stays inside its line.
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  // Text that ends in CR LF leaves nothing here, so no empty last line is counted: "a\r\n\r\nb"
  // gives "a", "" and "b", while "a\r\n" gives just "a".
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// The text is a view into the provenance's output text, not a copy.
struct OutputLine {
  uint32_t number;  // 1-based, in its file
  std::string_view text;
};

// Everything shown beside one source line. Lines and findings are added in ascending order, so
// writing the row needs no further sorting.
struct Row {
  std::vector<OutputLine> main, proto;
  std::vector<std::size_t> findings;  // indices into the sorted findings
};

// The lines of one output file beside a source line; in a row without any
// output line ("none") the cell holds "label" instead.
void append_output_cell(std::string& out, const std::vector<OutputLine>& lines, std::string_view file,
                        bool none, std::string_view label) {
  // "none" speaks of the whole row, not of this cell: if only the other file has lines, this cell
  // stays empty without a label. The label and "file" are written unescaped, so callers must pass
  // text that is already valid markup, as the literals below are.
  if (none) {
    out += "<td class=\"none\">";
    out += label;
    out += "</td>";
    return;
  }
  out += "<td>";
  for (const OutputLine& l : lines) {
    out += "<div class=\"o\" data-f=\"";
    out += file;
    out += "\" data-n=\"";
    append_number(out, l.number);
    out += "\"><b>";
    append_number(out, l.number);
    out += "</b>";
    append_output_code(out, l.text);
    out += "</div>";
  }
  out += "</td>";
}

// rfind with position 0 tests the prefix without searching further. It reads the "Hinweis: " that
// html_report puts before a message, so the two spellings must stay in step.
bool is_note(const std::string& message) { return message.rfind("Hinweis", 0) == 0; }

}  // namespace

std::string html_report(const Provenance& p, const Warnings& w, const ReportNames& names, uint32_t lines_read) {
  const std::vector<std::string_view> main_lines = lines_of(p.main_text);
  const std::vector<std::string_view> proto_lines = lines_of(p.proto_text);
  const std::vector<std::string> source = p.source.lines();
  const std::size_t source_lines = source.size();

  // Row 0 holds what came from no source line.
  std::vector<Row> rows(source_lines + 1);
  const auto row_of = [&](SourcePos pos) -> Row& { return rows[pos.line <= source_lines ? pos.line : 0]; };
  const auto place = [&](const std::vector<std::string_view>& lines, const LineOrigins& origins, bool main) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The list of origins may be shorter than the output; a line beyond it gets a default
      // position instead of a read past the end.
      const SourcePos from = k < origins.lines.size() ? origins.lines[k] : SourcePos{};
      Row& r = row_of(from);
      (main ? r.main : r.proto).push_back({static_cast<uint32_t>(k + 1), lines[k]});
    }
  };
  place(main_lines, p.main, true);
  place(proto_lines, p.proto, false);

  // The findings in source order, the ones without a place first (they
  // stand in row 0, at the top).
  std::vector<const Finding*> findings;
  for (const Finding& f : w.findings) findings.push_back(&f);
  // Line counts before column, so 3:9 comes before 4:1. Findings at the same position keep the
  // order in which they were reported, which a plain sort would not promise, and the page must
  // come out the same each time.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding* a, const Finding* b) {
    return std::array{a->pos.line, a->pos.column} < std::array{b->pos.line, b->pos.column};
  });
  std::vector<std::string> messages;
  // From here on k names a finding: it indexes "findings" and "messages", and its element id is k
  // + 1. Reordering either vector later would send links to the wrong place.
  for (std::size_t k = 0; k < findings.size(); ++k) {
    row_of(findings[k]->pos).findings.push_back(k);
    messages.push_back((is_note(findings[k]->kind) ? "Hinweis: " : "Warnung: ") + finding_message(*findings[k]));
  }

  std::string out;
  out.reserve(256 * source_lines + 64 * (main_lines.size() + proto_lines.size()) + 4096);
  out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>quv: ";
  append_name_html(out, names.source);
  out += "</title>\n<style>";
  out += REPORT_STYLE;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>";
  append_name_html(out, names.source);
  out += "</h1>\n<p>";
  append_number(out, source_lines);
  out += " Zeilen Quelltext, übersetzt nach ";
  append_name_html(out, names.main);
  out += " (";
  append_number(out, main_lines.size());
  out += " Zeilen) und ";
  append_name_html(out, names.proto);
  out += " (";
  append_number(out, proto_lines.size());
  out += " Zeilen).</p>\n<p class=\"sum\">";
  // The first findings.size() entries are passed over, as the table shows the findings themselves.
  // With 5 findings and 7 entries, entries 5 and 6 are written with one line break between them.
  const std::vector<std::string> summary = warning_lines(w, names.source);
  // The summary line, and the line saying that not all were listed.
  for (std::size_t k = findings.size(); k < summary.size(); ++k) {
    if (k > findings.size()) out += "<br>";
    append_html(out, summary[k]);
  }
  out += "</p>\n";
  // The first listed finding of each kind, in source order.
  std::vector<std::size_t> first_of_kind(WARN_KIND_COUNT, SIZE_MAX);
  // Running backwards lets the smallest index be written last and win: for kinds A, B, A, the
  // entry of A is first 2 and then 0. A kind without a listed finding keeps SIZE_MAX.
  for (std::size_t k = findings.size(); k-- > 0;) first_of_kind[findings[k]->kind] = k;
  bool any_kind = false;
  for (std::size_t kind = 0; kind < WARN_KIND_COUNT; ++kind) {
    if (w.counted[kind] == 0) continue;
    out += any_kind ? "" : "<ul class=\"kinds\">\n";
    any_kind = true;
    out += "<li>";
    // A kind can be counted without any listed finding, since counts go on beyond the list; it
    // then shows its number without a link.
    if (first_of_kind[kind] != SIZE_MAX) {
      out += "<a href=\"#f";
      append_number(out, first_of_kind[kind] + 1);
      out += "\">";
    }
    out += kind_id(static_cast<WarningKind>(kind));
    if (first_of_kind[kind] != SIZE_MAX) out += "</a>";
    out += ": ";
    append_number(out, w.counted[kind]);
    out += "</li>\n";
  }
  if (any_kind) out += "</ul>\n";
  out += "<p class=\"keys\">Tasten: n oder j springt zum nächsten Fund, p oder k zum vorigen.</p>\n</header>\n";

  out += "<table>\n<colgroup><col class=\"n\"><col class=\"s\"><col class=\"k\"><col></colgroup>\n<thead><tr><th>Zeile</th><th>";
  append_name_html(out, names.source);
  out += "</th><th>";
  append_name_html(out, names.main);
  out += "</th><th>";
  append_name_html(out, names.proto);
  out += "</th></tr></thead>\n";

  bool group_open = false;
  std::size_t in_group = 0;
  for (std::size_t q = 0; q < rows.size(); ++q) {
    const Row& r = rows[q];
    // An unused row 0 is left out before any group is opened, so it neither shows nor counts
    // towards the group size.
    if (q == 0 && r.main.empty() && r.proto.empty() && r.findings.empty()) continue;
    // The check comes before a row is written, so no group is ever opened empty: 450 rows make
    // groups of 200, 200 and 50.
    if (!group_open || in_group == REPORT_ROWS_PER_GROUP) {
      out += group_open ? "</tbody>\n<tbody>\n" : "<tbody>\n";
      group_open = true;
      in_group = 0;
    }
    ++in_group;
    const bool none = r.main.empty() && r.proto.empty();
    // With lines_read at 10, row 11 is the first unread one. Row 0 can never be unread.
    const bool unread = q > lines_read;
    out += "<tr id=\"z";
    append_number(out, q);
    out += "\" data-q=\"";
    append_number(out, q);
    out += "\"";
    if (none || !r.findings.empty()) {
      out += " class=\"";
      out += unread ? "ungelesen" : none ? "leer" : "";
      out += none && !r.findings.empty() ? " " : "";
      out += r.findings.empty() ? "" : "fund";
      out += "\"";
    }
    out += "><th>";
    if (q != 0) append_number(out, q);
    out += "</th><td class=\"q\">";
    if (q == 0) {
      out += "<em>ohne Quellzeile</em>";
    } else {
      out += "<code>";
      // Row q shows source line q, which is at q - 1 because row 0 takes the first place in
      // "rows".
      append_html(out, source[q - 1]);
      out += "</code>";
    }
    for (std::size_t k : r.findings) {
      out += "<div class=\"f";
      out += is_note(messages[k]) ? " h" : "";
      out += "\" id=\"f";
      append_number(out, k + 1);
      out += "\" data-q=\"";
      // Must follow the same fallback as row_of, so that the attribute names the row in which the
      // finding stands.
      append_number(out, findings[k]->pos.line <= source_lines ? findings[k]->pos.line : 0);
      out += "\">";
      // Column 0 means that no column is known.
      if (findings[k]->pos.column != 0) {
        out += "Spalte ";
        append_number(out, findings[k]->pos.column);
        out += ": ";
      }
      append_html(out, messages[k]);
      // Ids count from 1, so the finding at k = 4 is f5 and links to f4 and f6. The first has no
      // link back and the last none forward; unlike the keys, the links do not wrap.
      if (k > 0) {
        out += "<a href=\"#f";
        append_number(out, k);
        out += "\" title=\"voriger Fund\">▲</a>";
      }
      if (k + 1 < findings.size()) {
        out += "<a href=\"#f";
        append_number(out, k + 2);
        out += "\" title=\"nächster Fund\">▼</a>";
      }
      out += "</div>";
    }
    out += "</td>";
    // Only this cell says why a row has no output; the prototype cell gets an empty label, so the
    // remark is not repeated.
    append_output_cell(out, r.main, "kmr", none, unread ? "nicht gelesen (nach »#end«)" : "keine Ausgabe");
    append_output_cell(out, r.proto, "kmi", none, "");
    out += "</tr>\n";
  }
  // Without any row, as for an empty source with no output and no findings, no group was opened
  // and none may be closed.
  if (group_open) out += "</tbody>\n";
  out += "</table>\n<script>";
  out += REPORT_SCRIPT;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace quv

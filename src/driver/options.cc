/*
 * Turns the argument list into an Options, driven by one constant table that also yields the
 * option lines of the help text. A single pass over the arguments finds the row for a long or
 * short option, settles by the row's arity where its value comes from, and hands the value to the
 * row's own function, which checks and stores it. The first refusal stops the pass with a German
 * message, and fields set before it keep their values. The pass resets nothing but the "accepted"
 * text, so it expects a freshly built Options: a name already in it would make every option count
 * as misplaced.
 */
#include "driver/options.h"

#include <algorithm>

#include "warnings/render.h"
#include "warnings/warnings.h"

namespace quv {
namespace {

// The values of --encoding.
std::optional<SourceEncoding> encoding_by_name(std::string_view name) {
  struct Named {
    std::string_view name;
    SourceEncoding encoding;
  };
  static constexpr Named OPT_ENCODING_NAMES[] = {{"auto", SourceEncoding::AUTO},
                                     {"latin1", SourceEncoding::LATIN1},
                                     {"dos", SourceEncoding::DOS},
                                     {"utf8", SourceEncoding::UTF8}};
  // The comparison is exact, so "UTF8" or "utf" finds nothing and the option is refused.
  for (const Named& n : OPT_ENCODING_NAMES) {
    if (n.name == name) return n.encoding;
  }
  return std::nullopt;
}

// Decides where the parser looks for a value: nowhere, in the same or the next argument, or in the
// same argument only.
enum OptionArity { OPTION_FLAG, OPTION_VALUE, OPTION_OPTIONAL_VALUE };

// Stores an option in the Options. "value" is absent for a flag and for an
// optional value that was not given. Returns false to refuse the value.
using OptionApply = bool (*)(Options&, std::optional<std::string_view> value);

struct OptionRow {
  std::string_view long_name;   // without the leading "--"
  char short_name;              // 0: long form only
  OptionArity arity;
  std::string_view value_name;  // shown in --help
  std::string_view help;        // the --help line, German, UTF-8
  // The rows use lambdas without captures, which convert to plain function pointers and so can
  // stand in a constexpr table.
  OptionApply apply;
};

// Every option, in the order --help lists them.
constexpr OptionRow OPT_TABLE[] = {
    {"output-dir", 'o', OPTION_VALUE, "ORDNER", "NAME.kmr und proto.kmi in ORDNER schreiben (wird angelegt)",
     [](Options& o, std::optional<std::string_view> v) {
       // Reading the value untested relies on the row's arity: the parser never calls an
       // OPTION_VALUE row without one. An empty value, as in "--output-dir=", does arrive here and
       // is refused below.
       o.output_dir = *v;
       o.accepted = "ein Ordner";
       return !v->empty();
     }},
    {"warnings", 'W', OPTION_OPTIONAL_VALUE, "DATEI",
     "jede Stelle melden, an der etwas verloren geht (stderr oder DATEI)",
     [](Options& o, std::optional<std::string_view> v) {
       o.warnings = true;
       // A later bare --warnings empties the file name of an earlier one, so the last use counts.
       // An absent value is fine, while an attached but empty one ("--warnings=") is refused.
       o.warnings_file = v.value_or("");
       o.accepted = "eine Datei";
       return !v || !v->empty();
     }},
    {"strict", 0, OPTION_FLAG, "", "wie --warnings, Rückgabewert 3 bei Warnungen",
     [](Options& o, std::optional<std::string_view>) { return o.strict = true; }},
    {"check", 0, OPTION_FLAG, "", "nur prüfen, keine Übersetzung schreiben; Rückgabewert 0 oder 3",
     [](Options& o, std::optional<std::string_view>) { return o.check = true; }},
    {"map", 0, OPTION_FLAG, "", "NAME.kmr.map und proto.kmi.map schreiben (Source Maps: von jeder Zeile zurück ins Spiel)",
     [](Options& o, std::optional<std::string_view>) { return o.map = true; }},
    {"report", 0, OPTION_VALUE, "DATEI",
     "HTML-Seite DATEI schreiben: jede Zeile des Spiels neben ihrer Übersetzung, mit den Funden",
     [](Options& o, std::optional<std::string_view> v) {
       o.report_file = *v;
       return !v->empty();
     }},
    {"warnings-format", 0, OPTION_VALUE, "FORM",
     "Meldungen als text (Vorgabe: mit Quelltextzeile), plain, json oder sarif",
     [](Options& o, std::optional<std::string_view> v) {
       o.accepted = "text, plain, json, sarif";
       return findings_format_by_name(*v, o.warnings_format);
     }},
    {"no-warn", 0, OPTION_VALUE, "ART[,ART...]",
     "diese Arten von Meldungen (Liste: man quv) weder zeigen noch als Warnung zählen",
     [](Options& o, std::optional<std::string_view> v) {
       std::string_view list = *v;
       // Takes one name per turn. Without a further comma find gives npos, substr returns the
       // whole rest, and the equal sizes end the loop. Kinds are appended, so repeated --no-warn
       // options add up.
       while (true) {
         const std::string_view id = list.substr(0, list.find(','));
         const WarningKind kind = kind_by_id(id);
         if (kind == WARN_KIND_COUNT) {
           // Unlike the fixed lists of the other rows, this text names the one entry that failed,
           // since the message otherwise quotes the whole list.
           o.accepted = "»" + std::string(id) + "« ist keine Art von Meldung; " + std::string(nearest_kind_id(id)) + "?";
           return false;
         }
         o.no_warn.push_back(kind);
         if (id.size() == list.size()) return true;
         list.remove_prefix(id.size() + 1);
       }
     }},
    {"color", 0, OPTION_VALUE, "WANN",
     "Meldungen farbig: auto (Vorgabe: nur am Terminal), always oder never",
     [](Options& o, std::optional<std::string_view> v) {
       o.accepted = "auto, always, never";
       if (*v == "auto") o.color = ColorMode::AUTO;
       else if (*v == "always") o.color = ColorMode::ALWAYS;
       else if (*v == "never") o.color = ColorMode::NEVER;
       else return false;
       return true;
     }},
    {"encoding", 0, OPTION_VALUE, "KODIERUNG",
     "Quelltext als latin1, dos, utf8 oder auto (Vorgabe) lesen",
     [](Options& o, std::optional<std::string_view> v) {
       const std::optional<SourceEncoding> e = encoding_by_name(*v);
       if (e) o.encoding = *e;
       o.accepted = "latin1, dos, utf8, auto";
       return e.has_value();
     }},
    {"jobs", 'j', OPTION_VALUE, "N",
     "einen großen Quelltext (mit --each: N Spiele) mit N Threads übersetzen (Vorgabe: einer je Prozessor außer einem, auf zwei Prozessoren zwei, bis 16)",
     [](Options& o, std::optional<std::string_view> v) {
       unsigned n = 0;
       o.accepted = "1 bis 64";
       for (char ch : *v) {
         // Testing n before it grows keeps it from overflowing: it never exceeds 64 * 10 + 9 =
         // 649. For "6400" n is 640 at the last digit, which refuses it; "640" passes the loop and
         // fails the range test at the end, as does an empty value with n = 0.
         if (ch < '0' || ch > '9' || n > 64) return false;
         n = n * 10 + static_cast<unsigned>(ch - '0');
       }
       o.jobs = n;
       return n >= 1 && n <= 64;
     }},
    {"each", 0, OPTION_FLAG, "",
     "jeden NAMEN (Spiel oder Ordner mit Spielen) in ORDNER/BASIS/ übersetzen, N zugleich",
     [](Options& o, std::optional<std::string_view>) { return o.each = true; }},
    {"help", 'h', OPTION_FLAG, "", "diese Hilfe",
     [](Options& o, std::optional<std::string_view>) { return o.help = true; }},
    {"version", 'V', OPTION_FLAG, "", "die Version",
     [](Options& o, std::optional<std::string_view>) { return o.version = true; }},
};

// The option a long name names: itself, or the one option it abbreviates.
// "error" says why there is none.
const OptionRow* find_long(std::string_view name, std::string& error) {
  const OptionRow* found = nullptr;
  std::string candidates;
  for (const OptionRow& s : OPT_TABLE) {
    // An exact name wins even when it begins a longer one: "warnings" is found although
    // "warnings-format" starts with it.
    if (s.long_name == name) return &s;
    if (name.empty() || !s.long_name.starts_with(name)) continue;
    found = found == nullptr ? &s : found;
    candidates.append(candidates.empty() ? "--" : ", --").append(s.long_name);
  }
  // A comma in the list means at least two rows matched. "enc" yields "--encoding" alone and is
  // taken; "e" yields "--encoding, --each" and is ambiguous.
  if (found != nullptr && candidates.find(',') == std::string::npos) return found;
  if (found != nullptr) {
    error = "mehrdeutige Option »--" + std::string(name) + "« (" + candidates + ")";
    return nullptr;
  }
  error = "unbekannte Option »--" + std::string(name) + "«";
  const std::string_view near = closest_word(name, OPT_TABLE, [](const OptionRow& r) { return r.long_name; });
  if (!near.empty()) error.append(" (--").append(near).append("?)");
  return nullptr;
}

// Null when no row has this letter. Rows without a short form hold 0 and are skipped, so a zero
// byte cannot match them.
const OptionRow* find_short(char name) {
  for (const OptionRow& s : OPT_TABLE) {
    if (s.short_name != 0 && s.short_name == name) return &s;
  }
  return nullptr;
}

std::string shown(const OptionRow& row) { return "»--" + std::string(row.long_name) + "«"; }

// Stores an option's value; false with "error" for a refused one.
bool apply(const OptionRow& row, Options& out, std::optional<std::string_view> value, std::string& error) {
  // Cleared first, so that a refusal cannot show the text an earlier option left there.
  // "--jobs=99" ends as "ungültiges Argument »99« für »--jobs« (1 bis 64)".
  out.accepted.clear();
  if (row.apply(out, value)) return true;
  error = "ungültiges Argument »" + std::string(value.value_or("")) + "« für " + shown(row);
  if (!out.accepted.empty()) error.append(" (").append(out.accepted).append(")");
  return false;
}

bool parse(const std::vector<std::string>& args, Options& out, std::string& error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options and count as names.
    const bool is_option = !options_ended && arg.size() >= 2 && arg[0] == '-';
    if (out.name && is_option && arg != "--") {
      error = "Option »" + arg + "« nach dem Namen (Optionen stehen davor)";
      return false;
    }
    if (!is_option || out.name) {
      // The name; a second one only for --each.
      if (!out.name) {
        out.name = arg;
      } else if (out.each) {
        out.more_names.push_back(arg);
      } else {
        error = "zweiter Name »" + arg + "« (mehrere Spiele übersetzt --each)";
        return false;
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = std::string_view(arg).substr(2);
      const std::size_t eq = body.find('=');
      // Splits at the first "=", so a value may contain more of them. With no "=" eq is npos and
      // the whole body is the name.
      const OptionRow* row = find_long(body.substr(0, eq), error);
      if (row == nullptr) return false;
      std::optional<std::string_view> value;
      if (eq != std::string_view::npos) {
        if (row->arity == OPTION_FLAG) {
          error = "Option " + shown(*row) + " nimmt kein Argument";
          return false;
        }
        value = body.substr(eq + 1);
      } else if (row->arity == OPTION_VALUE) {
        if (i + 1 == args.size()) {
          error = "Option " + shown(*row) + " braucht ein Argument";
          return false;
        }
        // The next argument is taken whatever it looks like, even with a leading "-". Advancing i
        // keeps the outer loop from reading it again.
        value = args[++i];
      }
      if (!apply(*row, out, value, error)) return false;
      continue;
    }
    // One or more short options; the first that takes a value takes the
    // rest of the argument, or the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionRow* row = find_short(arg[k]);
      if (row == nullptr) {
        error = "unbekannte Option »-" + std::string(1, arg[k]) + "«";
        return false;
      }
      std::optional<std::string_view> value;
      if (row->arity != OPTION_FLAG) {
        // The rest is the value as it stands: "-j8" gives "8", and "-Wh" gives the file "h", not
        // the flag -h.
        if (k + 1 < arg.size()) {
          value = std::string_view(arg).substr(k + 1);
        } else if (row->arity == OPTION_VALUE) {
          if (i + 1 == args.size()) {
            error = "Option »-" + std::string(1, arg[k]) + "« braucht ein Argument";
            return false;
          }
          value = args[++i];
        }
        // Ends the bundle once the value is applied, because its characters are no options.
        k = arg.size();
      }
      if (!apply(*row, out, value, error)) return false;
    }
  }
  return true;
}

}  // namespace

// Gives the parser a string to write to even when the caller passes null and wants only the
// result.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string* error) {
  std::string ignored;
  return parse(args, out, error != nullptr ? *error : ignored);
}

std::vector<std::string> option_help_lines() {
  std::vector<std::string> forms;
  std::size_t width = 0;
  for (const OptionRow& s : OPT_TABLE) {
    std::string f;
    if (s.short_name != 0) {
      f.append("-").append(1, s.short_name).append(", ");
    } else {
      f.append("    ");
    }
    f.append("--").append(s.long_name);
    if (s.arity == OPTION_VALUE) f.append("=").append(s.value_name);
    if (s.arity == OPTION_OPTIONAL_VALUE) f.append("[=").append(s.value_name).append("]");
    // The widest form sets the column of the help texts, so all forms are built before any line.
    // Sizes count bytes, which equal columns here because the forms are ASCII; the UTF-8 help
    // comes after the padding.
    width = std::max(width, f.size());
    forms.push_back(std::move(f));
  }
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < forms.size(); ++n) {
    std::string line("  ");
    // Padding is at least two spaces, as no form exceeds the width. The widest form has 26
    // characters, so "-h, --help" with 10 gets 26 + 2 - 10 = 18. Row n of the table belongs to
    // form n, both being in table order.
    line.append(forms[n]).append(width + 2 - forms[n].size(), ' ').append(OPT_TABLE[n].help);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quv

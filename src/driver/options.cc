#include "driver/options.h"

#include <algorithm>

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
  for (const Named& n : OPT_ENCODING_NAMES) {
    if (n.name == name) return n.encoding;
  }
  return std::nullopt;
}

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
  OptionApply apply;
};

// Every option, in the order --help lists them.
constexpr OptionRow OPT_TABLE[] = {
    {"output-dir", 'o', OPTION_VALUE, "ORDNER", "NAME.kmr und proto.kmi in ORDNER schreiben (wird angelegt)",
     [](Options& o, std::optional<std::string_view> v) {
       o.output_dir = *v;
       return !v->empty();
     }},
    {"warnings", 'W', OPTION_OPTIONAL_VALUE, "DATEI",
     "jede Stelle melden, an der etwas verloren geht (stderr oder DATEI)",
     [](Options& o, std::optional<std::string_view> v) {
       o.warnings = true;
       o.warnings_file = v.value_or("");
       return !v || !v->empty();
     }},
    {"strict", 0, OPTION_FLAG, "", "wie --warnings, Rückgabewert 3 bei Warnungen",
     [](Options& o, std::optional<std::string_view>) { return o.strict = true; }},
    {"check", 0, OPTION_FLAG, "", "nur prüfen, keine Übersetzung schreiben; Rückgabewert 0 oder 3",
     [](Options& o, std::optional<std::string_view>) { return o.check = true; }},
    {"encoding", 0, OPTION_VALUE, "KODIERUNG",
     "Quelltext als latin1, dos, utf8 oder auto (Vorgabe) lesen",
     [](Options& o, std::optional<std::string_view> v) {
       const std::optional<SourceEncoding> e = encoding_by_name(*v);
       if (e) o.encoding = *e;
       return e.has_value();
     }},
    {"jobs", 'j', OPTION_VALUE, "N",
     "einen großen Quelltext mit N Threads übersetzen (Vorgabe: einer je Prozessor außer einem, auf zwei Prozessoren zwei, bis 16)",
     [](Options& o, std::optional<std::string_view> v) {
       unsigned n = 0;
       for (char ch : *v) {
         if (ch < '0' || ch > '9' || n > 64) return false;
         n = n * 10 + static_cast<unsigned>(ch - '0');
       }
       o.jobs = n;
       return n >= 1 && n <= 64;
     }},
    {"help", 'h', OPTION_FLAG, "", "diese Hilfe",
     [](Options& o, std::optional<std::string_view>) { return o.help = true; }},
    {"version", 'V', OPTION_FLAG, "", "die Version",
     [](Options& o, std::optional<std::string_view>) { return o.version = true; }},
};

const OptionRow* find_long(std::string_view name) {
  for (const OptionRow& s : OPT_TABLE) {
    if (s.long_name == name) return &s;
  }
  return nullptr;
}

const OptionRow* find_short(char name) {
  for (const OptionRow& s : OPT_TABLE) {
    if (s.short_name != 0 && s.short_name == name) return &s;
  }
  return nullptr;
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options& out) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || out.name || arg.size() < 2 || arg[0] != '-') {
      // The name; anything after it is a second name, options included.
      if (out.name) return false;
      out.name = arg;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = std::string_view(arg).substr(2);
      const std::size_t eq = body.find('=');
      const OptionRow* row = find_long(body.substr(0, eq));
      if (row == nullptr) return false;
      std::optional<std::string_view> value;
      if (eq != std::string_view::npos) {
        if (row->arity == OPTION_FLAG) return false;
        value = body.substr(eq + 1);
      } else if (row->arity == OPTION_VALUE) {
        if (i + 1 == args.size()) return false;
        value = args[++i];
      }
      if (!row->apply(out, value)) return false;
      continue;
    }
    // One or more short options; the first that takes a value takes the
    // rest of the argument, or the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionRow* row = find_short(arg[k]);
      if (row == nullptr) return false;
      std::optional<std::string_view> value;
      if (row->arity != OPTION_FLAG) {
        if (k + 1 < arg.size()) {
          value = std::string_view(arg).substr(k + 1);
        } else if (row->arity == OPTION_VALUE) {
          if (i + 1 == args.size()) return false;
          value = args[++i];
        }
        k = arg.size();
      }
      if (!row->apply(out, value)) return false;
    }
  }
  return true;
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
    width = std::max(width, f.size());
    forms.push_back(std::move(f));
  }
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < forms.size(); ++n) {
    std::string line("  ");
    line.append(forms[n]).append(width + 2 - forms[n].size(), ' ').append(OPT_TABLE[n].help);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quv

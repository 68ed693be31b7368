#include "driver/driver.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <clocale>
#include <fstream>
#include <iostream>
#include <langinfo.h>
#include <sstream>
#include <sys/stat.h>

#include "context.h"
#include "decl/decl.h"
#include "driver/console.h"
#include "driver/options.h"
#include "output/latin1.h"
#include "scanner/keyword_index.h"

namespace quv {

Context::Context(std::istream& source_in, std::ostream& main, std::ostream& proto,
                 std::ostream& console_out, bool utf8)
    : main_out(&main), proto_out(&proto), console(&console_out), console_utf8(utf8),
      scanner(&source_in) {}

namespace {

using Action = void (*)(Context&);

void set_iso(Context& c) { c.scanner.encoding = SourceEncoding::LATIN1; }
void set_dos(Context& c) { c.scanner.encoding = SourceEncoding::DOS; }
void set_end(Context& c) { c.end_of_source = true; }

struct Keyword {
  std::string_view word;
  Action action;
};

// The top-level keywords; each word stands once.
constexpr Keyword kKeywords[] = {
    {"obj", translate_object},          {"deko", translate_object},
    {"objklasse", translate_object},    {"raum", translate_room},
    {"raumklasse", translate_room},     {"antwort", translate_answer},
    {"aktion", translate_routine},      {"weg", translate_routine},
    {"flagge", translate_variable},     {"integer", translate_variable},
    {"objvar", translate_variable},     {"raumvar", translate_variable},
    {"ritgvar", translate_variable},    {"befvar", translate_variable},
    {"zustvar", translate_variable},    {"feld", translate_array},
    {"konst", translate_constant},      {"#iso", set_iso},
    {"#win", set_iso},                  {"#dos", set_dos},
    {"block", translate_text_block},    {"fussnoten", translate_text_block},
    {"string", translate_string},       {"zustand", translate_state},
    {"bef", translate_command},         {"richtung", translate_direction},
    {"raumattr", translate_attribute},  {"objattr", translate_attribute},
    {"#end", set_end},
};

constexpr KeywordIndex kKeywordIndex(kKeywords, [](const Keyword& k) { return k.word; });

const Keyword* find_keyword(std::string_view w) {
  const int k = kKeywordIndex.find(w);
  return k < 0 ? nullptr : &kKeywords[k];
}

// The fixed head of the main output file.
constexpr std::string_view kHead[] = {
    "",
    "Konstante Story = \"Ein K.O.B.-Spiel\";",
    "Konstante Headline = \"\\nÜbersetzt aus K.O.B. mit quv\";"_l1,
    "",
    "#ersetze Befehl lesen",
    "",
    "#datei \"kstd.kmi\"",
    "#datei \"kkob.kmi\"",
    "#datei \"proto.kmi\"",
    "",
};

constexpr std::string_view kBanner = "quv, Version vom 30.09.2004";
constexpr std::string_view kUsage1 = "Syntax: quv [Quelltext]";
constexpr std::string_view kUsage2 = "Die Endungen .adv und .kmr werden angehängt.";

std::string progress_line(std::string_view base, std::string_view main_name) {
  std::string s = "Übersetze ";
  s.append(base).append(".adv nach ").append(main_name);
  return s;
}

// The console is UTF-8 when the user's locale says so; otherwise messages
// keep their code page 437 bytes.
bool console_is_utf8() {
  if (std::setlocale(LC_ALL, "") == nullptr) return false;
  std::string_view cs = nl_langinfo(CODESET);
  return cs == "UTF-8" || cs == "utf8" || cs == "UTF8";
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The base name: A to Z lower-cased, one final ".adv" removed. Where no
// such file exists but the argument's own spelling names one, that
// spelling is kept, so Spiel.adv stays translatable on a case-sensitive
// file system.
std::string derive_base_name(const std::string& arg) {
  std::string base = arg;
  for (char& ch : base) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".adv") == 0) base.resize(base.size() - 4);
  if (file_exists(base + ".adv")) return base;
  std::string own = arg;
  if (own.size() >= 4) {
    std::string ext = own.substr(own.size() - 4);
    for (char& ch : ext) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    if (ext == ".adv") own.resize(own.size() - 4);
  }
  if (own != base && file_exists(own + ".adv")) return own;
  return base;
}

// Runs the translation after the files are open and ends it: "Fertig." on an
// orderly end, the report of an Abort otherwise. Returns the exit code.
int finish_translation(Context& c) {
  try {
    translate(c);
    console_message(c, "Fertig.");
    console_message(c, "");
    c.console.flush();
    return 0;
  } catch (const Abort& a) {
    // Keep what was translated; the report says why the run ended.
    try { c.main_out.flush(); } catch (const Abort&) {}
    try { c.proto_out.flush(); } catch (const Abort&) {}
    try {
      if (!a.report.empty()) console_message(c, a.report);
      c.console.flush();
    } catch (const Abort&) {}
    return a.exit_code;
  }
}

}  // namespace

void dispatch_declaration(Context& c) {
  const Token& t = token(c, 1);
  if (t.kind != TOKEN_WORD) return;
  if (const Keyword* k = find_keyword(t.text)) k->action(c);
}

void translate(Context& c) {
  register_predefined_names(c);
  c.scanner.encoding = SourceEncoding::LATIN1;
  c.scanner.repeat_line = c.end_of_source = false;
  for (std::string_view line : kHead) c.main_out.line(line);
  while (!c.end_of_source) {
    scan_line(c);
    if (token_count(c) > 0) dispatch_declaration(c);
  }
  c.proto_out.flush();
  c.main_out.flush();
}

MemoryResult translate_in_memory(std::string_view source, std::string_view base_name, bool console_utf8) {
  std::istringstream in{std::string(source)};
  std::ostringstream main, proto, console;
  Context c(in, main, proto, console, console_utf8);
  console_message(c, kBanner);
  console_message(c, progress_line(base_name, std::string(base_name) + ".kmr"));
  MemoryResult r;
  r.exit_code = finish_translation(c);
  r.main = main.str();
  r.proto = proto.str();
  r.console = console.str();
  return r;
}

int run_program(const std::vector<std::string>& args) {
  const bool utf8 = console_is_utf8();
  OutFile console(&std::cout);
  auto say = [&](std::string_view text) { console_line(console, utf8, text); };
  try {
    say(kBanner);
    Options options;
    const bool parsed = parse_options(args, options);
    if (parsed && options.help) {
      say(kUsage1);
      say(kUsage2);
      say("Optionen, vor dem Quelltext (-- beendet sie):");
      for (const std::string& line : option_help_lines()) say(line);
      say("Ausführlich: man quv");
      console.flush();
      return 0;
    }
    if (parsed && options.version) {
      say("Programmversion " QUV_VERSION);
      console.flush();
      return 0;
    }
    if (!parsed || !options.name) {
      say(kUsage1);
      say(kUsage2);
      console.flush();
      return 2;
    }
    const std::string base = derive_base_name(*options.name);
    // With an output folder both files go there, the main output file under
    // the last part of the base name; without one the base name says where.
    std::string main_name = base + ".kmr";
    std::string proto_name = "proto.kmi";
    if (!options.output_dir.empty()) {
      const std::filesystem::path dir(options.output_dir);
      main_name = (dir / std::filesystem::path(base).filename()).string() + ".kmr";
      proto_name = (dir / proto_name).string();
    }
    say(progress_line(base, main_name));
    std::ifstream source(base + ".adv", std::ios::binary);
    if (!source) {
      say("Die Quelldatei " + base + ".adv kann nicht geöffnet werden.");
      console.flush();
      return 1;
    }
    std::error_code ignored;
    if (!options.output_dir.empty()) std::filesystem::create_directories(options.output_dir, ignored);
    std::ofstream main(main_name, std::ios::binary | std::ios::trunc);
    if (!main) {
      say("Die Zieldatei " + main_name + " kann nicht geöffnet werden.");
      console.flush();
      return 1;
    }
    errno = 0;
    std::ofstream proto(proto_name, std::ios::binary | std::ios::trunc);
    if (!proto) {
      // No message of its own: reported as an I/O error where the head of
      // the main output file is written, which leaves that file empty.
      Abort a = io_error(errno);
      console_line(console, utf8, a.report);
      console.flush();
      return a.exit_code;
    }
    console.flush();
    Context c(source, main, proto, std::cout, utf8);
    return finish_translation(c);
  } catch (const Abort& a) {
    return a.exit_code;
  }
}

}  // namespace quv

#include "driver/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <clocale>
#include <fstream>
#include <functional>
#include <iostream>
#include <langinfo.h>
#include <sched.h>
#include <sstream>
#include <thread>

#include "context.h"
#include "driver/console.h"
#include "driver/files.h"
#include "driver/options.h"
#include "parallel/parallel.h"
#include "translation/translation.h"
#include "util/abort.h"

namespace quv {

namespace {

constexpr std::string_view MSG_BANNER = "quv, Version vom 30.09.2004";
constexpr std::string_view MSG_USAGE1 = "Syntax: quv [Quelltext]";
constexpr std::string_view MSG_USAGE2 = "Die Endungen .adv und .kmr werden angehängt.";

std::string progress_line(std::string_view source_name, std::string_view main_name) {
  std::string s = "Übersetze ";
  s.append(source_name).append(" nach ").append(main_name);
  return s;
}

// The console is UTF-8 when the user's locale says so, by its character set
// or, where that locale is not installed (common in containers), by its
// name; otherwise messages keep their code page 437 bytes.
bool console_is_utf8() {
  if (std::setlocale(LC_ALL, "") != nullptr) {
    std::string_view cs = nl_langinfo(CODESET);
    if (cs == "UTF-8" || cs == "utf8" || cs == "UTF8") return true;
  }
  return locale_name_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

// The processors this process may run on: those of its affinity mask (a
// container or "taskset" may allow fewer than the machine has).
unsigned processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// A thread for each processor but one, which the main thread keeps busy
// writing the output files, up to 16 (more would hold more memory than
// they gain); on two processors, one for each.
unsigned default_jobs() {
  const unsigned n = processors();
  return std::clamp(n > 2 ? n - 1 : n, 1u, 16u);
}

// Names the file whose stream failed in an I/O error report; empty when
// none did (a console error, the text pool overflow). Stands by until the
// run ends, since the streams' states tell which file it was.
using FailedFile = std::function<std::string()>;

// A large regular source is translated in pieces, on "jobs" threads.
struct PiecesSetup {
  const SourceFile* source = nullptr;  // null: line after line
  unsigned jobs = 1;
  std::size_t piece_size = PIECE_SIZE;
  std::function<void()> before_writing;  // see translate_in_pieces
};

// Runs the translation after the files are open and ends it: "Fertig." on an
// orderly end, the report of an Abort otherwise. Returns the exit code.
int finish_translation(Context& c, const FailedFile& failed_file = {}, const PiecesSetup& pieces = {}) {
  try {
    if (pieces.source != nullptr) {
      translate_in_pieces(c, *pieces.source, pieces.jobs, pieces.piece_size, pieces.before_writing);
    } else {
      translate(c);
    }
    console_message(c, "Fertig.");
    console_message(c, "");
    c.console.flush();
    return 0;
  } catch (Abort& a) {
    // A failed stream holds its failure; ask before the flushes below,
    // which may fail on their own.
    if (failed_file) {
      const std::string file = failed_file();
      if (!file.empty()) a = io_error(a.exit_code, file);
    }
    // The run ends here, but what was translated is kept, not dropped with
    // the buffers: the files show how far the translation got, which helps
    // to find the cause the report names.
    try { c.main_out.flush(); } catch (const Abort&) {}
    try { c.proto_out.flush(); } catch (const Abort&) {}
    try {
      if (!a.report.empty()) console_message(c, a.report);
      c.console.flush();
    } catch (const Abort&) {}
    return a.exit_code;
  }
}

// A stream that takes everything and keeps nothing: the output files of a
// check run.
class DiscardBuffer : public std::streambuf {
 protected:
  int overflow(int ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The findings and the summary: UTF-8 lines into the file named, or on
// standard error in the console's encoding. False if the file cannot be
// written (the message is then on the console).
bool write_findings(const Context& c, const std::string& source_name, const std::string& file,
                    OutFile& console, bool utf8) {
  const std::vector<std::string> lines = warning_lines(c.warnings, source_name);
  if (!file.empty()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (out) return true;
    console_line(console, utf8, "Die Warnungsdatei " + file + " kann nicht geschrieben werden.");
    console.flush();
    return false;
  }
  OutFile err(&std::cerr);
  for (const std::string& line : lines) console_line(err, utf8, line);
  err.flush();
  return true;
}

}  // namespace

MemoryResult translate_in_memory(std::string_view source, std::string_view base_name, bool console_utf8,
                                 bool warnings, SourceEncoding encoding, unsigned jobs, std::size_t piece_size) {
  std::istringstream in{std::string(source)};
  std::ostringstream main, proto, console;
  Context c(in, main, proto, console, console_utf8);
  c.warnings.on = warnings;
  c.scanner.choose_encoding(encoding);
  console_message(c, MSG_BANNER);
  console_message(c, progress_line(std::string(base_name) + ".adv", std::string(base_name) + ".kmr"));
  MemoryResult r;
  const MemorySource pieces_source(source);
  PiecesSetup pieces;
  if (jobs > 1 && !warnings) pieces = {&pieces_source, jobs, piece_size, {}};
  r.exit_code = finish_translation(c, {}, pieces);
  if (warnings) {
    for (const std::string& line : warning_lines(c.warnings, std::string(base_name) + ".adv"))
      r.warnings.append(line).append("\n");
    r.warning_count = warning_count(c.warnings);
  }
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
    say(MSG_BANNER);
    Options options;
    const bool parsed = parse_options(args, options);
    if (parsed && options.help) {
      say(MSG_USAGE1);
      say(MSG_USAGE2);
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
    // Exit codes: a DOS tool may end every run with 0, but a script or a
    // make rule must be able to tell a failed run from a finished one. So
    // only a finished translation (and --help, --version) ends with 0; a
    // wrong command line ends with 2; a source that cannot be opened, a
    // main output file that cannot be created and a full text pool with 1;
    // any other I/O error with its error number.
    if (!parsed || !options.name) {
      say(MSG_USAGE1);
      say(MSG_USAGE2);
      console.flush();
      return 2;
    }
    const FileNames files = find_files(*options.name, options.output_dir);
    const bool reporting = options.warnings || options.strict || options.check;
    // The end of a run with findings: they follow everything else, and
    // under --strict and --check a warning makes the exit code 3.
    auto finish = [&](Context& c, const FailedFile& failed_file, const PiecesSetup& pieces = {}) {
      c.warnings.on = reporting;
      int code = finish_translation(c, failed_file, pieces);
      if (!reporting) return code;
      if (!write_findings(c, files.source, options.warnings_file, console, utf8)) return 1;
      if (code == 0 && (options.strict || options.check) && warning_count(c.warnings) > 0) code = 3;
      return code;
    };
    // The findings file is written last, truncated: were it the source or
    // one of the output files, the game or its translation would be lost
    // after a run that reported success.
    if (!options.warnings_file.empty() && names_a_file_of_the_run(options.warnings_file, files)) {
      say("Die Warnungsdatei " + options.warnings_file + " ist zugleich Quell- oder Zieldatei.");
      console.flush();
      return 2;
    }
    say(options.check ? "Prüfe " + files.source : progress_line(files.source, files.main));
    // A directory opens like a file on some systems but cannot be read:
    // it fails here, before any output file is created or truncated.
    SourceStream source(files.source);
    if (!source.is_open()) {
      say("Die Quelldatei " + files.source + " kann nicht geöffnet werden.");
      console.flush();
      return 1;
    }
    if (options.check) {
      // In memory: no output file, no output folder.
      console.flush();
      DiscardBuffer discard;
      std::ostream main(&discard), proto(&discard);
      Context c(source, main, proto, std::cout, utf8);
      c.scanner.choose_encoding(options.encoding);
      return finish(c, [&]() -> std::string { return source.bad() ? files.source : std::string(); });
    }
    // An output file that is the source itself (a link to it) would be
    // truncated before the game is read: the game lost, and "Fertig." said.
    for (const std::string* out : {&files.main, &files.proto}) {
      std::error_code ignored;
      if (!std::filesystem::equivalent(files.source, *out, ignored)) continue;
      say("Die Zieldatei " + *out + " ist zugleich die Quelldatei.");
      console.flush();
      return 1;
    }
    if (!options.output_dir.empty()) {
      std::error_code ignored;  // a folder that cannot be made fails below
      std::filesystem::create_directories(options.output_dir, ignored);
    }
    // The findings need one translation in the order of the source; a
    // small source is done before threads would pay.
    PiecesSetup pieces;
    pieces.jobs = options.jobs != 0 ? options.jobs : default_jobs();
    if (!reporting && pieces.jobs > 1) pieces.source = source.by_offset(2 * PIECE_SIZE);
    LateTruncation emptying;
    const auto open_output = [&](std::ofstream& file, const std::string& path) {
      if (pieces.source == nullptr || !emptying.open(file, path)) file.open(path, std::ios::binary | std::ios::trunc);
    };
    pieces.before_writing = [&] { emptying.wait(); };
    std::ofstream main;
    open_output(main, files.main);
    if (!main) {
      say("Die Zieldatei " + files.main + " kann nicht geöffnet werden.");
      console.flush();
      return 1;
    }
    errno = 0;
    std::ofstream proto;
    open_output(proto, files.proto);
    if (!proto) {
      // No message of its own: the I/O error report, at once. The head is
      // not written first, so the main output file stays empty, as it does
      // when the first line of the head cannot be written.
      Abort a = io_error(errno, files.proto);
      emptying.wait();
      console_line(console, utf8, a.report);
      console.flush();
      return a.exit_code;
    }
    console.flush();
    Context c(source, main, proto, std::cout, utf8);
    c.scanner.choose_encoding(options.encoding);
    return finish(c, [&]() -> std::string {
      if (source.bad()) return files.source;
      if (!main) return files.main;
      if (!proto) return files.proto;
      return {};
    }, pieces);
  } catch (const Abort& a) {
    return a.exit_code;
  }
}

}  // namespace quv

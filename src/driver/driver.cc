#include "driver/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <langinfo.h>
#include <new>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "context.h"
#include "driver/collection.h"
#include "driver/console.h"
#include "driver/files.h"
#include "driver/interrupt.h"
#include "driver/output_file.h"
#include "driver/options.h"
#include "driver/report_files.h"
#include "parallel/parallel.h"
#include "translation/translation.h"
#include "util/abort.h"
#include "warnings/render.h"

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
// orderly end, the report of an Abort otherwise. "put_in_place", if given,
// runs after the translation, before "Fertig.", and also after an Abort
// (its own failure then goes unreported); it throws Abort on a failure.
// Returns the exit code.
int finish_translation(Context& c, const FailedFile& failed_file = {}, const PiecesSetup& pieces = {},
                       const std::function<void()>& put_in_place = {}) {
  Abort a{0, {}};
  try {
    if (pieces.source != nullptr) {
      translate_in_pieces(c, *pieces.source, pieces.jobs, pieces.piece_size, pieces.before_writing);
    } else {
      translate(c);
    }
    if (put_in_place) put_in_place();
    console_message(c, "Fertig.");
    console_message(c, "");
    c.console.flush();
    return 0;
  } catch (Abort& thrown) {
    a = std::move(thrown);
  } catch (const std::bad_alloc&) {
    // The memory ran out: action code that no "endeausf" ends is held
    // whole until the source ends, and a limit on memory may not leave
    // room for it. The run ends as at a full text pool, with what was
    // translated kept, instead of being torn down.
    a = Abort{1, "Fehler: Speicherüberlauf"};
  }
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
  if (put_in_place) {
    try { put_in_place(); } catch (const Abort&) {}
  }
  try {
    if (!a.report.empty()) console_message(c, a.report);
    c.console.flush();
  } catch (const Abort&) {
  } catch (const std::bad_alloc&) {
  }
  return a.exit_code;
}

// A stream that takes everything and keeps nothing: the output files of a
// check run.
class DiscardBuffer : public std::streambuf {
 protected:
  int overflow(int ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Whether the findings on standard error are coloured: as asked, or by
// default where standard error is a terminal that shows colours and the
// user has not said NO_COLOR.
bool colour_on(ColorMode mode) {
  if (mode != ColorMode::AUTO) return mode == ColorMode::ALWAYS;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) == 1 && (no_color == nullptr || *no_color == '\0') && term != nullptr &&
         std::string_view(term) != "dumb" && *term != '\0';
}

// The findings and the summary in the form --warnings-format asks for:
// UTF-8 into "file", or (null) on standard error (text and plain in the
// console's encoding), every line ended by LF. The source is read once
// more for the excerpts. False if the file cannot be written.
bool write_findings(const Context& c, const std::string& source_name, const Options& options, std::ostream* file,
                    bool utf8) {
  RenderOptions r;
  r.format = options.warnings_format;
  r.file_name = source_name;
  r.encoding = options.encoding;
  const bool lines = r.format == FindingsFormat::TEXT || r.format == FindingsFormat::PLAIN;
  r.cp437 = file == nullptr && !utf8;
  r.color = file == nullptr && lines && colour_on(options.color);
  std::error_code ignored;
  const std::filesystem::path here = std::filesystem::current_path(ignored);
  if (!ignored) r.base_uri = "file://" + uri_path(here.string()) + (here.string().ends_with('/') ? "" : "/");
  // Only a regular file is read again: a pipe has been read out.
  std::ifstream source;
  if (r.format != FindingsFormat::PLAIN && std::filesystem::is_regular_file(source_name, ignored))
    source.open(source_name, std::ios::binary);
  std::istream* again = source.is_open() ? &source : nullptr;
  if (file != nullptr) {
    render_findings(c.warnings, r, again, [&](std::string_view part) { *file << part; });
    file->flush();
    return !file->fail();
  }
  OutFile err(&std::cerr);
  render_findings(c.warnings, r, again, [&](std::string_view part) {
    err.write(lines ? console_text(utf8, part) : std::string(part));
  });
  err.flush();
  return true;
}

// How to read the man page: "man quv" where it is installed beside the
// program (PREFIX/bin/quv and PREFIX/share/man/man1), else the page of
// the checkout the program was built from, where that is still there.
std::string man_page_hint() {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path pages = fs::read_symlink("/proc/self/exe", e).parent_path().parent_path() / "share/man/man1";
  if (!e && (fs::exists(pages / "quv.1.gz", e) || fs::exists(pages / "quv.1", e))) return "man quv";
  if (fs::exists(QUV_CHECKOUT_MAN_PAGE, e)) return "man -l " QUV_CHECKOUT_MAN_PAGE;
  return "man quv";
}

// The reason a system call gave, for a message.
std::string reason(int error_number) { return std::strerror(error_number != 0 ? error_number : EIO); }

// One run of the program on the file system, as a sequence of named steps.
// Each step either lets the run go on or ends it with an exit code; the
// order is the order in which files may be touched: nothing is created
// before the command line, the names and the source have been checked, and
// the findings file, the one file a run may fail to write only at its end,
// is made before the output folder and the output files.
//
// A run with the game's name alone is the DOS program's: its messages are
// those of the description word for word. A run with any option names the
// system's reason with each file that fails.
class ProgramRun : public GameRun {
 public:
  using Step = std::optional<int>;  // an exit code ends the run

  // The program, with its arguments.
  explicit ProgramRun(const std::vector<std::string>& args) : args_(args) {}
  // One game of a collection (see GameRun), with the collection's
  // options: "files" as the collection found them, the console into
  // "console".
  ProgramRun(const Options& options, const FileNames& files, bool utf8, std::ostream& console)
      : args_(no_args_), utf8_(utf8), out_(&console), console_(&console), options_(options), game_(true),
        files_(files) {}
  ~ProgramRun() {
    if (!game_) set_interrupt_line(nullptr);
  }

  // The exit code of the run.
  int run() {
    install_interrupt_handler();
    interrupted_ = interrupt_line("abgebrochen");
    set_interrupt_line(&interrupted_);
    try {
      if (const Step end = parse()) return *end;
      if (options_.each)
        return run_collection(options_, utf8_, console_, options_.jobs != 0 ? options_.jobs : default_jobs());
      for (Step (ProgramRun::*step)() :
           {&ProgramRun::resolve_files, &ProgramRun::check_findings_file, &ProgramRun::open_source,
            &ProgramRun::check_outputs, &ProgramRun::make_output_folder, &ProgramRun::create_findings_file,
            &ProgramRun::open_outputs}) {
        if (const Step end = (this->*step)()) return *end;
      }
      return translate_and_finish();
    } catch (const Abort& a) {
      return a.exit_code;
    }
  }

  // A game of a collection: the steps up to the translation (on the main
  // thread, which alone makes temporaries), the translation (on any
  // thread) and the output files put in place (on the main thread).
  Step prepare() override {
    try {
      for (Step (ProgramRun::*step)() : {&ProgramRun::open_source, &ProgramRun::check_outputs,
                                         &ProgramRun::make_output_folder, &ProgramRun::open_outputs}) {
        if (const Step end = (this->*step)()) return end;
      }
    } catch (const Abort& a) {
      return a.exit_code;
    }
    return {};
  }
  int translate() override {
    try {
      return translate_and_finish();
    } catch (const Abort& a) {
      return a.exit_code;
    }
  }
  // Returns the exit code of the game, given that of its translation.
  int put_in_place(int code) override {
    try {
      put_files_in_place();
    } catch (const Abort& a) {
      say(a.report);
      console_.flush();
      return code != 0 && code != 3 ? code : a.exit_code;
    }
    return code;
  }
  const FileNames& files() const override { return files_; }
  const std::vector<std::string>& findings() const override { return findings_lines_; }
  std::size_t warnings() const override { return warnings_; }
  std::size_t notes() const override { return notes_; }

 private:
  void say(std::string_view text) { console_line(console_, utf8_, text); }
  // Writes "text" as the run's last console line and ends with "code".
  int end_with(std::string_view text, int code) {
    if (!text.empty()) say(text);
    console_.flush();
    return code;
  }
  // A message about a file that failed: with the system's reason unless
  // the run is the DOS program's.
  std::string failed(std::string text, int error_number) const {
    if (!plain_) text.append(": ").append(reason(error_number));
    return text + ".";
  }
  // A console line as the interrupt handler writes it.
  std::string interrupt_line(std::string_view utf8_text) const { return console_text(utf8_, utf8_text) + "\r\n"; }
  bool reporting() const { return options_.warnings || options_.strict || options_.check; }
  bool traced() const { return options_.map || !options_.report_file.empty(); }

  // The command line: --help, --version and the usage lines end here.
  Step parse() {
    say(MSG_BANNER);
    std::string error;
    const bool parsed = parse_options(args_, options_, &error);
    plain_ = args_.size() == 1 && options_.name.has_value();
    if (parsed && options_.help) {
      say(MSG_USAGE1);
      say(MSG_USAGE2);
      say("Mehrere Spiele: quv --each [-o ORDNER] [OPTIONEN] NAME...");
      say("Optionen, vor dem Quelltext (-- beendet sie):");
      for (const std::string& line : option_help_lines()) say(line);
      return end_with("Ausführlich: " + man_page_hint(), 0);
    }
    if (parsed && options_.version) return end_with("Programmversion " QUV_VERSION, 0);
    // Exit codes: a DOS tool may end every run with 0, but a script or a
    // make rule must be able to tell a failed run from a finished one. So
    // only a finished translation (and --help, --version) ends with 0; a
    // wrong command line ends with 2; a source that cannot be opened, a
    // main output file that cannot be created and a full text pool with 1;
    // any other I/O error with its error number.
    if (parsed && !options_.name) {
      error = "kein Quelltext angegeben";
    } else if (parsed && options_.each && (options_.map || !options_.report_file.empty())) {
      error = "--map und --report gelten nicht mit --each";  // they belong to one game's files
    }
    if (!parsed || !error.empty()) {
      // What was wrong comes first, on standard error: the usage lines
      // alone do not say it.
      OutFile err(&std::cerr);
      console_line(err, utf8_, "quv: " + error);
      err.flush();
      say(MSG_USAGE1);
      return end_with(MSG_USAGE2, 2);
    }
    return {};
  }

  // The names of the source and of both output files.
  Step resolve_files() {
    files_ = find_files(*options_.name, options_.output_dir, !plain_);
    return {};
  }

  // The findings file is written last, truncated: were it the source or
  // one of the output files, the game or its translation would be lost
  // after a run that reported success.
  Step check_findings_file() {
    if (!options_.warnings_file.empty() && names_a_file_of_the_run(options_.warnings_file, files_))
      return end_with("Die Warnungsdatei " + options_.warnings_file + " ist zugleich Quell- oder Zieldatei.", 2);
    // The page is written last, like the findings file, and for the same reason.
    if (!options_.report_file.empty() &&
        (names_a_file_of_the_run(options_.report_file, files_) || options_.report_file == options_.warnings_file))
      return end_with("Die Berichtsdatei " + options_.report_file + " ist zugleich Quell-, Ziel- oder Warnungsdatei.",
                      2);
    // --check writes no output file, so there is nothing to map.
    if (options_.map && options_.check) return end_with("--map braucht die Ausgabedateien, die --check nicht schreibt.", 2);
    return {};
  }

  // The progress line, then the source.
  Step open_source() {
    say(options_.check ? "Prüfe " + files_.source : progress_line(files_.source, files_.main));
    // A directory opens like a file on some systems but cannot be read:
    // it fails here, before any output file is created or truncated.
    errno = 0;
    int error = EISDIR;
    if (!is_directory(files_.source)) {
      source_ = std::make_unique<SourceStream>(files_.source);
      error = errno;
    }
    if (source_ && source_->is_open()) return {};
    if (!files_.same_but_case.empty()) {
      std::string names;
      for (const std::string& n : files_.same_but_case) names.append(names.empty() ? "" : ", ").append(n);
      return end_with("Die Quelldatei " + files_.source + " ist mehrdeutig: " + names + ".", 1);
    }
    std::string text = failed("Die Quelldatei " + files_.source + " kann nicht geöffnet werden", error);
    if (!plain_ && error == ENOENT) {
      std::string tried;
      for (const std::string& n : files_.tried) tried.append(tried.empty() ? "" : ", ").append(n);
      text.insert(text.size() - 1, " (versucht: " + tried + ", in jeder Groß- und Kleinschreibung)");
    }
    return end_with(text, 1);
    return {};
  }

  // An output file that is the source itself (a link to it) would be
  // truncated before the game is read: the game lost, and "Fertig." said.
  Step check_outputs() {
    if (options_.check) return {};
    for (const std::string* out : {&files_.main, &files_.proto}) {
      std::error_code ignored;
      if (std::filesystem::equivalent(files_.source, *out, ignored))
        return end_with("Die Zieldatei " + *out + " ist zugleich die Quelldatei.", 1);
    }
    return {};
  }

  // The folder of -o with the folders above it that are missing; none for
  // --check.
  Step make_output_folder() {
    if (options_.check || options_.output_dir.empty()) return {};
    if (const FolderError e = made_folders_.make(options_.output_dir))
      return end_with(failed("Der Ordner " + e.folder + " kann nicht angelegt werden", e.error_number), 1);
    return {};
  }

  // The findings file of --warnings=FILE, before any output file: a run
  // that cannot keep its findings changes nothing (the folders just made
  // are removed again).
  Step create_findings_file() {
    if (!reporting() || options_.warnings_file.empty()) return {};
    if (const int e = findings_.open(options_.warnings_file)) {
      made_folders_.remove();
      return end_with(failed("Die Warnungsdatei " + options_.warnings_file + " kann nicht angelegt werden", e),
                      1);
    }
    return {};
  }

  // Both output files; none for --check.
  Step open_outputs() {
    if (options_.check) return {};
    // The findings need one translation in the order of the source; a
    // small source is done before threads would pay.
    pieces_.jobs = options_.jobs != 0 ? options_.jobs : default_jobs();
    if (!reporting() && !traced() && !game_ && pieces_.jobs > 1) pieces_.source = source_->by_offset(2 * PIECE_SIZE);
    LateTruncation* emptying = pieces_.source != nullptr ? &emptying_ : nullptr;
    pieces_.before_writing = [this] { emptying_.wait(); };
    if (const int e = main_.open(files_.main, emptying))
      return end_with(failed("Die Zieldatei " + files_.main + " kann nicht geöffnet werden", e), 1);
    if (const int e = proto_.open(files_.proto, emptying)) {
      // No message of its own: the I/O error report, at once. The head is
      // not written first, so the main output file stays empty, as it does
      // when the first line of the head cannot be written.
      Abort a = io_error(e, files_.proto);
      main_.commit();
      emptying_.wait();
      return end_with(a.report, a.exit_code);
    }
    std::string kept;
    for (const OutputFile* f : {&main_, &proto_}) {
      if (!f->replaces()) continue;
      kept.append(kept.empty() ? "" : " und ").append(f->path());
    }
    if (!kept.empty() && !game_) {
      interrupted_kept_ = interrupt_line("abgebrochen; " + kept + (main_.replaces() && proto_.replaces() ? " sind" : " ist") +
                                    " unverändert");
      set_interrupt_line(&interrupted_kept_);
    }
    return {};
  }

  // The translation, into the output files or (--check) into nothing, and
  // the end of the run.
  int translate_and_finish() {
    console_.flush();
    DiscardBuffer discard;
    std::ostream discarded(&discard);
    std::ostream& main = options_.check ? discarded : main_.stream();
    std::ostream& proto = options_.check ? discarded : proto_.stream();
    Context c(*source_, main, proto, *out_, utf8_);
    c.scanner.choose_encoding(options_.encoding);
    // A collection counts the warnings of every game for its table.
    c.warnings.on = reporting() || game_ || !options_.report_file.empty();
    for (const WarningKind kind : options_.no_warn) c.warnings.off[kind] = true;
    // --map and --report record where each output line came from; the page
    // shows the findings, printed or not.
    Provenance trace;
    if (traced()) trace_provenance(c, trace, !options_.report_file.empty());
    const auto failed_file = [this]() -> std::string {
      if (source_->bad()) return files_.source;
      if (!options_.check && !main_.stream()) return files_.main;
      if (!options_.check && !proto_.stream()) return files_.proto;
      return {};
    };
    int code =
        finish_translation(c, failed_file, pieces_, game_ ? std::function<void()>() : [this] { put_files_in_place(); });
    if (traced() && !write_report_files(c, trace, files_, options_.map, options_.report_file, console_, utf8_) &&
        code == 0)
      code = 1;
    return finish(c, code);
  }

  // The prototype file first, then the main output file, as the
  // description closes them. Throws Abort.
  void put_files_in_place() {
    if (options_.check) return;
    // Both at once for a signal: the line it writes says neither changed.
    const std::optional<Abort> failed = with_signals_held([this]() -> std::optional<Abort> {
      for (OutputFile* f : {&proto_, &main_}) {
        if (const int e = f->commit()) return io_error(e, f->path());
      }
      return std::nullopt;
    });
    if (failed) throw *failed;
    if (!game_) set_interrupt_line(&interrupted_);
  }

  // The findings follow everything else, and under --strict and --check a
  // warning makes the exit code 3.
  int finish(Context& c, int code) {
    report_gathered(c);  // also after a translation that ended early
    if (game_) {
      findings_lines_ = warning_lines(c.warnings, files_.source);
      warnings_ = warning_count(c.warnings);
      for (std::size_t n : c.warnings.counted) notes_ += n;
      notes_ -= warnings_;
    }
    if (game_ || !reporting()) {
      if (code == 0 && (options_.strict || options_.check) && warnings_ > 0) code = 3;
      return code;
    }
    const bool to_file = !options_.warnings_file.empty();
    errno = 0;
    int error = 0;
    if (!write_findings(c, files_.source, options_, to_file ? &findings_.stream() : nullptr, utf8_)) {
      error = errno != 0 ? errno : EIO;
    } else if (to_file) {
      error = findings_.commit();
    }
    if (error != 0)
      return end_with(failed("Die Warnungsdatei " + options_.warnings_file + " kann nicht geschrieben werden", error), 1);
    if (code == 0 && (options_.strict || options_.check) && warning_count(c.warnings) > 0) code = 3;
    return code;
  }

  static inline const std::vector<std::string> no_args_;
  const std::vector<std::string>& args_;
  const bool utf8_ = console_is_utf8();
  std::ostream* out_ = &std::cout;  // the console
  OutFile console_{out_};
  Options options_;
  bool game_ = false;   // a game of a collection
  bool plain_ = false;  // the game's name alone
  std::vector<std::string> findings_lines_;  // of a game
  std::size_t warnings_ = 0, notes_ = 0;
  FileNames files_;
  // The source, read as a stream and, for the pieces, by offset.
  std::unique_ptr<SourceStream> source_;
  PiecesSetup pieces_;
  MadeFolders made_folders_;
  // Emptied late is only a file written through; declared before the
  // files, so that it waits for them when the run ends early.
  LateTruncation emptying_;
  OutputFile findings_, main_, proto_;
  // The lines the interrupt handler writes: before the output files are
  // open, and while temporaries stand in for them. One is never changed
  // while the handler may read it.
  std::string interrupted_, interrupted_kept_;
};

}  // namespace

std::unique_ptr<GameRun> make_game_run(const Options& options, const FileNames& files, bool utf8,
                                       std::ostream& console) {
  return std::make_unique<ProgramRun>(options, files, utf8, console);
}

MemoryResult translate_in_memory(std::string_view source, std::string_view base_name, bool console_utf8,
                                 bool warnings, SourceEncoding encoding, unsigned jobs, std::size_t piece_size,
                                 const RenderOptions* findings) {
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
  if (warnings) report_gathered(c);  // also after a translation that ended early
  if (warnings && findings != nullptr) {
    std::istringstream again{std::string(source)};
    r.warnings = render_findings(c.warnings, *findings, &again);
    r.warning_count = warning_count(c.warnings);
  } else if (warnings) {
    for (const std::string& line : warning_lines(c.warnings, std::string(base_name) + ".adv"))
      r.warnings.append(line).append("\n");
    r.warning_count = warning_count(c.warnings);
  }
  r.main = main.str();
  r.proto = proto.str();
  r.console = console.str();
  return r;
}

int run_program(const std::vector<std::string>& args) { return ProgramRun(args).run(); }

}  // namespace quv

// The collection runner (--each): every game a run of its own, several at once.
//
// The names given are expanded first (a folder into its .adv files, in
// any case of the extension, by name), and every game's files are found
// before anything is touched, so that a findings file that is one of them
// is refused and two games that would write into the same folder are
// caught. Then the games run in a window of at most "jobs" at once: the
// main thread opens each game's files (it alone makes temporaries, which
// the interrupt handler removes), a thread of its own translates it, and
// the main thread, in the order given, puts its files in place and writes
// its line. Each game is translated line after line, as its warnings are
// counted for the table; the threads are the games.
#include "driver/collection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include "driver/console.h"
#include "driver/interrupt.h"
#include "driver/output_file.h"

namespace quv {
namespace {

// The reason a system call gave, for a message.
std::string reason(int error_number) { return std::strerror(error_number != 0 ? error_number : EIO); }

class Collection {
 public:
  Collection(const Options& options, bool utf8, OutFile& console, unsigned jobs)
      : options_(options), utf8_(utf8), console_(console), window_(jobs) {}

  int run() {
    interrupted_ = console_text(utf8_, "abgebrochen; die Dateien der Spiele in Arbeit sind unverändert") + "\r\n";
    set_interrupt_line(&interrupted_);
    expand();
    if (const std::optional<int> end = check_findings_file()) return *end;
    std::size_t started = 0;
    for (std::size_t next = 0; next < games_.size(); ++next) {
      for (; started < games_.size() && started < next + window_; ++started) start(*games_[started]);
      finish(*games_[next]);
    }
    return report();
  }

 private:
  struct Game {
    std::string name;  // as given, or the file found in a folder given
    std::string refusal;  // why the game is not run, if it is not
    std::unique_ptr<GameRun> run;
    std::ostringstream console;
    std::thread thread;
    int code = 0;
    bool done = false;
    bool translated = false;  // its translation ran, to its end or not
    std::size_t warnings = 0, notes = 0;
  };

  void say(std::string_view text) { console_line(console_, utf8_, text); }
  bool reporting() const { return options_.warnings || options_.strict || options_.check; }

  // Every name given: a folder gives its games, anything else is a game's
  // name, found as the single run finds it (in any case).
  void expand() {
    std::vector<std::string> names{*options_.name};
    names.insert(names.end(), options_.more_names.begin(), options_.more_names.end());
    std::map<std::string, std::string> folders;  // output folder -> source
    for (const std::string& name : names) {
      if (!is_directory(name)) {
        add(name, find_files(name, {}, true), folders);
        continue;
      }
      std::vector<std::string> found;
      std::error_code e;
      for (const auto& entry : std::filesystem::directory_iterator(name, e)) {
        const std::string leaf = entry.path().filename().string();
        const std::string path = (std::filesystem::path(name) / leaf).string();
        if (leaf.size() > 4 && lower_case_adv(leaf) && !is_directory(path)) found.push_back(path);
      }
      std::sort(found.begin(), found.end());
      if (found.empty()) {
        auto g = std::make_unique<Game>();
        g->name = name;
        g->refusal = "keine .adv-Dateien in diesem Ordner";
        games_.push_back(std::move(g));
      }
      for (const std::string& path : found) {
        // The file itself, whatever other spellings lie beside it.
        FileNames f;
        f.source = path;
        f.main = path.substr(0, path.size() - 4) + ".kmr";
        f.proto = "proto.kmi";
        add(path, f, folders);
      }
    }
  }
  static bool lower_case_adv(const std::string& leaf) {
    std::string end = leaf.substr(leaf.size() - 4);
    for (char& ch : end) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return end == ".adv";
  }

  // A game whose files are "f" with the translation beside the source:
  // they go into a folder of their own, DIR/BASE.
  void add(const std::string& name, FileNames f, std::map<std::string, std::string>& folders) {
    auto g = std::make_unique<Game>();
    g->name = name;
    Options o = options_;
    const std::string base = std::filesystem::path(f.main).stem().string();
    const std::filesystem::path folder = options_.output_dir.empty()
                                             ? std::filesystem::path(base)
                                             : std::filesystem::path(options_.output_dir) / base;
    o.output_dir = folder.lexically_normal().string();
    f.main = (folder / (base + ".kmr")).string();
    f.proto = (folder / "proto.kmi").string();
    const auto [at, fresh] = folders.emplace(o.output_dir, f.source);
    if (!fresh && !options_.check) g->refusal = "Ordner " + o.output_dir + " schon von " + at->second + " belegt";
    g->run = make_game_run(o, f, utf8_, g->console);
    games_.push_back(std::move(g));
  }

  // A findings file that is a game's source or output is refused; else it
  // is made before anything else.
  std::optional<int> check_findings_file() {
    if (!reporting() || options_.warnings_file.empty()) return {};
    for (const auto& g : games_) {
      if (g->run && names_a_file_of_the_run(options_.warnings_file, g->run->files())) {
        say("Die Warnungsdatei " + options_.warnings_file + " ist zugleich Quell- oder Zieldatei.");
        console_.flush();
        return 2;
      }
    }
    if (const int e = findings_.open(options_.warnings_file)) {
      say("Die Warnungsdatei " + options_.warnings_file + " kann nicht angelegt werden: " + reason(e) + ".");
      console_.flush();
      return 1;
    }
    return {};
  }

  void start(Game& g) {
    if (!g.refusal.empty()) {
      g.code = 1;
      g.done = true;
      return;
    }
    if (const std::optional<int> end = g.run->prepare()) {
      g.code = *end;
      g.done = true;
      return;
    }
    g.translated = true;
    try {
      g.thread = std::thread([&g] { g.code = g.run->translate(); });
    } catch (const std::system_error&) {
      g.code = g.run->translate();  // no thread to spare: at once
    }
  }

  // The game's line, once it is translated and its files are in place.
  void finish(Game& g) {
    if (g.thread.joinable()) g.thread.join();
    if (!g.done && g.run) g.code = g.run->put_in_place(g.code);
    g.done = true;
    std::string text = g.name + ": ";
    if (g.run && !options_.check && (g.code == 0 || g.code == 3)) text = g.name + " nach " + g.run->files().main + ": ";
    if (!g.refusal.empty()) {
      console_line(console_, utf8_, text + g.refusal);
    } else {
      // The game's last message: "Fertig." or what ended it.
      const std::string out = g.console.str();
      std::size_t end = out.size();
      while (end >= 2 && out.compare(end - 2, 2, "\r\n") == 0) end -= 2;
      const std::size_t crlf = end == 0 ? std::string::npos : out.rfind("\r\n", end - 1);
      const std::size_t begin = crlf == std::string::npos ? 0 : crlf + 2;
      const std::string last = out.substr(begin, end - begin);
      console_.line(console_text(utf8_, text) + last);
    }
    console_.flush();
    if (g.run && g.translated && reporting()) {
      // In the order of the games; in the file, or on standard error. The
      // lines of the summary say which game they sum up.
      std::vector<std::string> lines = g.run->findings();
      for (std::string& l : lines) {
        if (l.starts_with("quv: ")) l.insert(5, g.run->files().source + ": ");
      }
      if (!options_.warnings_file.empty()) {
        for (const std::string& l : lines) findings_.stream() << l << '\n';
      } else {
        OutFile err(&std::cerr);
        for (const std::string& l : lines) console_line(err, utf8_, l);
        err.flush();
      }
    }
    if (g.run) {
      g.warnings = g.run->warnings();
      g.notes = g.run->notes();
    }
    g.run.reset();  // its buffers, its files
  }

  // The table, the total and the exit code.
  int report() {
    std::size_t width = 5;
    for (const auto& g : games_) width = std::max(width, g->name.size());
    const auto row = [&](const std::string& game, const std::string& warnings, const std::string& notes,
                         const std::string& result) {
      std::string line = game;
      line.append(width + 2 - game.size(), ' ');
      line.append(9 - std::min<std::size_t>(9, warnings.size()), ' ').append(warnings);
      line.append(10 - std::min<std::size_t>(10, notes.size()), ' ').append(notes);
      say(line.append("  ").append(result));
    };
    say("");
    row("Spiel", "Warnungen", "Hinweise", "Ergebnis");
    std::size_t translated = 0, failed = 0, with_warnings = 0, warnings = 0, notes = 0;
    for (const auto& g : games_) {
      const bool ok = g->code == 0 || g->code == 3;
      std::string result = ok ? (options_.check ? "geprüft" : "übersetzt") : "fehlgeschlagen";
      if (!ok && g->code != 1) result += " (" + std::to_string(g->code) + ")";
      if (ok) ++translated; else ++failed;
      if (g->code == 3) ++with_warnings;
      warnings += g->warnings;
      notes += g->notes;
      row(g->name, g->translated ? std::to_string(g->warnings) : "-", g->translated ? std::to_string(g->notes) : "-",
          result);
    }
    say(std::to_string(games_.size()) + (games_.size() == 1 ? " Spiel: " : " Spiele: ") +
        std::to_string(translated) + (options_.check ? " geprüft, " : " übersetzt, ") + std::to_string(failed) +
        " fehlgeschlagen; " + std::to_string(warnings) + (warnings == 1 ? " Warnung, " : " Warnungen, ") +
        std::to_string(notes) + (notes == 1 ? " Hinweis" : " Hinweise"));
    console_.flush();
    if (!options_.warnings_file.empty() && reporting()) {
      errno = 0;
      findings_.stream().flush();
      const int error = findings_.stream().fail() ? (errno != 0 ? errno : EIO) : findings_.commit();
      if (error != 0) {
        say("Die Warnungsdatei " + options_.warnings_file + " kann nicht geschrieben werden: " + reason(error) + ".");
        console_.flush();
        return 1;
      }
    }
    set_interrupt_line(nullptr);
    if (failed > 0) return 1;
    return with_warnings > 0 ? 3 : 0;
  }

  const Options& options_;
  const bool utf8_;
  OutFile& console_;
  const std::size_t window_;  // games at once
  std::vector<std::unique_ptr<Game>> games_;
  OutputFile findings_;
  std::string interrupted_;
};

}  // namespace

int run_collection(const Options& options, bool utf8, OutFile& console, unsigned jobs) {
  return Collection(options, utf8, console, jobs).run();
}


}  // namespace quv

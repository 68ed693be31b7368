// The command line parser: options before the name, GNU style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "warnings/render.h"
#include "warnings/warnings.h"

namespace quv {
namespace {

// What one call of the parser gave: its return value next to the four option fields that Accepted
// compares. Refused looks at "ok" alone, so nothing here says what the other fields hold after a
// refusal.
struct Parsed {
  bool ok;
  bool help = false, version = false;
  std::string output_dir;
  // Empty means that no name was given, which is not the same as an empty name: {} gives
  // std::nullopt, while {""} gives "". A plain string could not tell the two apart.
  std::optional<std::string> name;
};

// The arguments as "[a][b]", for the messages of a failed case.
std::string shown(const std::vector<std::string>& args) {
  // The brackets keep argument borders and empty arguments visible: {"-o", ""} becomes "[-o][]",
  // which joining with spaces would hide. No arguments at all give an empty string.
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

// Each call starts from a fresh Options, so a switch set by one case cannot leak into the next.
// The error text is not asked for here; WhatWasWrong calls parse_options itself to get it.
Parsed parse(const std::vector<std::string>& args) {
  Options o;
  const bool ok = parse_options(args, o);
  // Filled by position: the order must follow the members of Parsed. "help" and "version" are both
  // bool, so swapping them in one place alone would still compile.
  return {ok, o.help, o.version, o.output_dir, o.name};
}

// The arguments start after the program's own name. In a bundle the letters are read one after the
// other until one takes a value, which is then the rest of the word: "-Voneu" sets the version
// flag and gives "neu" to "-o".
TEST(Options, Accepted) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
    std::string output_dir;
    std::optional<std::string> name;
  } cases[] = {
      {{"spiel"}, false, false, "", "spiel"},
      {{}, false, false, "", std::nullopt},
      {{"-"}, false, false, "", "-"},
      {{""}, false, false, "", ""},
      {{"-h"}, true, false, "", std::nullopt},
      {{"--help", "spiel"}, true, false, "", "spiel"},
      {{"-V"}, false, true, "", std::nullopt},
      {{"-hV"}, true, true, "", std::nullopt},
      {{"-o", "neu", "spiel"}, false, false, "neu", "spiel"},
      {{"-oneu", "spiel"}, false, false, "neu", "spiel"},
      {{"-Voneu"}, false, true, "neu", std::nullopt},
      {{"--output-dir=neu", "spiel"}, false, false, "neu", "spiel"},
      {{"--output-dir", "neu", "spiel"}, false, false, "neu", "spiel"},
      // A value is taken whole, even when it looks like an option.
      {{"-o", "--help", "spiel"}, false, false, "--help", "spiel"},
      {{"--output-dir=a=b", "spiel"}, false, false, "a=b", "spiel"},
      // The last of a repeated option counts.
      {{"-o", "a", "-o", "b", "spiel"}, false, false, "b", "spiel"},
      // "--" ends the options: what follows is the name.
      {{"--", "-h"}, false, false, "", "-h"},
      {{"-o", "neu", "--", "--spiel"}, false, false, "neu", "--spiel"},
      // A long name shortened so far that it names one option alone.
      {{"--hel"}, true, false, "", std::nullopt},
      {{"--out=neu", "--vers"}, false, true, "neu", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(shown(k.args));
    Parsed p = parse(k.args);
    // A failed expectation does not end the loop, so one run lists every case and field that
    // differs.
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.help, k.help);
    EXPECT_EQ(p.version, k.version);
    EXPECT_EQ(p.output_dir, k.output_dir);
    EXPECT_EQ(p.name, k.name);
  }
}

// Here only the refusal counts; the wording is checked in WhatWasWrong. One bad part spoils the
// whole line: "-hx" is refused although "-h" alone is accepted.
TEST(Options, Refused) {
  const std::vector<std::string> cases[] = {
      {"spiel", "zwei"},           // a second name
      {"spiel", "-h"},             // options come before the name
      {"--", "spiel", "zwei"},
      {"-x", "spiel"},             // unknown options
      {"-hx"},
      {"--hilfe"},
      {"---help"},
      {"--help=ja"},               // a flag takes no value
      {"-o"},                      // a missing value
      {"--output-dir"},
      {"--output-dir="},           // an empty folder name
      {"-o", ""},
  };
  for (const auto& args : cases) EXPECT_FALSE(parse(args).ok) << shown(args);
}

// The reporting options: the file of --warnings only in the attached forms,
// so that "--warnings spiel" reports on the game spiel.
// What was wrong, for the line before the usage lines.
TEST(Options, WhatWasWrong) {
  // The message is compared whole, so the hints in parentheses count too. A bad value is reported
  // under the long name even if the short one was typed ("-j 0" names "--jobs"), but a missing
  // value under the option as typed ("-j"). An ambiguous beginning lists its candidates: "--e"
  // fits "--encoding" and "--each".
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--strikt", "spiel"}, "unbekannte Option »--strikt« (--strict?)"},
      {{"--hilfe"}, "unbekannte Option »--hilfe«"},
      {{"-x", "spiel"}, "unbekannte Option »-x«"},
      {{"--jobs=100", "spiel"}, "ungültiges Argument »100« für »--jobs« (1 bis 64)"},
      {{"-j", "0", "spiel"}, "ungültiges Argument »0« für »--jobs« (1 bis 64)"},
      {{"--encoding=ascii", "spiel"}, "ungültiges Argument »ascii« für »--encoding« (latin1, dos, utf8, auto)"},
      {{"-o", "", "spiel"}, "ungültiges Argument »« für »--output-dir« (ein Ordner)"},
      {{"--help=ja"}, "Option »--help« nimmt kein Argument"},
      {{"--output-dir"}, "Option »--output-dir« braucht ein Argument"},
      {{"-j"}, "Option »-j« braucht ein Argument"},
      {{"spiel", "zwei"}, "zweiter Name »zwei« (mehrere Spiele übersetzt --each)"},
      {{"spiel", "-h"}, "Option »-h« nach dem Namen (Optionen stehen davor)"},
      {{"--e", "spiel"}, "mehrdeutige Option »--e« (--encoding, --each)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(shown(k.args));
    // Both are new for each case, so a message left by the case before cannot pass for this one's.
    Options o;
    std::string error;
    EXPECT_FALSE(parse_options(k.args, o, &error));
    EXPECT_EQ(error, k.error);
  }
  // With --each every name after the first is one more game.
  Options o;
  // The first name goes to "name" and the other three to "more_names" in the order typed; "-"
  // counts as a name there too. ASSERT, because the two checks below mean nothing after a refusal.
  ASSERT_TRUE(parse_options({"--each", "a", "b", "-", "c"}, o));
  EXPECT_EQ(o.name, "a");
  EXPECT_EQ(o.more_names, (std::vector<std::string>{"b", "-", "c"}));
}

// "warnings" and "file" are separate answers: "-W" alone switches the report on with an empty file
// name, "-Wliste.txt" takes the rest of the word as the file. "--strict" and "--check" leave
// "warnings" false.
TEST(Options, Reporting) {
  struct Case {
    std::vector<std::string> args;
    bool ok, warnings;
    std::string file;
    bool strict, check;
    std::optional<std::string> name;
  } cases[] = {
      {{"-W", "spiel"}, true, true, "", false, false, "spiel"},
      {{"--warnings", "spiel"}, true, true, "", false, false, "spiel"},
      {{"-Wliste.txt", "spiel"}, true, true, "liste.txt", false, false, "spiel"},
      {{"--warnings=liste.txt", "spiel"}, true, true, "liste.txt", false, false, "spiel"},
      {{"-hW"}, true, true, "", false, false, std::nullopt},
      {{"--strict", "spiel"}, true, false, "", true, false, "spiel"},
      {{"--check", "--strict", "spiel"}, true, false, "", true, true, "spiel"},
      {{"--warnings="}, false, true, "", false, false, std::nullopt},
      {{"--strict=ja", "spiel"}, false, false, "", false, false, std::nullopt},
      {{"--check=ja", "spiel"}, false, false, "", false, false, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(shown(k.args));
    Options o;
    ASSERT_EQ(parse_options(k.args, o), k.ok);
    // For a refused line only the refusal is checked; the remaining columns of such a row are not
    // compared.
    if (!k.ok) continue;
    EXPECT_EQ(o.warnings, k.warnings);
    EXPECT_EQ(o.warnings_file, k.file);
    EXPECT_EQ(o.strict, k.strict);
    EXPECT_EQ(o.check, k.check);
    EXPECT_EQ(o.name, k.name);
  }
}

// The forms of the findings: their names, the kinds switched off (an
// unknown one names the nearest kind), the colour.
TEST(Options, FindingsForms) {
  // The defaults let a row stop after "ok". The row with "spiel" alone thereby checks what holds
  // without any option: text form, no kind switched off, automatic colour.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    FindingsFormat format = FindingsFormat::TEXT;
    std::vector<WarningKind> no_warn = {};
    ColorMode color = ColorMode::AUTO;
    std::string error = "";  // a part of the line before the usage lines
  } const cases[] = {
      {{"spiel"}, true},
      {{"--warnings-format=plain", "spiel"}, true, FindingsFormat::PLAIN},
      {{"--warnings-format", "json", "spiel"}, true, FindingsFormat::JSON},
      {{"--warnings-format=sarif", "--warnings-format=text", "spiel"}, true, FindingsFormat::TEXT},
      {{"--warnings-format=xml", "spiel"}, false},
      {{"--warnings-format=", "spiel"}, false},
      {{"--no-warn=nicht-unterstuetzt", "spiel"}, true, FindingsFormat::TEXT, {WARN_UNSUPPORTED_NAME}},
      {{"--no-warn=zeile-uebergangen,nicht-deklariert", "--no-warn", "text-offen", "spiel"}, true,
       FindingsFormat::TEXT, {WARN_LINE_DROPPED, WARN_UNDECLARED, WARN_TEXT_UNCLOSED}},
      {{"--no-warn=zeile-ubergangen", "spiel"}, false, FindingsFormat::TEXT, {WARN_LINE_DROPPED}, ColorMode::AUTO,
       "»zeile-ubergangen« ist keine Art von Meldung; zeile-uebergangen?"},
      {{"--no-warn=nicht", "spiel"}, false, FindingsFormat::TEXT, {}, ColorMode::AUTO,
       "»nicht« ist keine Art von Meldung; nicht-unterstuetzt?"},
      {{"--no-warn=text-offen,", "spiel"}, false, FindingsFormat::TEXT, {WARN_TEXT_UNCLOSED}},
      {{"--color=always", "spiel"}, true, FindingsFormat::TEXT, {}, ColorMode::ALWAYS},
      {{"--color=never", "spiel"}, true, FindingsFormat::TEXT, {}, ColorMode::NEVER},
      {{"--color=auto", "spiel"}, true},
      {{"--color=ja", "spiel"}, false},
      {{"--color", "spiel"}, false},  // the value is not optional: "spiel" is refused
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(shown(k.args));
    Options o;
    std::string error;
    ASSERT_EQ(parse_options(k.args, o, &error), k.ok);
    // An empty "error" is found at position 0 of any string, so only rows that give a text pin the
    // message down.
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
    if (!k.ok) continue;
    EXPECT_EQ(o.warnings_format, k.format);
    // Compared in order. Repeated "--no-warn" options add up, so the list of two followed by
    // "text-offen" gives three kinds, whereas a repeated "--warnings-format" keeps just the last
    // value.
    EXPECT_EQ(o.no_warn, k.no_warn);
    EXPECT_EQ(o.color, k.color);
  }
}

// The names must be spelled exactly: "utf8" is accepted, "UTF-8" is not. As with the other options
// that take one value, the last one given counts.
TEST(Options, Encoding) {
  struct Case {
    std::vector<std::string> args;
    std::optional<SourceEncoding> encoding;  // none: refused
  } const cases[] = {
      {{"spiel"}, SourceEncoding::AUTO},
      {{"--encoding=latin1", "spiel"}, SourceEncoding::LATIN1},
      {{"--encoding", "dos", "spiel"}, SourceEncoding::DOS},
      {{"--encoding=utf8", "spiel"}, SourceEncoding::UTF8},
      {{"--encoding=utf8", "--encoding=auto", "spiel"}, SourceEncoding::AUTO},
      {{"--encoding=UTF-8", "spiel"}, std::nullopt},
      {{"--encoding=", "spiel"}, std::nullopt},
      {{"--encoding"}, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(shown(k.args));
    Options o;
    const bool ok = parse_options(k.args, o);
    EXPECT_EQ(ok, k.encoding.has_value());
    if (ok) {
      EXPECT_EQ(o.encoding, *k.encoding);
    }
  }
}

// Both edges of the range are tried: 1 and 64 pass, 0 and 65 do not. The number of twenty digits
// is larger than 64 bits can hold and must be refused, not wrapped round into the range.
TEST(Options, Jobs) {
  struct Case {
    std::vector<std::string> args;
    // A 0 in Options::jobs can only mean that the option was absent, since a typed 0 is refused.
    std::optional<unsigned> jobs;  // none: refused; 0: the default
  } const cases[] = {
      {{"spiel"}, 0u},
      {{"-j", "4", "spiel"}, 4u},
      {{"-j1", "spiel"}, 1u},
      {{"--jobs=64", "spiel"}, 64u},
      {{"--jobs", "12", "spiel"}, 12u},
      {{"-j", "0", "spiel"}, std::nullopt},
      {{"--jobs=65", "spiel"}, std::nullopt},
      {{"--jobs=99999999999999999999", "spiel"}, std::nullopt},
      {{"-j", "vier", "spiel"}, std::nullopt},
      {{"--jobs=", "spiel"}, std::nullopt},
      {{"-j"}, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(shown(k.args));
    Options o;
    const bool ok = parse_options(k.args, o);
    EXPECT_EQ(ok, k.jobs.has_value());
    if (ok) {
      EXPECT_EQ(o.jobs, *k.jobs);
    }
  }
}

}  // namespace
}  // namespace quv

// Warnings: what each report point says, where, and in which order; the
// hints; the summary line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "warnings/render.h"
#include "warnings/warnings.h"

namespace quv {
namespace {

// The warning lines of a source translated in memory, without the summary.
std::string findings(std::string_view source) {
  // The fourth argument turns the reporting on; the name "spiel" comes back as "spiel.adv" in
  // front of each expected finding. No render options are passed, so the result is the plain form:
  // one line per finding, without excerpts.
  std::string all = translate_in_memory(source, "spiel", false, true).warnings;
  // Searched from the end, because the line that says the list was cut also begins with "quv: "
  // and stands just before the summary. A search from the front would stop at that line.
  const std::size_t summary = all.rfind("quv: ");
  // A text without a summary comes back whole, so a comparison shows everything that was written
  // instead of failing inside substr.
  return summary == std::string::npos ? all : all.substr(0, summary);
}

TEST(Warnings, EachReportPointLocatesWhatItLost) {
  struct Case {
    std::string_view what, source, expected;
  } cases[] = {
      {"a top-level word that is no keyword, with a hint", "integer a\n\n   rum flur\nintegr zaehler 3\n",
       "spiel.adv:3:4: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
       "spiel.adv:4:1: Warnung: Zeile übergangen: »integr« ist kein Schlüsselwort (integer?) [zeile-uebergangen]\n"},
      {"a line that starts with no word, and a word near no keyword", "( x )\nhallo\n",
       "spiel.adv:1:1: Warnung: Zeile übergangen: »(« ist kein Schlüsselwort [zeile-uebergangen]\n"
       "spiel.adv:2:1: Warnung: Zeile übergangen: »hallo« ist kein Schlüsselwort [zeile-uebergangen]\n"},
      {"the parts of a line after a semicolon keep their columns", "flagge a ; rum b\n",
       "spiel.adv:1:12: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"},
      {"a statement written as a comment line, and the ende it leaves without block",
       "aktion a\nausf\nwen ( x ) dann\ntext 'a'\nende\nendeausf\n",
       "spiel.adv:3:1: Warnung: Anweisung »wen« unbekannt, als //-Zeile geschrieben (wenn?) [anweisung-als-kommentar]\n"
       "spiel.adv:5:1: Warnung: »ende« ohne offenen Block [block-nicht-offen]\n"},
      {"blocks that are open are closed without a word", 
       "aktion a\nausf\nwenn ( x ) dann\nsolange ( y )\nwiederhole\nbis ( z )\nende\nsonst\nende\n"
       "jenach x\n( 1 ) text 'a'\nende\nschleife o\nende\nendeausf\n",
       ""},
      {"sonst and bis with no open block", "aktion a\nausf\n  sonst\nbis ( x )\nendeausf\n",
       "spiel.adv:3:3: Warnung: »sonst« ohne offenen Block [block-nicht-offen]\n"
       "spiel.adv:4:1: Warnung: »bis« ohne offenen Block [block-nicht-offen]\n"},
      {"action code never ended: located at the line that opened it", "raum x\nobj a\nvorausf\ntext 'x'\n",
       "spiel.adv:3:1: Warnung: Aktionscode ohne »endeausf« bis zum Ende der Quelle [aktionscode-offen]\n"},
      {"a routine whose code never begins", "flagge x\naktion a\n\n",
       "spiel.adv:2:1: Warnung: Aktionscode ohne »endeausf« bis zum Ende der Quelle [aktionscode-offen]\n"},
      {"an answer without its text", "antwort ja\nbesch 'Ja.'\nantwort nein\n\nantwort vielleicht\n",
       "spiel.adv:3:9: Warnung: Antwort »nein« ohne »besch«-Zeile wird übergangen [antwort-uebergangen]\n"
       "spiel.adv:5:9: Warnung: Antwort »vielleicht« ohne »besch«-Zeile wird übergangen [antwort-uebergangen]\n"},
      {"a guard whose message line would be the end of the source", "aktion a\nausf\nbed ( x )\n",
       "spiel.adv:2:1: Warnung: Aktionscode ohne »endeausf« bis zum Ende der Quelle [aktionscode-offen]\n"},
      {"names without counterpart",
       "aktion a\nausf\nsei x pktbasis\ntext 3 invgew\nendeausf\n",
       "spiel.adv:3:7: Warnung: »pktbasis« hat keine Entsprechung, geschrieben als nicht_unterstützt_pktbasis [nicht-unterstuetzt]\n"
       "spiel.adv:4:8: Warnung: »invgew« hat keine Entsprechung, geschrieben als nicht_unterstützt_invgew [nicht-unterstuetzt]\n"},
      {"an insertion without its bracket; a doubled bracket is none",
       "aktion a\nausf\ntext 'ein [[ und [der tisch'\ntext 'x [der[ y'\nendeausf\n",
       "spiel.adv:3:6: Warnung: Einfügung »[der tisch« ohne »]« [einfuegung-offen]\n"
       "spiel.adv:4:6: Warnung: Einfügung »[der[« ohne »]« [einfuegung-offen]\n"
       "spiel.adv:4:6: Warnung: nicht erlaubtes Zeichen 0x5B »[« übergangen [zeichen-uebergangen]\n"
       "spiel.adv:3:6: Hinweis: »tisch« wird nirgends deklariert (in einer Einfügung) [nicht-deklariert]\n"},
      {"two class names that agree in their first 36 characters",
       "raumklasse abcdefghij_abcdefghij_abcdefghij_abcdef_eins\n"
       "raumklasse abcdefghij_abcdefghij_abcdefghij_abcdef_eins\n"
       "raumklasse abcdefghij_abcdefghij_abcdefghij_abcdef_zwei\n",
       "spiel.adv:3:12: Warnung: »abcdefghij_abcdefghij_abcdefghij_abcdef_zwei« und "
       "»abcdefghij_abcdefghij_abcdefghij_abcdef_eins« stimmen in den ersten 36 Zeichen überein und werden "
       "ein Name [namen-vereint]\n"},
      {"names used but never declared: one note each, at the first use, after the warnings",
       "aktion a\nausf\ngehezu flur\nausf hilfe\nobjnach ball in kiste\ngehezu flur\nrum x\n"
       "gehezu nirgendwo\nobjnach ich in raum . mutterobj\nlokal raumvar r\ngehezu r\nendeausf\nobj kiste ( ding )\nobj ding ( deko )\n",
       "spiel.adv:7:1: Warnung: »rum« beginnt eine Deklaration, aber der Aktionscode aus Zeile 2 ist noch offen; "
       "als //-Zeile geschrieben (raum?) [aktionscode-noch-offen]\n"
       "spiel.adv:3:8: Hinweis: »flur« wird nirgends deklariert (Ziel von »gehezu«) [nicht-deklariert]\n"
       "spiel.adv:4:6: Hinweis: »hilfe« wird nirgends deklariert (mit »ausf« aufgerufene Routine) [nicht-deklariert]\n"
       "spiel.adv:5:9: Hinweis: »ball« wird nirgends deklariert (in »objnach«) [nicht-deklariert]\n"},
      {"characters that fit no rule, with what their bytes suggest, once",
       "raum a ? b\nraum h\xc3\xb6hle \x81\nobj t\x81r\n#dos\nobj t\x81r\n",
       "spiel.adv:1:8: Warnung: nicht erlaubtes Zeichen 0x3F »?« übergangen [zeichen-uebergangen]\n"
       "spiel.adv:2:7: Warnung: nicht erlaubtes Zeichen 0xC3 übergangen; die Quelle sieht nach UTF-8 aus [zeichen-uebergangen]\n"
       "spiel.adv:2:8: Warnung: nicht erlaubtes Zeichen 0xB6 übergangen [zeichen-uebergangen]\n"
       "spiel.adv:2:13: Warnung: nicht erlaubtes Zeichen 0x81 übergangen [zeichen-uebergangen]\n"
       "spiel.adv:3:6: Warnung: nicht erlaubtes Zeichen 0x81 übergangen [zeichen-uebergangen]\n"},
      {"code page 850 umlauts without #dos", "obj t\x81r\n",
       "spiel.adv:1:6: Warnung: nicht erlaubtes Zeichen 0x81 übergangen; die Quelle sieht nach Codepage 850 aus, "
       "ohne »#dos« [zeichen-uebergangen]\n"},
      {"a comment open at the end", "raum a\n  /* offen\n\n",
       "spiel.adv:2:3: Warnung: Kommentar »/*« am Ende der Quelle noch offen [kommentar-offen]\n"},
      {"a text open at the end: reported after the overflow", "raum a\nname 'Halle'\n besch 'offen\n\n",
       "spiel.adv:3:8: Warnung: Text, der hier beginnt, ist am Ende der Quelle noch offen [text-offen]\n"},
      {"tokens beyond the slots of a line: the first one dropped",
       "raum a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z "
       "a b c d e f g h i j k\n",
       "spiel.adv:1:130: Warnung: zu viele Wörter in der Zeile, ab hier übergangen [woerter-abgeschnitten]\n"},
      {"a line that is no property ends a room: the property or the keyword it resembles",
       "raum halle\nbeschr 'x'\nname 'y'\nraum flur\n  rum keller\nraum dach\n'text'\nraum a\nobj b\n",
       "spiel.adv:2:1: Warnung: »beschr« ist keine Eigenschaft; hier endet raum »halle«, die Zeile wird übergangen "
       "(besch?); mit ihr geht die Zeile 3 verloren [deklaration-beendet]\n"
       "spiel.adv:5:3: Warnung: »rum« ist keine Eigenschaft; hier endet raum »flur«, die Zeile wird übergangen (raum?) [deklaration-beendet]\n"
       "spiel.adv:7:1: Warnung: »'...'« ist keine Eigenschaft; hier endet raum »dach«, die Zeile wird übergangen [deklaration-beendet]\n"},
      {"room lines in declared directions beyond the eleventh",
       "richtung d\nraum a\nd x\nd x\nd x\nd x\nd x\nd x\nd x\nd x\nd x\nd x\nd x\n d x\nd x\nraum x\n",
       "spiel.adv:14:2: Warnung: mehr als elf Zeilen mit eigenen Richtungen, »d« wird übergangen [richtung-uebergangen]\n"
       "spiel.adv:15:1: Warnung: mehr als elf Zeilen mit eigenen Richtungen, »d« wird übergangen [richtung-uebergangen]\n"},
      {"exits to rooms that are never declared, standard and declared directions",
       "richtung d\nraum a\nn flur\nstd flur\nd  keller\nw b\ns nirgendwo\nraum b\n",
       "spiel.adv:3:3: Hinweis: »flur« wird nirgends deklariert (Ziel eines Ausgangs) [nicht-deklariert]\n"
       "spiel.adv:5:4: Hinweis: »keller« wird nirgends deklariert (Ziel eines Ausgangs) [nicht-deklariert]\n"},
      {"objects and commands end at a line that is none of their properties",
       "obj ball\nnmae 'Ball'\nbef werfen\nsyntx dasobj\n",
       "spiel.adv:2:1: Warnung: »nmae« ist keine Eigenschaft; hier endet obj »ball«, die Zeile wird übergangen (name?) [deklaration-beendet]\n"
       "spiel.adv:4:1: Warnung: »syntx« ist keine Eigenschaft; hier endet bef »werfen«, die Zeile wird übergangen (syntax?) [deklaration-beendet]\n"},
      {"a ninth var line", "obj a\nvar v1\nvar v2\nvar v3\nvar v4\nvar v5\nvar v6\nvar v7\nvar v8\n  var v9\nvar v10\n",
       "spiel.adv:10:3: Warnung: mehr als acht »var«-Zeilen, diese wird übergangen [var-uebergangen]\n"
       "spiel.adv:11:1: Warnung: mehr als acht »var«-Zeilen, diese wird übergangen [var-uebergangen]\n"},
      {"syntax elements beyond the eighth: objects and prepositions",
       "bef b\nsyntax dasobj 'mit' demobj 'an' dasobj 'auf' demobj 'in' dasobj 'unter'\n",
       "spiel.adv:2:58: Warnung: mehr als acht Syntaxelemente, »dasobj« wird übergangen [syntax-abgeschnitten]\n"
       "spiel.adv:2:65: Warnung: mehr als acht Syntaxelemente, »unter« wird übergangen [syntax-abgeschnitten]\n"},
      {"locations of objects in every form of ort; beimir and angezogen name no place",
       "obj a\nort keller\nobj b\nort in kiste\nobj c\nort / dach\nobj d\nort flur1 flur2\n"
       "obj e\nort beimir\nobj f\nort angezogen\nobj g\nort a\nobj h\nort nirgendwo\n",
       "spiel.adv:2:5: Hinweis: »keller« wird nirgends deklariert (Ort eines Objekts) [nicht-deklariert]\n"
       "spiel.adv:4:8: Hinweis: »kiste« wird nirgends deklariert (Ort eines Objekts) [nicht-deklariert]\n"
       "spiel.adv:6:7: Hinweis: »dach« wird nirgends deklariert (Ort eines Objekts) [nicht-deklariert]\n"
       "spiel.adv:8:5: Hinweis: »flur1« wird nirgends deklariert (Ort eines Objekts) [nicht-deklariert]\n"
       "spiel.adv:8:11: Hinweis: »flur2« wird nirgends deklariert (Ort eines Objekts) [nicht-deklariert]\n"},
      {"a block still open where the source ends: both the code and the block",
       "aktion a\nausf\nschleife o ( o hier )\n  wiederhole\nbis ( x )\n",
       "spiel.adv:2:1: Warnung: Aktionscode ohne »endeausf« bis zum Ende der Quelle [aktionscode-offen]\n"
       "spiel.adv:3:1: Warnung: Block »schleife«, der hier beginnt, ist am Ende der Quelle noch offen (»ende« fehlt) [block-offen]\n"},
      {"a label line's statement opens a block; a condition without bracket in a loop",
       "aktion a\nausf\njenach x\n( 1 ) wenn ( y ) dann\nende\nsolange ( x < 3\nende\nendeausf\n",
       "spiel.adv:3:1: Warnung: Block »jenach«, der hier beginnt, ist am Ende des Aktionscodes in Zeile 8 noch offen "
       "(»ende« fehlt) [block-offen]\n"
       "spiel.adv:6:9: Warnung: Bedingung ohne »)«, sie nimmt den Rest der Zeile auf: »x < 3« [bedingung-offen]\n"},
      {"property lines after a dropped line are lost with it, until a declaration begins",
       "rum flur\nname 'Flur'\n\nbesch 'Lang.'\nn halle\nraum halle\nname 'Halle'\nbeshc 'x'\nn flur\n#dos\nname 'y'\n",
       "spiel.adv:1:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?); mit ihr gehen die Zeilen 2-5 "
       "verloren [zeile-uebergangen]\n"
       "spiel.adv:8:1: Warnung: »beshc« ist keine Eigenschaft; hier endet raum »halle«, die Zeile wird übergangen "
       "(besch?); mit ihr geht die Zeile 9 verloren [deklaration-beendet]\n"
       "spiel.adv:11:1: Warnung: Zeile übergangen: »name« ist eine Eigenschaft, aber keine Deklaration ist offen [eigenschaft-ausserhalb]\n"},
      {"a text over two lines is no fault; one that runs into a property line is",
       "raum a\nbesch 'Ein langer\n   Text, der\nbis hier\nRaum und Zeit\nn mal\nText gibt.'\nraum b\nbesch 'Kein Ende\nname 'B'\nn a\n",
       "spiel.adv:9:7: Warnung: dieser Text endet erst in Zeile 10; fehlt hier ein »'«? [text-laeuft-weiter]\n"
       "spiel.adv:10:8: Warnung: Text, der hier beginnt, ist am Ende der Quelle noch offen; die Anführungszeichen "
       "gehen zuerst in Zeile 9 fehl, wo ein Text über das Zeilenende in eine Eigenschaft läuft [text-offen]\n"},
      {"lines of code and declaration heads are lines of the game too, not of a text; a line whose texts "
       "end on it again lets the next fault be reported",
       "aktion a\nausf\ntext 'eins\nwenn ( x ) dann\ntext 'zwei\ntext 'gut'\nende\nendeausf\n"
       "raum b\nname 'B\nraum c\nname 'C\nbesch 'gut'\nobj d\nname 'D\nvorausf\ntext 'y\nendeausf\n",
       "spiel.adv:3:6: Warnung: dieser Text läuft über Zeile 4 hinweg und endet erst in Zeile 5; fehlt hier ein »'«? [text-laeuft-weiter]\n"
       "spiel.adv:7:1: Warnung: »ende« ohne offenen Block [block-nicht-offen]\n"
       "spiel.adv:10:6: Warnung: dieser Text läuft über Zeile 11 hinweg und endet erst in Zeile 12; fehlt hier ein "
       "»'«? [text-laeuft-weiter]\n"
       "spiel.adv:15:6: Warnung: dieser Text läuft über Zeile 16 hinweg und endet erst in Zeile 17; die Texte danach "
       "sind verschoben, daraus folgt 1 Meldung in Zeile 18; fehlt hier ein »'«? [text-laeuft-weiter]\n"},
      {"names not declared: the nearest declared name of a fitting kind, if one is nearest",
       "raum kueche\nn kuechee\ns kuech\nw flurr\nraum flur1\nraum flur2\nobj kuechen\nraum gang\no gnag\n",
       "spiel.adv:2:3: Hinweis: »kuechee« wird nirgends deklariert (Ziel eines Ausgangs); gemeint ist wohl »kueche« "
       "(Zeile 1) [nicht-deklariert]\n"
       "spiel.adv:3:3: Hinweis: »kuech« wird nirgends deklariert (Ziel eines Ausgangs); gemeint ist wohl »kueche« "
       "(Zeile 1) [nicht-deklariert]\n"
       "spiel.adv:4:3: Hinweis: »flurr« wird nirgends deklariert (Ziel eines Ausgangs) [nicht-deklariert]\n"
       "spiel.adv:9:3: Hinweis: »gnag« wird nirgends deklariert (Ziel eines Ausgangs); gemeint ist wohl »gang« "
       "(Zeile 8) [nicht-deklariert]\n"},
      {"a class that is neither declared nor predefined", "obj kiste ( truhe )\nraum x ( raum )\n",
       "spiel.adv:1:13: Hinweis: »truhe« wird nirgends deklariert (Klasse) [nicht-deklariert]\n"},
  };
  // Suggestions depend on the kind of name and on ties. "kuechee" is one edit away from the room
  // "kueche" and from the object "kuechen", but an exit leads to a room, so "kueche" is named.
  // "flurr" is equally near to "flur1" and "flur2", and then no name is suggested.
  for (const Case& k : cases) {
    // The label of the case is printed with a failure; without it the message would show two long
    // texts but not the row they belong to.
    SCOPED_TRACE(k.what);
    EXPECT_EQ(findings(k.source), k.expected);
  }
}

// The summary counts every line lost, also those listed in the finding of
// the line they were lost with.
TEST(Warnings, TheSummaryCountsTheLinesLostWithAnother) {
  const MemoryResult r = translate_in_memory("rum flur\nname 'Flur'\nbesch 'Lang.'\nn halle\nraum halle\n", "spiel",
                                             false, true);
  // One finding is listed, but four lines are lost: 1 for "rum" and 3 for the properties after it.
  EXPECT_EQ(r.warning_count, 4u);
  // The three lines keep their own kind in the brackets although no finding of that kind is
  // listed. The leading line break in the pattern makes sure that the summary starts a line of its
  // own.
  EXPECT_NE(r.warnings.find("\nquv: 4 Warnungen (zeile-uebergangen 1, eigenschaft-ausserhalb 3)\n"), std::string::npos);
  // Findings gathered into another one are not findings cut off by the limit of the list, so the
  // line about the limit must not appear.
  EXPECT_EQ(r.warnings.find("nur die ersten"), std::string::npos);
}

// The combined words of an object stop at 1,000; the first one left out is
// reported at the object's name.
TEST(Warnings, CombinedWordsCutAtTheObject) {
  // Both sides of the limit: two prefixes with 500 nouns give exactly 1,000 combined words and no
  // finding, while 501 nouns give 1,002.
  for (int nouns : {500, 501}) {
    std::string source = "obj  kiste\nvor 'a' 'b'\nsubst";
    // A new "subst" line starts after every 30 nouns, which keeps the lines below the number of
    // words one line can hold: "subst" and 30 pairs of noun and "m" are 61 words, and the table
    // above loses the 64th. Longer lines would add findings of another kind. The first line has
    // its "subst" already, hence the test for i > 0.
    for (int i = 0; i < nouns; ++i) source += (i > 0 && i % 30 == 0 ? "\nsubst" : "") + std::string(" 'w") + std::to_string(i) + "' m";
    // The words are built prefix by prefix. "a" with w0 to w500 gives 501 of them, which leaves
    // room for 499 with "b", w0 to w498, so "bw499" is the first left out. Column 6 is the name
    // "kiste" after the two blanks, not the "subst" line where the limit is passed.
    EXPECT_EQ(findings(source + "\n"),
              nouns == 500 ? "" : "spiel.adv:1:6: Warnung: mehr als 1000 Wörter aus Vorsilbe und Substantiv, ab »bw499« übergangen [subst-gekuerzt]\n");
  }
}

// Warnings and notes are counted apart, each with its own singular and plural, and notes are left
// out when there are none. The word "keine Warnungen" stays even when there are only notes.
TEST(Warnings, SummaryCountsEachKind) {
  struct Case {
    std::string_view source, summary;
  } cases[] = {
      {"raum a\n", "quv: keine Warnungen\n"},
      {"rum a\n", "quv: 1 Warnung (zeile-uebergangen 1)\n"},
      {"aktion a\nausf\ngehezu flur\nendeausf\n", "quv: keine Warnungen, 1 Hinweis (nicht-deklariert 1)\n"},
      {"rum a\nrum b\naktion a\nausf\nsei x pktbasis\nausf y\nausf z\nendeausf\n",
       "quv: 3 Warnungen, 2 Hinweise (zeile-uebergangen 2, nicht-unterstuetzt 1, nicht-deklariert 2)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.source);
    const std::string all = translate_in_memory(k.source, "spiel", false, true).warnings;
    // Taken from the last "quv: " to the end of the text, so anything written after the summary
    // would fail the comparison. If there were no summary at all, substr would throw and the test
    // would fail as well.
    EXPECT_EQ(all.substr(all.rfind("quv: ")), k.summary);
  }
}

// Only the first findings are listed, so that a source of nothing but bad
// bytes does not keep one for each; the summary still counts them all,
// the notes found at the end included, and so does --strict.
TEST(Warnings, ListStopsAtItsLimitAndTheSummaryCountsOn) {
  // With the single note at the end of the source, the first value fills the list exactly (9,999
  // warnings and 1 note), and the second passes the limit by six.
  for (std::size_t bad : {FINDINGS_LISTED - 1, FINDINGS_LISTED + 5}) {
    SCOPED_TRACE(bad);
    // Each "?" is a finding of its own. The line holds nothing else, so no word is left that could
    // add a dropped line to the count. The routine after it is complete and adds just the note for
    // the undeclared "flur".
    const std::string source = std::string(bad, '?') + "\naktion a\nausf\ngehezu flur\nendeausf\n";
    const MemoryResult r = translate_in_memory(source, "spiel", false, true);
    // The note takes a place in the list like a warning does, hence bad + 1.
    const std::size_t listed = std::min(bad + 1, FINDINGS_LISTED);
    std::size_t lines = 0;
    for (char ch : r.warnings) lines += ch == '\n';
    // True for the second value only. The note is found at the end, when the warnings have taken
    // all the places, so in a cut list it is the note that is missing while the summary still
    // counts it.
    const bool cut = bad + 1 > FINDINGS_LISTED;
    // One line for each finding listed, one for the summary, and one more if the list was cut, cut
    // counting as 0 or 1: 10,001 lines for the first value and 10,002 for the second.
    EXPECT_EQ(lines, listed + 1 + cut);
    // This is the count of warnings alone: the note is not in it, and the limit of the list does
    // not lower it.
    EXPECT_EQ(r.warning_count, bad);
    std::string tail = "quv: " + std::to_string(bad) + " Warnungen, 1 Hinweis (zeichen-uebergangen " +
                       std::to_string(bad) + ", nicht-deklariert 1)\n";
    // The number is written out here and in the test of the decoding notes below, so a change of
    // FINDINGS_LISTED needs a change in both texts.
    if (cut) tail = "quv: nur die ersten 10000 Meldungen sind einzeln aufgeführt\n" + tail;
    // An assertion that ends the test, because the next line subtracts the sizes: with a shorter
    // text the unsigned difference would wrap to a huge position and substr would throw.
    ASSERT_GE(r.warnings.size(), tail.size());
    EXPECT_EQ(r.warnings.substr(r.warnings.size() - tail.size()), tail);
    // The note is listed while there is room for it.
    EXPECT_EQ(r.warnings.find("Hinweis: ") != std::string::npos, !cut);
  }
}

// The same for what decoding a UTF-8 line meets: noted up to the limit of
// the list, counted beyond it, within one line and across lines.
TEST(Warnings, DecodingNotesStopAtTheLimitAndAreCounted) {
  std::string check;  // U+2713, which Latin-1 lacks and which has no plain form
  // Three characters more than the list can hold, so the limit is already passed within the first
  // line.
  for (std::size_t i = 0; i < FINDINGS_LISTED + 3; ++i) check += "\xE2\x9C\x93";
  const std::string source = "flagge a \xFF " + check + "\nflagge b \xFF\xFE\n";
  // The encoding is given, not detected: under AUTO a single byte that is no UTF-8 makes its whole
  // line Latin-1, and then no character would be decoded or replaced.
  const MemoryResult r = translate_in_memory(source, "spiel", false, true, SourceEncoding::UTF8);
  const std::string n = std::to_string(FINDINGS_LISTED + 3);
  // The sum in the next check is 10,003 "?" written for the characters and 3 for the bad bytes,
  // which gives FINDINGS_LISTED + 6.
  EXPECT_NE(r.warnings.find("quv: nur die ersten 10000 Meldungen sind einzeln aufgeführt\n"), std::string::npos);
  // Each "?" written for a character is a bad character too, and so is
  // each byte that is no UTF-8; those bytes are one finding for the file.
  EXPECT_NE(r.warnings.find("(zeichen-uebergangen " + std::to_string(FINDINGS_LISTED + 6) + ", zeichen-ersetzt " + n +
                            ", falsche-kodierung 1)\n"),
            std::string::npos);
  // The translation must not depend on the notes: past the limit, and with the reporting off, the
  // same "?" have to be written.
  EXPECT_EQ(r.main, translate_in_memory(source, "spiel", false, false, SourceEncoding::UTF8).main);
}

// Reporting changes nothing of the translation.
TEST(Warnings, TheTranslationStaysTheSame) {
  // The source sets off several report points at once: a dropped line, a property that ends its
  // room, an unknown statement, an "ende" without block, a name without counterpart and code that
  // is never ended.
  const std::string_view source =
      "rum flur\nraum halle\nn flur\nbeschr 'x'\naktion a\nausf\nwen ( x ) dann\nende\nsei x pktbasis\n";
  // The first call leaves all options at their defaults, the second differs from it by the
  // reporting alone.
  MemoryResult plain = translate_in_memory(source), reported = translate_in_memory(source, "spiel", false, true);
  EXPECT_EQ(plain.main, reported.main);
  EXPECT_EQ(plain.proto, reported.proto);
  EXPECT_EQ(plain.console, reported.console);
  EXPECT_EQ(plain.exit_code, reported.exit_code);
  // Without reporting there is not even a summary; with it, a source without findings still gives
  // "keine Warnungen".
  EXPECT_TRUE(plain.warnings.empty());
}

// After one missing quote every later text is shifted: the lines its words
// become are dropped, its brackets rejected. Those findings go into the one
// at the quote, while the texts stay shifted; the summary counts each. Once
// a line's texts end on it again (here a second quote is missing), a fault
// is listed on its own.
TEST(Warnings, FindingsOfShiftedTextsGoIntoTheOneAtTheMissingQuote) {
  const MemoryResult r = translate_in_memory(
      "raum halle\nname 'Halle'\nbesch 'Eine Halle.\nn flur\nraum flur\nname 'Flur'\n"
      "besch 'Ein Flur [x].\nrum keller\nname 'Keller'\nrum dach\n",
      "spiel", false, true);
  EXPECT_EQ(r.warnings,
            "spiel.adv:3:7: Warnung: dieser Text läuft über Zeile 5 hinweg und endet erst in Zeile 6; die Texte "
            "danach sind verschoben, daraus folgen 3 Meldungen in den Zeilen 7-8; fehlt hier ein »'«? "
            "[text-laeuft-weiter]\n"
            "spiel.adv:9:1: Warnung: Zeile übergangen: »name« ist eine Eigenschaft, aber keine Deklaration ist offen "
            "[eigenschaft-ausserhalb]\n"
            "spiel.adv:10:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
            "quv: 6 Warnungen (zeile-uebergangen 1, deklaration-beendet 1, eigenschaft-ausserhalb 1, "
            "zeichen-uebergangen 2, text-laeuft-weiter 1)\n");
  // Three findings are listed and three are contained in the first of them; the count takes all
  // six.
  EXPECT_EQ(r.warning_count, 6u);
  // A line whose texts end on it is read as it stands: its findings are
  // listed, those before its text as well as those after it.
  EXPECT_EQ(findings("raum a\nname 'A\nbesch 'B\n[x] 'c' [y]\n"),
            "spiel.adv:2:6: Warnung: dieser Text endet erst in Zeile 3; fehlt hier ein »'«? [text-laeuft-weiter]\n"
            "spiel.adv:4:1: Warnung: nicht erlaubtes Zeichen 0x5B »[« übergangen [zeichen-uebergangen]\n"
            "spiel.adv:4:2: Warnung: »x« ist keine Eigenschaft; hier endet raum »a«, die Zeile wird übergangen "
            "[deklaration-beendet]\n"
            "spiel.adv:4:3: Warnung: nicht erlaubtes Zeichen 0x5D »]« übergangen [zeichen-uebergangen]\n"
            "spiel.adv:4:9: Warnung: nicht erlaubtes Zeichen 0x5B »[« übergangen [zeichen-uebergangen]\n"
            "spiel.adv:4:11: Warnung: nicht erlaubtes Zeichen 0x5D »]« übergangen [zeichen-uebergangen]\n");
}

// An escape code or insertion that writes nothing is marked where it
// stands, whatever came before it in its text: lines joined to the text
// (their blanks in front dropped), doubled quotes, UTF-8 characters (a
// column each, three for a "…"), a ";" inside the text or before it. The
// hint then stands under it as its replacement.
TEST(Warnings, CodesThatWriteNothingAreMarkedWhereTheyStand) {
  // Passing options at all changes the output: the format is left at its default, the text form,
  // so the findings come with excerpts and markers, which the plain form has not.
  RenderOptions o;
  o.file_name = "spiel.adv";
  struct Case {
    std::string_view what, source, expected;
  } cases[] = {
      {"on the second line of a text", "raum a\nname 'Ein Flur\n   mit /X Ende'\n",
       "spiel.adv:3:8: Warnung: »/X« schreibt nichts (/x?) [schreibt-nichts]\n"
       "    3 |    mit /X Ende'\n"
       "      |        ^~\n"
       "      |        /x\n"},
      {"after doubled quotes and UTF-8 characters", "raum a\nbesch 'It''s Grü…/t'\n",
       "spiel.adv:2:20: Warnung: »/t« schreibt nichts ([t]?) [schreibt-nichts]\n"
       "    2 | besch 'It''s Grü…/t'\n"
       "      |                  ^~\n"
       "      |                  [t]\n"},
      {"an insertion after a semicolon, inside the text and before it", "raum a ; name 'A;B [(]'\n",
       "spiel.adv:1:20: Warnung: »[(]« schreibt nichts (/(?) [schreibt-nichts]\n"
       "    1 | raum a ; name 'A;B [(]'\n"
       "      |                    ^~~\n"
       "      |                    /(\n"},
      {"a final slash that takes the line end joining the text: the slash alone",
       "raum a\nname 'a /\n\nb /q'\n",
       "spiel.adv:2:9: Warnung: »/« schreibt nichts [schreibt-nichts]\n"
       "    2 | name 'a /\n"
       "      |         ^\n"
       "spiel.adv:4:3: Warnung: »/q« schreibt nichts [schreibt-nichts]\n"
       "    4 | b /q'\n"
       "      |   ^~\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Done here and not through findings(), which takes no render options and would return the
    // lines without their excerpts.
    const std::string all =
        translate_in_memory(k.source, "spiel", false, true, SourceEncoding::AUTO, 1, 128 << 10, &o).warnings;
    EXPECT_EQ(all.substr(0, all.rfind("quv: ")), k.expected);
  }
}

TEST(Warnings, HintsAreKeywordsOneOrTwoEditsAway) {
  // The words to choose from are an argument, so the expected hints rest on these seven alone and
  // not on the keywords of the translator.
  constexpr std::string_view TEST_WORDS[] = {"raum", "raumklasse", "integer", "wenn", "endeausf", "besch", "#end"};
  // Two neighbouring letters that changed places count as one edit, as in "ruam" and "bsech". The
  // first letter has to agree: "ende" is two edits from "#end" but gets no hint from it, and
  // "endeausf", which begins alike, is four away.
  struct Case {
    std::string_view word, hint;
  } cases[] = {
      {"rum", "raum"},        {"raumm", "raum"},   {"ruam", "raum"},     {"integr", "integer"},
      {"wen", "wenn"},        {"endausf", "endeausf"}, {"beschr", "besch"}, {"bsech", "besch"},
      {"raumklase", "raumklasse"},
      {"raum", ""},           // a keyword itself gets no hint
      {"ende", ""},           // only words with the same first letter
      {"rxyz", ""},           // three edits
      {"we", ""},             // short words: one edit only ("wenn" is two away)
      {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    // The last argument tells how to get the word out of an entry of the list; here the entries
    // are the words themselves, so it returns them unchanged.
    EXPECT_EQ(closest_word(k.word, TEST_WORDS, [](std::string_view w) { return w; }), k.hint);
  }
  // The three edits are k to s, e to i and the added g. The limit of 5 is not reached, so the
  // exact distance comes back; once the limit is passed, the result says no more than that the
  // words are farther apart than that.
  EXPECT_EQ(edit_distance("kitten", "sitting", 5), 3);
  EXPECT_EQ(edit_distance("kitten", "sitting", 2), 3);  // capped at limit + 1
  // The swap of two neighbours again: as two separate replacements it would be 2.
  EXPECT_EQ(edit_distance("ab", "ba", 2), 1);
}

}  // namespace
}  // namespace quv

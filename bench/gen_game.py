#!/usr/bin/env python3
"""Writes a large synthetic K.O.B. game for timing quv.

Usage:  gen_game.py SIZE_MB OUT.adv [--shape SHAPE] [--names N] [--seed S]

The game has the shape of a real one: global variables, states, attributes
and directions first, then region after region of rooms with exits (standard
directions, "std" and declared directions), objects with word lists and
attributes, commands with verb forms (separable verbs too) and syntax lines,
routines with nested action code, answers, text blocks and footnotes. Texts
carry markup: escape codes, digraph insertions, article and verb insertions.
Umlauts are Latin-1 bytes, lines end in CR LF, and nearly every line is
shorter than 255 bytes. The output is the same for the same arguments.

SIZE_MB counts 1,000,000 bytes; the game ends at the first declaration
boundary past that size. --names N declares N more distinct names up front
(object classes, states and directions in equal parts) and uses them all
through the game, so that the name table holds N entries beyond the
predefined vocabulary.

--shape chooses what the game stresses besides that common ground:
  spiel       the mix above (the default)
  texte       many and long texts: paragraphs over several lines with empty
              lines between them, escape codes and insertions in most sentences
  code        deep action code: blocks nested up to eight levels, long
              conditions of many parts joined by "und" and "oder", often
              continued on the next line
  kommentare  comment lines, comments at line ends, block comments over
              several lines, lines continued with a backslash and several
              statements on one line joined by ";"
  dos         the game in "#dos" sections written in code page 850, with
              "#iso" sections between them
"""

import argparse
import random
import sys

MB = 1_000_000

# What each shape turns up; the common ground is the same for all.
SHAPES = {
    "spiel": {},
    "texte": {"sentence_markup": 0.95, "long_text": 0.8, "text_parts": (3, 7), "paragraphs": 0.5,
              "text_sentences": (2, 5), "block_entries": (6, 20), "extra_texts": 0.6},
    "code": {"max_depth": 8, "block_chance": 0.45, "cond_more": 0.75, "cond_parts": 9,
             "cond_split": 0.8, "code_len": (4, 10), "action_chance": 0.8},
    "kommentare": {"comments": True},
    "dos": {"dos": True},
}

# Nouns: (word as written in texts, genus).
NOUNS = [
    ("Tisch", "m"), ("Tür", "f"), ("Schlüssel", "m"), ("Lampe", "f"), ("Buch", "n"),
    ("Kiste", "f"), ("Fenster", "n"), ("Brücke", "f"), ("Höhle", "f"), ("Straße", "f"),
    ("Stuhl", "m"), ("Truhe", "f"), ("Messer", "n"), ("Seil", "n"), ("Kerze", "f"),
    ("Münze", "f"), ("Brief", "m"), ("Spiegel", "m"), ("Hebel", "m"), ("Kanne", "f"),
    ("Schrank", "m"), ("Teppich", "m"), ("Flöte", "f"), ("Käfig", "m"), ("Röhre", "f"),
    ("Glocke", "f"), ("Säge", "f"), ("Schwert", "n"), ("Krug", "m"), ("Mäuse", "p"),
]
ADJECTIVES = ["rot", "groß", "alt", "schwer", "grün", "müde", "hölzern", "rostig",
              "klein", "golden", "staubig", "zerbrochen", "schwarz", "weiß", "nass"]
PREFIXES = ["holz", "eisen", "silber", "glas", "messing", "stein"]
PLACES = ["halle", "küche", "keller", "höhle", "turm", "garten", "gang", "saal",
          "kammer", "brücke", "straße", "hütte", "kapelle", "gruft", "dachboden"]
PLACE_TITLES = ["Die große Halle", "Eine dunkle Küche", "Im feuchten Keller",
                "Die Tropfsteinhöhle", "Oben im Turm", "Ein verwilderter Garten",
                "Ein schmaler Gang", "Der Rittersaal", "Die Schatzkammer",
                "Auf der Brücke", "Die Hauptstraße", "Eine schiefe Hütte",
                "Die alte Kapelle", "In der Gruft", "Auf dem Dachboden"]
WORDS = ["der", "die", "das", "und", "ein", "eine", "alte", "kleine", "große", "Raum",
         "Wand", "Boden", "Decke", "Licht", "Schatten", "riecht", "nach", "Staub",
         "hier", "dort", "liegt", "steht", "hängt", "führt", "Norden", "Süden",
         "schön", "dunkel", "hell", "müde", "Tür", "Weg", "Treppe", "über", "unter",
         "hinter", "neben", "viel", "wenig", "immer", "niemals", "Spinnweben",
         "Fackel", "flackert", "Wind", "heult", "draußen", "leise", "laut", "grün",
         "Moos", "wächst", "Ecken", "zwischen", "Steinen", "Zeit", "vergeht", "langsam"]
STATE_WORDS = ["offen", "geschlossen", "abgeschlossen", "ein", "aus"]
STD_DIRS = ["n", "no", "o", "so", "s", "sw", "w", "nw", "h", "r", "rein", "raus"]
OPPOSITE = {"n": "s", "s": "n", "o": "w", "w": "o", "no": "sw", "sw": "no",
            "so": "nw", "nw": "so", "h": "r", "r": "h", "rein": "raus", "raus": "rein"}
ATTRS = ["licht", "immobil", "fest", "verschliessbar", "dunkel"]
FLAG_ATTRS = ["sitz", "liege", "standflaeche", "schluessel", "immer"]
# Commands: (infinitive, verb forms; a blank separates a particle).
VERBS = [
    ("nehmen", ["nimm", "nehme"]), ("aufheben", ["hebe auf", "heb auf"]),
    ("ablegen", ["lege ab", "leg ab"]), ("öffnen", ["öffne", "oeffne"]),
    ("untersuchen", ["untersuche", "betrachte", "x"]), ("drücken", ["drücke", "drück"]),
    ("anschalten", ["schalte an", "mach an"]), ("ausschalten", ["schalte aus"]),
    ("zerstören", ["zerstöre", "zerschlage"]), ("schieben", ["schiebe", "schieb"]),
    ("aufschließen", ["schließe auf", "schliess auf"]), ("werfen", ["wirf", "werfe"]),
]
PREPOSITIONS = ["mit", "auf", "in", "über", "an", "unter", "hinter"]
RESTRICTIONS = ["insicht", "beimir", "hier", "allg", "nichtbeimir"]


class Game:
    def __init__(self, rng, names, shape="spiel"):
        self.r = rng
        self.opt = dict(SHAPES[shape])
        self.in_dos = False
        self.out = []
        self.size = 0
        self.serial = 0
        self.rooms = ["halle_0"]
        self.objects = ["tisch_0"]
        self.routines = ["routine_0"]
        self.blocks = [1]
        self.vars = ["zahl", "zaehler", "punkte", "runde", "erg"]
        self.flags = ["hell", "gesehen", "fertig", "offen_flag"]
        self.classes = ["behaelter", "werkzeug"]
        self.states = ["zerbrochen", "leer", "voll"]
        self.directions = ["quer", "seitwaerts"]
        self.names = names
        self.sentences = [self.make_sentence() for _ in range(4000)]

    # Output -----------------------------------------------------------------
    def emit(self, lines):
        if self.opt.get("comments"):
            lines = self.commented(lines)
        data = ("\r\n".join(lines) + "\r\n").encode("cp850" if self.in_dos else "latin-1")
        self.out.append(data)
        self.size += len(data)

    def commented(self, lines):
        """The same lines with comments, continuations and joined statements.

        Lines inside a text that goes on over several lines stay as they
        are; every other line may get a comment at its end, be split at a
        blank outside its texts with a backslash, or be preceded by comment
        lines. Statements of action code may be joined by ";"."""
        r = self.r
        out = []
        in_text = False
        for line in lines:
            quotes = line.count("'")
            starts_in_text = in_text
            in_text = in_text != (quotes % 2 == 1)
            if starts_in_text or in_text:
                out.append(line)
                continue
            k = r.random()
            if k < 0.08:
                out.append(r.choice(["! ", "| "]) + self.make_sentence())
            elif k < 0.12:
                out += ["/* " + self.make_sentence(), "   " + self.make_sentence(), "*/"]
            k = r.random()
            if k < 0.2 and line:
                line += " ! " + self.make_sentence()
            elif k < 0.3 and line:
                line += " /* %s */" % r.choice(WORDS)
            elif k < 0.45 and " " in line.strip():
                # A blank outside texts where the line is split.
                blanks = [i for i, ch in enumerate(line) if ch == " " and line[:i].count("'") % 2 == 0
                          and i > 0 and line[i - 1] != " "]
                if blanks:
                    i = r.choice(blanks)
                    out.append(line[:i] + " \\")
                    line = "      " + line[i + 1:]
            elif k < 0.52 and out and out[-1].startswith(("sei ", "inkr ", "dekr ", "setze ", "loesche ")) \
                    and line.startswith(("sei ", "inkr ", "dekr ", "setze ", "loesche ")):
                out[-1] += " ; " + line
                continue
            out.append(line)
        return out

    def next_id(self):
        self.serial += 1
        return self.serial

    # Texts -------------------------------------------------------------------
    def make_sentence(self):
        r = self.r
        words = [r.choice(WORDS) for _ in range(r.randint(4, 14))]
        words[0] = words[0].capitalize()
        s = " ".join(words)
        k = r.random()
        if "sentence_markup" in self.opt:
            # Nearly every sentence carries markup: k falls below 0.66.
            k = r.random() * 0.66 / self.opt["sentence_markup"]
        obj = "tisch_%d" % r.randint(0, 999)
        if self.opt.get("sentence_markup") and r.random() < 0.5:
            s = s.replace(" u", " [u\"]", 1).replace(" o", " /fo/n", 1)
        if k < 0.15:
            s = "[Der %s] %s" % (obj, s[0].lower() + s[1:])
        elif k < 0.25:
            s += " [ist/hat %s] hier." % obj
        elif k < 0.35:
            s = s.replace(" a", " [a\"]", 1)
        elif k < 0.42:
            s += ", /fsehr/n seltsam"
        elif k < 0.48:
            s += ". [Den %s] siehst du nicht" % obj
        elif k < 0.52:
            s += " (Du hast [liste])"
        elif k < 0.56:
            s += "/#Es ist %s%% spät" % r.randint(1, 99)
        elif k < 0.60:
            s += ", sagt der Wirt: ''Nein''"
        elif k < 0.63:
            s += "[absatz]Weiter [o\"]stlich [ss]"
        elif k < 0.66:
            s += "/xNeue Zeile"
        return s + r.choice([".", "!", "?", "..."])

    def text(self, n_min=1, n_max=2):
        r = self.r
        if "text_sentences" in self.opt:
            n_min, n_max = n_min + self.opt["text_sentences"][0] - 1, n_max + self.opt["text_sentences"][1] - 2
        return " ".join(r.choice(self.sentences) for _ in range(r.randint(n_min, n_max)))

    def quoted(self, s):
        return "'" + s.replace("'", "''") + "'"

    def text_lines(self, keyword):
        """A property line with a text; a long text continues on the next lines."""
        r = self.r
        if r.random() < self.opt.get("long_text", 0.25):
            parts = [self.text(1, 1) for _ in range(r.randint(*self.opt.get("text_parts", (2, 4))))]
            lines = [keyword + " '" + parts[0]]
            for p in parts[1:-1]:
                if self.opt.get("paragraphs") and r.random() < self.opt["paragraphs"]:
                    lines.append("")  # an empty line in a text: a new paragraph
                lines.append("    " + p)
            lines.append("    " + parts[-1] + "'")
            return lines
        return [keyword + " " + self.quoted(self.text())]

    # Names -------------------------------------------------------------------
    def some(self, pool, declared=None):
        r = self.r
        if declared and r.random() < 0.5:
            return r.choice(declared)
        return r.choice(pool)

    def obj(self):
        return self.r.choice(self.objects[-60:])

    def room(self):
        return self.r.choice(self.rooms[-40:])

    def cls(self):
        return self.some(self.classes, self.names.get("classes"))

    def state(self):
        return self.some(self.states, self.names.get("states"))

    def direction(self):
        return self.some(self.directions, self.names.get("directions"))

    # Code --------------------------------------------------------------------
    def cond_part(self):
        r = self.r
        k = r.randint(0, 10)
        neg = "/ " if r.random() < 0.15 else ""
        if k == 0:
            p = "( %s hier )" % self.obj()
        elif k == 1:
            p = "( %s beimir )" % self.obj()
        elif k == 2:
            p = "( %s %s )" % (self.obj(), r.choice(STATE_WORDS))
        elif k == 3:
            p = "( %s = %d )" % (r.choice(self.vars), r.randint(0, 9))
        elif k == 4:
            p = "( %s > %s )" % (r.choice(self.vars), r.choice(self.vars))
        elif k == 5:
            p = "( %s in %s )" % (self.obj(), self.room())
        elif k == 6:
            p = "( proz %d )" % r.randint(5, 95)
        elif k == 7:
            p = "( %s %s )" % (self.obj(), r.choice(ATTRS))
        elif k == 8:
            p = "( %s %s )" % (self.obj(), self.cls())
        elif k == 9:
            p = "( %s %s )" % (self.obj(), self.state())
        else:
            p = "( %s )" % r.choice(self.flags)
        return neg + p

    def condition(self):
        """A condition, possibly continued on the next line after "und"/"oder"."""
        r = self.r
        parts = [self.cond_part()]
        while r.random() < self.opt.get("cond_more", 0.3) and len(parts) < self.opt.get("cond_parts", 4):
            parts.append(r.choice(["und", "oder"]))
            parts.append(self.cond_part())
        return " ".join(parts)

    def simple(self):
        r = self.r
        k = r.randint(0, 22)
        if k <= 5:
            return "text " + self.quoted(self.text(1, 1))
        if k == 6:
            return "text %d %s" % (r.choice(self.blocks), r.choice(self.vars))
        if k == 7:
            return "sei %s %d" % (r.choice(self.vars), r.randint(0, 100))
        if k == 8:
            return r.choice(["inkr ", "dekr "]) + r.choice(self.vars) + r.choice(["", " 2"])
        if k == 9:
            return r.choice(["setze ", "loesche "]) + r.choice(self.flags)
        if k == 10:
            return "objnach %s in %s" % (self.obj(), self.room())
        if k == 11:
            return "gehezu " + self.room()
        if k == 12:
            return "%s %s %s" % (r.choice(["attrhin", "attrweg"]), self.obj(), r.choice(ATTRS))
        if k == 13:
            rt = r.choice(self.routines)
            return "ausf " + rt if r.random() < 0.7 else "ausf %s %s aobj" % (rt, self.obj())
        if k == 14:
            return "objzust %s %s" % (self.obj(), r.choice(STATE_WORDS + [self.state()]))
        if k == 15:
            return "zufall %s %d" % (r.choice(self.vars), r.randint(2, 20))
        if k == 16:
            return "mutterobj ort %s" % self.obj()
        if k == 17:
            return "seibed erg " + self.cond_part()
        if k == 18:
            return "stop " + self.quoted(self.text(1, 1)) if r.random() < 0.5 else "stop"
        if k == 19:
            return "sei %s %s . gewicht" % (r.choice(self.vars), self.obj())
        if k == 20:
            return "zufallstext %d 1 4" % r.choice(self.blocks)
        if k == 21:
            return "absatz"
        return "seiraum ziel %s %s" % (self.room(), r.choice(STD_DIRS))

    def code(self, depth=0, n=None):
        r = self.r
        lines = []
        if n is None:
            n = r.randint(*self.opt.get("code_len", (2, 7)))
        for _ in range(n):
            k = r.random()
            if "block_chance" in self.opt and depth < self.opt["max_depth"]:
                # Blocks more often than simple statements, down to max_depth.
                k = 0.55 + r.random() * 0.45 if r.random() < self.opt["block_chance"] else 0.0
            if depth >= self.opt.get("max_depth", 3) or k < 0.55:
                lines.append(self.simple())
            elif k < 0.68:
                cond = self.condition()
                if " und " in cond and r.random() < self.opt.get("cond_split", 0.5):
                    # The condition goes on in the next line after its first
                    # "und", in the code shape after each.
                    pieces = cond.split(" und ", -1 if "cond_split" in self.opt else 1)
                    lines.append("wenn " + pieces[0] + " und")
                    lines += ["     " + p + " und" for p in pieces[1:-1]]
                    lines.append("     " + pieces[-1] + " dann")
                else:
                    lines.append("wenn " + cond + " dann")
                lines += self.code(depth + 1, r.randint(1, 3))
                if r.random() < 0.5:
                    lines.append("sonst")
                    lines += self.code(depth + 1, r.randint(1, 3))
                lines.append("ende")
            elif k < 0.74:
                lines.append("wenn %s %s" % (self.cond_part(), self.simple()))
            elif k < 0.78:
                lines.append("bed ( %s hier ) %s" % (self.obj(), self.quoted("Das siehst du hier nicht.")))
            elif k < 0.82:
                v = r.choice(self.vars)
                lines.append("solange ( %s < %d )" % (v, r.randint(2, 9)))
                lines += self.code(depth + 1, r.randint(1, 2))
                lines.append("inkr " + v)
                lines.append("ende")
            elif k < 0.85:
                v = r.choice(self.vars)
                lines.append("wiederhole")
                lines += self.code(depth + 1, r.randint(1, 2))
                lines.append("dekr " + v)
                lines.append("bis ( %s = 0 )" % v)
            elif k < 0.90:
                if r.random() < 0.5:
                    lines.append("schleife ding ( ding hier )")
                else:
                    lines.append("schleife %s 1 %d" % (r.choice(self.vars), r.randint(2, 10)))
                lines += self.code(depth + 1, r.randint(1, 2))
                lines.append("ende")
            else:
                lines.append("jenach " + r.choice(self.vars + ["nummer"]))
                for label in range(1, r.randint(2, 5)):
                    if r.random() < 0.5:
                        lines.append("( %d ) %s" % (label, self.simple()))
                    else:
                        lines.append("( %d %d )" % (label * 10, label * 10 + 1))
                        lines += self.code(depth + 1, r.randint(1, 2))
                lines.append("ende")
        return lines

    def action(self, head):
        return [head] + self.code() + ["endeausf"]

    # Declarations ------------------------------------------------------------
    def globals_(self):
        r = self.r
        lines = ["! Ein K.O.B.-Spiel, erzeugt für Zeitmessungen", "#iso", ""]
        for v in self.vars:
            lines.append("integer %s %d" % (v, r.randint(0, 9)))
        for f in self.flags:
            lines.append("flagge " + f)
        lines += ["konst max_runden 100", "objvar ding", "raumvar ort nirgendwo",
                  "ritgvar weg_ritg n", "zustvar zst kaputt", "feld tabelle x 10 y",
                  "string spielername 'Abenteurer'", "objattr glaenzend", "raumattr nass"]
        for s in self.states:
            lines.append("zustand %s 'ist %s'" % (s, s))
        for d in self.directions:
            lines.append("richtung %s 'Quergang' 'Quergange'" % d)
        for c in self.classes:
            lines += ["objklasse " + c, "name 'Behälter' m", "attr immobil"]
        lines += ["raumklasse hoehlenraum", "attr dunkel", "raumklasse aussenraum", "attr licht"]
        lines += ["fussnoten", "1 'Die erste Fußnote.'", "2 'Die zweite Fußnote.'", ""]
        self.emit(lines)

    def declare_names(self, n):
        """n extra names: object classes, states and directions in equal parts."""
        classes, states, directions = [], [], []
        third = n // 3
        for i in range(n):
            lines = []
            if i < third:
                name = "kl_%06d" % i
                lines = ["objklasse " + name, "name 'Klasse %d' m" % i]
                classes.append(name)
            elif i < 2 * third:
                name = "zst_%06d" % i
                lines = ["zustand " + name]
                states.append(name)
            else:
                name = "ritg_%06d" % i
                lines = ["richtung %s 'Gang%d' 'Gänge%d'" % (name, i, i)]
                directions.append(name)
            self.emit(lines)
        self.names.update(classes=classes, states=states, directions=directions)

    def room_decl(self, name):
        r = self.r
        lines = []
        if r.random() < 0.1:
            lines.append("raum %s ( %s )" % (name, r.choice(["hoehlenraum", "aussenraum"])))
        else:
            lines.append("raum " + name)
        lines.append("name " + self.quoted(r.choice(PLACE_TITLES)))
        lines += self.text_lines("besch")
        dirs = r.sample(STD_DIRS, r.randint(1, 4))
        for d in dirs:
            lines.append("%s %s" % (d, self.room()))
        if r.random() < 0.3:
            lines.append("std " + self.room())
        for _ in range(r.randint(0, 2)):
            lines.append("%s %s" % (self.direction(), self.room()))
        if r.random() < self.opt.get("action_chance", 0.4):
            lines += self.action("vorausf")
        if r.random() < self.opt.get("action_chance", 0.4) / 2:
            lines += self.action("nachausf")
        if r.random() < 0.3:
            lines.append("attr " + r.choice(["licht", "/ dunkel", "nass licht"]))
        lines.append("")
        return lines

    def object_decl(self, name, noun, genus, where):
        r = self.r
        head = "obj " + name
        k = r.random()
        if k < 0.15:
            head += " ( %s )" % self.cls()
        elif k < 0.25:
            head = "deko " + name
        lines = [head, "name %s %s%s" % (self.quoted(noun), genus,
                                         r.choice(["", "", "", " %eigenname", " 4"]))]
        if r.random() < 0.6:
            lines.append("adj " + " ".join(self.quoted(a) for a in r.sample(ADJECTIVES, r.randint(1, 3))))
        if r.random() < 0.2:
            lines.append("vor " + self.quoted(r.choice(PREFIXES)))
        subst = [self.quoted(noun.lower()) + " " + genus]
        if r.random() < 0.4:
            subst.append(self.quoted(noun.lower() + "chen") + " n")
        lines.append("subst " + " ".join(subst))
        k = r.random()
        if k < 0.6:
            lines.append("ort " + where)
        elif k < 0.7:
            lines.append("ort in " + self.obj())
        elif k < 0.75:
            lines.append("ort beimir")
        elif k < 0.8:
            lines.append("ort %s %s" % (where, self.room()))
        else:
            lines.append("ort / " + self.room())
        if r.random() < 0.5:
            lines.append("attr " + " ".join(r.sample(ATTRS + FLAG_ATTRS, r.randint(1, 3))))
        if r.random() < 0.3:
            lines.append("zust " + r.choice(STATE_WORDS + [self.state()]))
        if r.random() < 0.3:
            lines.append("gew %d" % r.randint(1, 50))
            lines.append("vol %d" % r.randint(1, 20))
        if r.random() < 0.85:
            lines += self.text_lines("besch")
        else:
            lines += self.action("besch ausf")
        extra = self.opt.get("extra_texts", 0.2)
        if r.random() < extra:
            lines += self.text_lines("text")
        if r.random() < extra:
            lines += self.text_lines("erst")
        if r.random() < extra / 2:
            lines += self.text_lines("darin")
        if r.random() < 0.25:
            lines += self.action(r.choice(["vorausf", "nachausf", "vorreakt", "befausf"]))
        if r.random() < 0.1:
            lines.append("var %s %d" % (r.choice(self.vars), r.randint(0, 9)))
        lines.append("")
        return lines

    def command_decl(self, name):
        r = self.r
        infinitive, forms = r.choice(VERBS)
        lines = ["bef " + name + (" meta" if r.random() < 0.03 else ""),
                 "name " + self.quoted(infinitive),
                 "verb " + " ".join(self.quoted(f) for f in forms)]
        k = r.random()
        if k < 0.4:
            lines.append("syntax dasobj")
        elif k < 0.7:
            lines.append("syntax dasobj ( %s ) %s demobj" % (r.choice(RESTRICTIONS),
                                                             self.quoted(r.choice(PREPOSITIONS))))
        elif k < 0.85:
            lines.append("syntax dasobj ( person ) %s demobj ( glaenzend )" % self.quoted("an"))
        if r.random() < 0.1:
            lines.append("ausf " + r.choice(self.routines))
        else:
            lines += self.action("ausf")
        if r.random() < 0.15:
            lines += self.action("nachausf")
        lines.append("")
        return lines

    def routine_decl(self, name):
        r = self.r
        k = r.random()
        if k < 0.1:
            head = ["aktion %s *" % name, "ausf"]
        elif k < 0.2:
            head = ["weg " + name, "ausf"]
        else:
            head = ["aktion " + name, "ausf"]
        lines = head + self.code(0, r.randint(3, 12)) + ["endeausf", ""]
        return lines

    def block_decl(self, number):
        lines = ["block %d" % number]
        for i in range(1, self.r.randint(*self.opt.get("block_entries", (3, 12)))):
            lines.append("%d %s" % (i, self.quoted(self.text(1, 2))))
        lines.append("")
        return lines

    def region(self):
        """One region: rooms, their objects, commands, routines, texts."""
        r = self.r
        out = []
        room_names = []
        for _ in range(r.randint(3, 8)):
            name = "%s_%d" % (r.choice(PLACES), self.next_id())
            room_names.append(name)
            self.rooms.append(name)
        for name in room_names:
            out += self.room_decl(name)
            for _ in range(r.randint(1, 4)):
                noun, genus = r.choice(NOUNS)
                oname = "%s_%d" % (noun.lower(), self.next_id())
                self.objects.append(oname)
                out += self.object_decl(oname, noun, genus, name)
        for _ in range(r.randint(1, 3)):
            out += self.command_decl("bef_%d" % self.next_id())
        for _ in range(r.randint(1, 3)):
            rname = "routine_%d" % self.next_id()
            out += self.routine_decl(rname)
            self.routines.append(rname)
        if r.random() < 0.5:
            number = len(self.blocks) + 1
            out += self.block_decl(number)
            self.blocks.append(number)
        if r.random() < 0.3:
            out += ["antwort antwort_%d" % self.next_id(), "besch " + self.quoted(self.text(1, 1)), ""]
        if r.random() < 0.2:
            out.append("integer zahl_%d %d" % (self.next_id(), r.randint(0, 99)))
        self.emit(out)
        # Keep the name pools bounded: references go to recent declarations.
        if len(self.rooms) > 400:
            del self.rooms[:200]
        if len(self.objects) > 600:
            del self.objects[:300]
        if len(self.routines) > 200:
            del self.routines[:100]
        if len(self.blocks) > 250:
            self.blocks = self.blocks[-100:]
        if self.opt.get("dos") and r.random() < 0.2:
            # The next regions in the other code page.
            self.in_dos = not self.in_dos
            self.emit(["#dos" if self.in_dos else "#iso", ""])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("size_mb", type=float, help="size of the game in MB (1,000,000 bytes)")
    ap.add_argument("out", help="output file, e.g. spiel.adv")
    ap.add_argument("--names", type=int, default=0, help="declare N more distinct names")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--shape", choices=sorted(SHAPES), default="spiel", help="what the game stresses")
    args = ap.parse_args()

    game = Game(random.Random(args.seed), {}, args.shape)
    target = int(args.size_mb * MB)
    with open(args.out, "wb") as f:
        game.globals_()
        if args.names:
            game.declare_names(args.names)
        while game.size < target:
            game.region()
            if len(game.out) > 256:
                f.write(b"".join(game.out))
                game.out.clear()
        f.write(b"".join(game.out))
    print("%s: %d bytes" % (args.out, game.size), file=sys.stderr)


if __name__ == "__main__":
    main()

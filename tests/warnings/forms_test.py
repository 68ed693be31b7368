#!/usr/bin/env python3
"""The forms of the findings read back as a tool reads them.

For every warnings fixture: the json form, read with a JSON parser, holds
every finding of the plain form (file, line, column, kind), in order; and
the patterns of the shipped problem matcher match every finding line of
the plain and text forms, with file, line, column, severity, message and
kind as the json form has them, and no other line (excerpts, second
places, the summary). The tasks.json example of the README, if given,
holds the shipped matchers as they are.

    forms_test.py FIXTURE_DIR PROBLEM_MATCHER_JSON [README]
"""
import json
import pathlib
import re
import sys

# A finding line of the plain form, read by its own rule rather than the
# matcher's: the file, the place, the severity, the message, the kind.
GNU_LINE = re.compile(r"^(?P<file>[^:]+\.adv):(?:(?P<line>\d+):)?(?:(?P<column>\d+):)? "
                      r"(?P<severity>Warnung|Hinweis): (?P<message>.*) \[(?P<kind>[a-z0-9-]+)\]$")
SEVERITY = {"Warnung": "warning", "Hinweis": "note"}
MATCHER_SEVERITY = {"warning": "warning", "info": "note"}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def finding_key(f):
    return (f["file"], f.get("line", 0), f.get("column", 0), f["kind"])


def main():
    fixtures = pathlib.Path(sys.argv[1])
    matchers = json.loads(pathlib.Path(sys.argv[2]).read_text(encoding="utf-8"))
    # The problem matcher's patterns are JavaScript regular expressions;
    # these use nothing that Python reads otherwise.
    compiled = [(re.compile(m["pattern"]["regexp"]), m) for m in matchers]
    checked = 0
    for adv in sorted(fixtures.glob("*.adv")):
        name = adv.stem
        plain = (fixtures / (name + ".warnings")).read_text(encoding="utf-8").splitlines()
        text = (fixtures / (name + ".text")).read_text(encoding="utf-8").splitlines()
        doc = json.loads((fixtures / (name + ".json")).read_text(encoding="utf-8"))
        findings = doc["findings"]

        # Every finding of the plain form is in the json form, in order.
        listed = []
        for line in plain:
            m = GNU_LINE.match(line)
            if m:
                listed.append((m["file"], int(m["line"] or 0), int(m["column"] or 0), m["kind"]))
            else:
                check(line.startswith("quv: "), f"{name}.warnings: a line that is neither finding nor summary: {line}")
        check(listed == [finding_key(f) for f in findings],
              f"{name}: the json findings differ from the plain ones:\n{listed}\n{[finding_key(f) for f in findings]}")
        check(doc["summary"]["listed"] == len(findings), f"{name}: summary.listed")

        # The problem matcher finds exactly the findings, in both forms.
        for form, lines in (("warnings", plain), ("text", text)):
            matched = []
            for line in lines:
                hits = [(mm, m) for r, m in compiled for mm in [r.match(line)] if mm]
                check(len(hits) <= 1, f"{name}.{form}: more than one pattern matches: {line}")
                if not hits:
                    continue
                mm, m = hits[0]
                p = m["pattern"]
                group = lambda k: mm.group(p[k]) if k in p else None
                matched.append({
                    "file": group("file"),
                    "line": int(group("line") or 0),
                    "column": int(group("column") or 0),
                    "severity": MATCHER_SEVERITY[m["severity"]],
                    "message": group("message"),
                    "kind": group("code"),
                })
            expected = [{"file": f["file"], "line": f.get("line", 0), "column": f.get("column", 0),
                         "severity": f["severity"], "message": f["message"], "kind": f["kind"]} for f in findings]
            check(matched == expected,
                  f"{name}.{form}: the problem matcher reads\n{matched}\ninstead of\n{expected}")
        checked += 1
    check(checked > 0, "no fixture found")
    if len(sys.argv) > 3:
        readme = pathlib.Path(sys.argv[3]).read_text(encoding="utf-8")
        example = re.search(r"```json\n(.*?)```", readme, re.S)
        check(example is not None and json.loads(example.group(1))["tasks"][0]["problemMatcher"] == matchers,
              "the README's tasks.json example differs from the shipped problem matcher")
    for f in failures:
        print("FAILED:", f)
    print(f"{0 if failures else checked} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

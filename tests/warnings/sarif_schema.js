#!/usr/bin/env node
// Validates SARIF logs against the SARIF 2.1.0 JSON schema, as the schema
// and its validator come in npm packages (@microsoft/jest-sarif ships the
// schema and depends on ajv). The logs are the sarif forms of the warnings
// fixtures and what the program itself writes for each fixture on disk
// (there the source is named by an absolute path, without a base).
//
//   sarif_schema.js NODE_MODULES FIXTURE_DIR QUV
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const [modules, fixtures, quv] = process.argv.slice(2);
const Ajv = require(path.join(modules, 'ajv'));
const schema = require(path.join(modules, '@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json'));
const ajv = new Ajv({ schemaId: 'auto', allErrors: true });
ajv.addMetaSchema(require(path.join(modules, 'ajv/lib/refs/json-schema-draft-04.json')));
const validate = ajv.compile(schema);

let passed = 0, failed = 0;
function check(name, text) {
  let log;
  try {
    log = JSON.parse(text);
  } catch (e) {
    console.log(`FAILED: ${name}: no JSON: ${e.message}`);
    ++failed;
    return;
  }
  if (validate(log) && log.version === '2.1.0' && log.runs[0].results.length > 0) {
    ++passed;
  } else {
    console.log(`FAILED: ${name}: ${JSON.stringify(validate.errors, null, 1)}`);
    ++failed;
  }
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quv-sarif-'));
for (const f of fs.readdirSync(fixtures).filter((f) => f.endsWith('.adv')).sort()) {
  const stem = f.slice(0, -4);
  check(`${stem}.sarif`, fs.readFileSync(path.join(fixtures, `${stem}.sarif`), 'utf8'));
  fs.copyFileSync(path.join(fixtures, f), path.join(scratch, f));
  const out = path.join(scratch, `${stem}.out.sarif`);
  try {
    execFileSync(quv, ['--check', '--warnings-format=sarif', `--warnings=${out}`, path.join(scratch, stem)],
                 { stdio: 'ignore' });
  } catch (e) {
    // Findings end with exit code 3; a text open at the end with 1.
    if (e.status !== 3 && e.status !== 1) throw e;
  }
  check(`quv --warnings-format=sarif ${stem}`, fs.readFileSync(out, 'utf8'));
}
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);

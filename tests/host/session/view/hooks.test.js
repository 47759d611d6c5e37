// The page's test hooks (window.vornakView) go only into builds that run the
// browser tests: the report page's files embedded as an install build embeds
// them (TEST_HOOKS OFF) carry none, still parse, and differ from a test
// build's by the marked sections alone.
//   node hooks.test.js CMAKE EMBED_CMAKE "symbol=path;..." SCRATCH
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');

const [cmake, embed, assets, scratch] = process.argv.slice(2);

// Each symbol's bytes, read back from the generated source.
function embedded(hooks, name) {
  fs.mkdirSync(scratch, { recursive: true });
  const out = path.join(scratch, name);
  execFileSync(cmake, [`-DOUTPUT=${out}`, `-DASSETS=${assets}`, `-DTEST_HOOKS=${hooks}`, '-P', embed]);
  const files = {};
  const array = /extern const unsigned char (\w+)\[\] = \{\n([^}]*)\};/g;
  for (const [, symbol, bytes] of fs.readFileSync(out, 'utf8').matchAll(array)) {
    const values = bytes.split(',').map((b) => Number(b.trim()));
    files[symbol] = Buffer.from(values.slice(0, -1)).toString('utf8'); // the final zero is no byte of the file
  }
  return files;
}

const sources = Object.fromEntries(assets.split(';').map((a) => a.split('=')));
const installed = embedded('OFF', 'install.cpp');
const tested = embedded('ON', 'test.cpp');

test('a test build embeds every file as it is', () => {
  assert.deepEqual(Object.keys(tested).sort(), Object.keys(sources).sort());
  for (const [symbol, file] of Object.entries(sources))
    assert.equal(tested[symbol], fs.readFileSync(file, 'utf8'), symbol);
  assert.match(tested.kReportJs, /window\.vornakView/);
  assert.match(tested.kReportServedJs, /window\.vornakView/);
});

test("an install build's page carries no test hooks", () => {
  for (const [symbol, text] of Object.entries(installed)) {
    assert.doesNotMatch(text, /vornakView|test-hooks/, symbol);
    // Still a whole script: the cut took whole sections.
    if (symbol.endsWith('Js')) new vm.Script(text, { filename: symbol });
  }
});

test('an install build leaves out the marked sections and nothing else', () => {
  const unmarked = (text) => text.replace(/^.*test-hooks:begin[\s\S]*?test-hooks:end.*\n/gm, '');
  for (const symbol of Object.keys(sources)) assert.equal(installed[symbol], unmarked(tested[symbol]), symbol);
  assert.ok(installed.kReportJs.length < tested.kReportJs.length);
});

test('an unclosed section is refused, not embedded in part', () => {
  const broken = path.join(scratch, 'broken.js');
  fs.writeFileSync(broken, 'var a = 1;\n// test-hooks:begin\nwindow.x = {};\n');
  assert.throws(() =>
    execFileSync(cmake, [`-DOUTPUT=${path.join(scratch, 'broken.cpp')}`, `-DASSETS=kBroken=${broken}`,
      '-DTEST_HOOKS=OFF', '-P', embed], { stdio: 'pipe' }));
});

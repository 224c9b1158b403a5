'use strict';
// The module's text as the page assembly embeds it, and its behaviour as a plain script.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { Core, corePath } = require('./core_util.js');

const text = fs.readFileSync(corePath, 'utf8');

test('the text can stand inside a script element of an assembled page', () => {
  assert.doesNotMatch(text, /__[A-Z]+__/, 'a placeholder form would be replaced by the page assembly');
  assert.doesNotMatch(text, /<\/script/i);
  assert.doesNotMatch(text, /<!--/);
  assert.equal(Buffer.from(text, 'utf8').toString('utf8'), text);
  assert.ok(!text.startsWith('\uFEFF'));
});

test('as a plain script it defines the global Core and touches no page element', () => {
  const touched = [];
  const trap = new Proxy({}, { get(_, name) { touched.push(String(name)); return undefined; } });
  const sandbox = { document: trap, window: trap };
  vm.createContext(sandbox);
  // Followed by more script, as in the main page where the window scripts come next.
  vm.runInContext(text + '\nvar after = typeof Core;', sandbox);
  assert.equal(sandbox.after, 'object');
  const C = sandbox.Core;
  assert.deepEqual(Object.keys(C).sort(), Object.keys(Core).sort());
  const d = C.sample();
  C.counts(d); C.ics(d); C.kitParts({ data: d }); C.heb(C.today()); C.isElul();
  assert.deepEqual(touched, []);
  assert.equal(sandbox.module, undefined);
});

test('the interface holds exactly the exported members', () => {
  assert.deepEqual(Object.keys(Core).sort(), [
    'esc', 'clean', 'num', 'uid', 'byId', 'today', 'parse', 'readDay', 'addDays', 'addMonths', 'dShow', 'heb', 'r2',
    'money', 'KINDS', 'RESULTS', 'PLACES', 'person', 'check', 'item', 'blank', 'normalize', 'months', 'last',
    'status', 'isPasul', 'list', 'counts', 'title', 'countOf', 'leftText', 'isElul', 'remindSummary', 'kitParts', 'unpack', 'CREDIT', 'ics',
    'sample'
  ].sort());
});

test('the module body runs in strict mode', () => {
  assert.match(text, /^var Core = \(function \(\) \{\n  'use strict';/m);
});

test('the credit line names the host of the site address the program is built with', () => {
  const cmake = fs.readFileSync(path.join(__dirname, '..', '..', 'CMakeLists.txt'), 'utf8');
  const m = cmake.match(/set\(TOLVIK_SITE_BASE "([^"]+)"/);
  assert.ok(m, 'site address setting');
  assert.ok(Core.CREDIT.endsWith(' · ' + new URL(m[1]).host));
});

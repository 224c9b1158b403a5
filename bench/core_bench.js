'use strict';
// Timings of the Core module on a register at the document limits:
// 2,000 people, 5,000 items with 60 checks each.  Run: node bench/core_bench.js [rounds]
const path = require('node:path');
const Core = require(path.join(__dirname, '..', 'web', 'core.js'));

const ROUNDS = Number(process.argv[2]) || 15;

function pad2(n) { return String(n).padStart(2, '0'); }

function makeDocument() {
  let seed = 12345;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const people = [];
  for (let k = 0; k < 2000; k++) {
    people.push({ id: 'p' + Core.uid() + k, name: 'משפחת ישראלי ' + k, phone: '050-' + String(1000000 + k), note: 'רחוב הרצל ' + k });
  }
  const items = [];
  const kinds = ['tefillin', 'mezuzah', 'other'];
  for (let k = 0; k < 5000; k++) {
    const checks = [];
    for (let c = 0; c < 60; c++) {
      const y = 1960 + c, m = 1 + Math.floor(rand() * 12), d = 1 + Math.floor(rand() * 28);
      checks.push({ date: `${y}-${pad2(m)}-${pad2(d)}`, by: 'הרב יוסף מזרחי', result: 'ok', note: 'נבדק, הכול כשר', cost: 30 + c });
    }
    items.push({
      id: 'i' + Core.uid() + k, kind: kinds[k % 3],
      owner: people[Math.floor(rand() * people.length)].id,
      label: Core.PLACES[k % 10] + ' ' + k, note: k % 4 ? '' : 'הערה קצרה', since: '1990-01-01',
      months: k % 5 ? null : 24, checks, off: k % 50 === 0
    });
  }
  return { people, items, settings: { name: 'בית הכנסת', tef: 42, mez: 42, other: 42, soon: 60, sofer: 'הרב כהן', soferPhone: '052-1234567' } };
}

// Times fn over ROUNDS runs; setup (untimed) makes each run's fresh input.
function time(label, budget, fn, setup = () => undefined) {
  fn(setup()); // warm-up
  const runs = [];
  for (let r = 0; r < ROUNDS; r++) {
    const input = setup();
    const t0 = process.hrtime.bigint();
    fn(input);
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  runs.sort((a, b) => a - b);
  const median = runs[Math.floor(runs.length / 2)];
  const best = runs[0];
  const worst = runs[runs.length - 1];
  console.log(`${label.padEnd(22)} median ${median.toFixed(1).padStart(6)} ms  best ${best.toFixed(1).padStart(6)} ms  ` +
    `worst ${worst.toFixed(1).padStart(6)} ms  budget ${budget} ms  ${median <= budget ? 'ok' : 'OVER'}`);
  return median <= budget;
}

// The stored form of the register, as the page receives it: each run reads it
// afresh from JSON text, as the window and the print page do.
const text = JSON.stringify(makeDocument());
const d = Core.normalize(JSON.parse(text));
const jobText = JSON.stringify({ data: d, ids: d.items.map((i) => i.id) });
let ok = true;
ok = time('normalize', 300, (raw) => Core.normalize(raw), () => JSON.parse(text)) && ok;
ok = time('list + counts', 60, () => { Core.list(d); Core.counts(d); }) && ok;
ok = time('ics', 150, () => Core.ics(d)) && ok;
ok = time('kitParts (all items)', 100, (job) => Core.kitParts(Core.unpack(job)), () => JSON.parse(jobText)) && ok;
console.log(`(${d.people.length} people, ${d.items.length} items, ${d.items.reduce((n, i) => n + i.checks.length, 0)} checks; ` +
  `${ROUNDS} rounds; node ${process.version}; TZ ${process.env.TZ || 'system'})`);
process.exitCode = ok ? 0 : 1;

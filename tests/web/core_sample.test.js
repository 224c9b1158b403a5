'use strict';
// The sample household shows every status on any day.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, eachZone, onDay, utcKey } = require('./core_util.js');

const NOW_ORDER = ['של ראש', 'של יד', 'מרפסת', 'דלת הכניסה', 'סלון', 'מטבח'];

test('on every day of two years: late 2, soon 3, ok 3, unknown 1, in the reminder order', () => {
  eachZone((zone) => {
    // Two years from a leap day onwards; month ends are where addMonths clamps.
    for (let t = Date.UTC(2023, 11, 1); t < Date.UTC(2025, 11, 1); t += 86400000) {
      const day = utcKey(t);
      onDay(day, () => {
        const d = Core.sample();
        assert.deepEqual(Core.counts(d), { late: 2, soon: 3, ok: 3, unknown: 1 }, `${zone} ${day}`);
        const now = Core.list(d).filter((e) => e.s.st !== 'ok');
        assert.deepEqual(now.map((e) => e.i.label), NOW_ORDER, `${zone} ${day}`);
        assert.deepEqual(now.map((e) => e.p.name.split(' ')[0]), ['אבא', 'אבא', 'הבית', 'הבית', 'הבית', 'הבית']);
      });
    }
  });
});

test('the sample is a normalised document with the stated records', () => {
  const day = '2025-03-31';
  const d = onDay(day, () => Core.sample());
  assert.deepEqual(Core.normalize(JSON.parse(JSON.stringify(d))), d);
  const s = d.settings;
  assert.match(s.name, /^משפחת [\u05D0-\u05EA]+$/);
  assert.match(s.sofer, /^הרב [\u05D0-\u05EA]+ [\u05D0-\u05EA]+$/);
  assert.match(s.soferPhone, /^05[0-9]-[0-9]{7}$/);
  assert.deepEqual([s.tef, s.mez, s.other, s.soon], [42, 42, 42, 60]);

  const [home, father, son] = d.people;
  assert.equal(d.people.length, 3);
  assert.deepEqual([home.name, home.phone], ['הבית', '']);
  assert.match(home.note, /^[\u05D0-\u05EA ]+ [0-9]+$/);
  assert.equal(father.name, 'אבא');
  assert.match(father.phone, /^05[0-9]-[0-9]{7}$/);
  assert.deepEqual([father.note, son.phone, son.note], ['', '', '']);
  assert.match(son.name, /^[\u05D0-\u05EA]+ \(בר מצווה\)$/);

  const row = (i) => [i.kind, Core.byId(d.people, i.owner).name, i.label, i.since, i.note,
    i.checks.map((c) => [c.date, c.result, c.note, c.cost, c.by === s.sofer].join('/')).join(',')];
  assert.deepEqual(d.items.map(row), [
    ['tefillin', 'אבא', 'של ראש', '', '', '2021-05-31/ok//0/true'],
    ['tefillin', 'אבא', 'של יד', '', '', '2021-05-31/fixed/תוקן הרצועה/0/true'],
    ['tefillin', son.name, 'של ראש ושל יד', '2024-01-31', 'נקנו לבר המצווה', ''],
    ['mezuzah', 'הבית', 'דלת הכניסה', '', '', '2021-10-31/ok//30/true'],
    ['mezuzah', 'הבית', 'סלון', '', '', '2021-10-31/replaced//30/true'],
    ['mezuzah', 'הבית', 'מטבח', '', '', '2021-10-31/ok//30/true'],
    ['mezuzah', 'הבית', 'חדר שינה', '', '', '2024-03-31/ok//30/true'],
    ['mezuzah', 'הבית', 'חדר ילדים', '', '', '2024-03-31/ok//30/true'],
    ['mezuzah', 'הבית', 'מרפסת', '', '', '']
  ]);
  assert.ok(d.items.every((i) => !i.off && i.months === null));
});

test('each sample gets new identifiers', () => {
  const a = Core.sample();
  const b = Core.sample();
  const ids = (d) => [...d.people, ...d.items].map((r) => r.id);
  const all = new Set([...ids(a), ...ids(b)]);
  assert.equal(all.size, 24);
});

'use strict';
// The calendar file, read back with a real iCalendar parser (ical.js) and checked raw.
const test = require('node:test');
const assert = require('node:assert/strict');
const ICAL = require('ical.js');
const { Core, onDay } = require('./core_util.js');

const TODAY = '2025-03-10';

function utf8Length(s) {
  return Buffer.byteLength(s, 'utf8');
}

// Raw-text rules: CRLF after every line, no bare CR or LF, at most 73 bytes a line,
// greedy folding (the next line's first character would not have fitted), and
// well-formed UTF-16 (so the UTF-8 file holds no broken character).
function checkRaw(text) {
  assert.ok(text.endsWith('\r\n'), 'ends with CRLF');
  assert.equal(text.replace(/\r\n/g, '').search(/[\r\n]/), -1, 'no bare CR or LF');
  assert.equal(Buffer.from(text, 'utf8').toString('utf8'), text, 'well-formed text');
  const lines = text.slice(0, -2).split('\r\n');
  for (let k = 0; k < lines.length; k++) {
    const line = lines[k];
    assert.ok(utf8Length(line) <= 73, `line ${k} has ${utf8Length(line)} bytes: ${line}`);
    const next = lines[k + 1];
    if (next !== undefined && next.startsWith(' ')) {
      const first = String.fromCodePoint(next.codePointAt(1));
      assert.ok(utf8Length(line) + utf8Length(first) > 73, `line ${k} was folded early: ${line}`);
    }
  }
  return lines;
}

function events(text) {
  const cal = new ICAL.Component(ICAL.parse(text));
  return { cal, list: cal.getAllSubcomponents('vevent') };
}

const doc = () => Core.normalize({
  people: [{ id: 'p1', name: 'אבא', phone: '050-1111111' }],
  settings: { sofer: 'הרב כהן', soferPhone: '052-2222222', mez: 12, tef: 12, other: 12, soon: 60 },
  items: [
    { id: 'late1', kind: 'tefillin', owner: 'p1', label: 'של ראש', checks: [{ date: '2023-01-05', by: 'x' }] },
    { id: 'unk1', label: 'מרפסת' },
    { id: 'ok1', label: 'סלון, מטבח; חדר\\שינה', since: '2024-08-31' },   // due 2025-08-31
    { id: 'soon1', kind: 'other', label: 'מגילה', since: '2024-04-20' },   // due 2025-04-20
    { id: 'off1', since: '2020-01-01', off: true }
  ]
});

test('every event, its dates, summary, description and alarm read back', () => {
  const d = doc();
  const text = onDay(TODAY, () => Core.ics(d));
  checkRaw(text);
  const { cal, list } = events(text);
  assert.equal(cal.getFirstPropertyValue('version'), '2.0');
  assert.equal(cal.getFirstPropertyValue('prodid'), '-//Vorlen//Tolvik//HE');
  assert.equal(cal.getFirstPropertyValue('calscale'), 'GREGORIAN');
  assert.equal(cal.getFirstPropertyValue('x-wr-calname'), 'בדיקת תפילין ומזוזות');

  const want = [
    // id, start, end, summary, description
    ['late1', '2025-03-17', '2025-03-18', 'לבדוק: תפילין · של ראש (אבא)',
      'תזכורת מהתוכנה Tolvik. נבדק לאחרונה ב-5.1.2023. הסופר: הרב כהן 052-2222222'],
    ['unk1', '2025-03-17', '2025-03-18', 'לבדוק: מזוזה · מרפסת',
      'תזכורת מהתוכנה Tolvik. לא ידוע מתי נבדק. הסופר: הרב כהן 052-2222222'],
    ['soon1', '2025-04-20', '2025-04-21', 'לבדוק: אחר · מגילה',
      'תזכורת מהתוכנה Tolvik. לא ידוע מתי נבדק. הסופר: הרב כהן 052-2222222'],
    ['ok1', '2025-08-31', '2025-09-01', 'לבדוק: מזוזה · סלון, מטבח; חדר\\שינה',
      'תזכורת מהתוכנה Tolvik. לא ידוע מתי נבדק. הסופר: הרב כהן 052-2222222']
  ];
  assert.equal(list.length, want.length);
  list.forEach((ev, k) => {
    const [id, start, end, summary, description] = want[k];
    assert.equal(ev.getFirstPropertyValue('uid'), `${id}-${start.replace(/-/g, '')}@vorlen`);
    const ds = ev.getFirstProperty('dtstart');
    assert.equal(ds.type, 'date');
    assert.equal(ds.getFirstValue().toString(), start);
    assert.equal(ev.getFirstPropertyValue('dtend').toString(), end);
    assert.equal(ev.getFirstPropertyValue('summary'), summary);
    assert.equal(ev.getFirstPropertyValue('description'), description);
    const stamp = ev.getFirstPropertyValue('dtstamp');
    assert.equal(stamp.toString(), onDay(TODAY, () => new Date()).toISOString().slice(0, 17) + '00Z');
    const alarms = ev.getAllSubcomponents('valarm');
    assert.equal(alarms.length, 1);
    assert.equal(alarms[0].getFirstPropertyValue('trigger').toString(), '-P7D');
    assert.equal(alarms[0].getFirstPropertyValue('action'), 'DISPLAY');
    assert.equal(alarms[0].getFirstPropertyValue('description'), 'בעוד שבוע: לבדוק ' + summary.slice(7).replace(/ \(אבא\)$/, ''));
  });
  // Commas, semicolons and backslashes go out escaped on the raw line.
  assert.ok(text.includes('סלון\\, מטבח\\; חדר\\\\שינה'));
  // Thirteen lines an event (before folding), five header lines and the end line.
  assert.equal(text.match(/^BEGIN:VEVENT\r$/gm).length, 4);
  assert.ok(text.startsWith('BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vorlen//Tolvik//HE\r\nCALSCALE:GREGORIAN\r\nX-WR-CALNAME:'));
  assert.ok(text.endsWith('END:VEVENT\r\nEND:VCALENDAR\r\n'));
});

test('a scribe without a phone leaves a trailing space; no scribe, no scribe text', () => {
  const d = Core.normalize({ settings: { sofer: 'הרב' }, items: [{ id: 'a' }] });
  let ev = events(onDay(TODAY, () => Core.ics(d))).list[0];
  assert.equal(ev.getFirstPropertyValue('description'), 'תזכורת מהתוכנה Tolvik. לא ידוע מתי נבדק. הסופר: הרב ');
  d.settings.sofer = '';
  ev = events(onDay(TODAY, () => Core.ics(d))).list[0];
  assert.equal(ev.getFirstPropertyValue('description'), 'תזכורת מהתוכנה Tolvik. לא ידוע מתי נבדק.');
});

test('a register of items all off gives an empty calendar', () => {
  const d = Core.normalize({ items: [{ off: true }, { off: true, since: '2024-01-01' }] });
  const text = Core.ics(d);
  assert.equal(text, 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vorlen//Tolvik//HE\r\nCALSCALE:GREGORIAN\r\n' +
    'X-WR-CALNAME:בדיקת תפילין ומזוזות\r\nEND:VCALENDAR\r\n');
  assert.equal(Core.ics(Core.blank()), text);
});

test('folding by bytes at 73, never inside a character', () => {
  // "SUMMARY:לבדוק: מזוזה · " is 34 bytes; each alef takes 2.
  const d = Core.normalize({ items: [{ id: 'f', label: 'א'.repeat(60), since: '2024-06-01' }] });
  const lines = checkRaw(onDay(TODAY, () => Core.ics(d)));
  const at = lines.findIndex((l) => l.startsWith('SUMMARY:'));
  assert.deepEqual(lines.slice(at, at + 3), [
    'SUMMARY:לבדוק: מזוזה · ' + 'א'.repeat(19),         // 72 bytes: a 20th alef would make 74
    ' ' + 'א'.repeat(36),                                // exactly 73
    ' ' + 'א'.repeat(5)
  ]);
  assert.equal(events(lines.join('\r\n') + '\r\n').list[0].getFirstPropertyValue('summary'), 'לבדוק: מזוזה · ' + 'א'.repeat(60));

  // Four-byte characters and a mix of widths stay whole across folds.
  const mixed = 'a😀בc€'.repeat(12);
  const d2 = Core.normalize({ items: [{ id: 'm', label: mixed, since: '2024-06-01' }] });
  const text2 = onDay(TODAY, () => Core.ics(d2));
  checkRaw(text2);
  assert.equal(events(text2).list[0].getFirstPropertyValue('summary'), 'לבדוק: מזוזה · ' + Core.clean(mixed, 60));
});

test('a lone surrogate left by a length cut still gives a valid file', () => {
  const label = 'x'.repeat(59) + '😀';                  // the cut at 60 halves the emoji
  const d = Core.normalize({ items: [{ id: 's', label, since: '2024-06-01' }] });
  assert.equal(d.items[0].label.length, 60);
  const text = onDay(TODAY, () => Core.ics(d));
  checkRaw(text);
  assert.equal(events(text).list[0].getFirstPropertyValue('summary'), 'לבדוק: מזוזה · ' + 'x'.repeat(59) + '\uFFFD');
});

test('an identifier holding line breaks cannot add lines to the file', () => {
  const d = Core.normalize({ items: [{ id: 'a\r\nEND:VEVENT\nX:1\r', since: '2024-06-01' }] });
  const text = onDay(TODAY, () => Core.ics(d));
  checkRaw(text);
  const { list } = events(text);
  assert.equal(list.length, 1);
  assert.equal(list[0].getFirstPropertyValue('uid'), 'a\nEND:VEVENT\nX:1\n-20271201@vorlen');
});

test('the event of a late or unknown item is a week away, so its alarm is today', () => {
  for (const day of ['2025-02-25', '2024-12-28', '2025-10-22']) {
    const d = Core.normalize({ items: [{ id: 'u' }, { id: 'l', since: '2000-01-01' }] });
    const { list } = events(onDay(day, () => Core.ics(d)));
    for (const ev of list) {
      const start = ev.getFirstPropertyValue('dtstart');
      const alarmDay = start.clone();
      alarmDay.addDuration(ICAL.Duration.fromString('-P7D'));
      assert.equal(alarmDay.toString(), day);
      assert.equal(start.toString(), Core.addDays(day, 7));
    }
  }
});

test('lone surrogates are replaced where the text type has no toWellFormed', () => {
  const saved = String.prototype.toWellFormed;
  delete String.prototype.toWellFormed;
  try {
    const d = Core.normalize({ items: [{ id: 's', label: 'a\uD83D' + '😀' + '\uDE00b', since: '2024-06-01' }] });
    const text = onDay(TODAY, () => Core.ics(d));
    checkRaw(text);
    assert.equal(events(text).list[0].getFirstPropertyValue('summary'), 'לבדוק: מזוזה · a\uFFFD😀\uFFFDb');
  } finally {
    if (saved) String.prototype.toWellFormed = saved;
  }
});

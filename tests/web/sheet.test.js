'use strict';
// The spreadsheet module: CSV out and in, column matching, the import plan, the Word model.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { Core, corePath, onDay } = require('./core_util.js');

const sheetPath = path.join(__dirname, '..', '..', 'web', 'sheet.js');
const Sheet = require(sheetPath);

const utf8 = (t) => new TextEncoder().encode(t);
// Windows-1255 bytes of a text of ASCII and Hebrew letters.
function cp1255(t) {
  return Uint8Array.from([...t].map((c) => {
    const u = c.codePointAt(0);
    if (u < 0x80) return u;
    if (u >= 0x5D0 && u <= 0x5EA) return u - 0x5D0 + 0xE0;
    throw new Error('not in the test encoder: ' + c);
  }));
}
const planOf = (text, d = Core.blank()) => Sheet.plan(d, typeof text === 'string' ? utf8(text) : text);
const DAY = '2026-03-10';

// What an item holds that the spreadsheet carries.
function carried(d) {
  return Sheet.order(d).map(({ i, p }) => {
    const l = Core.last(i);
    return [i.kind, p ? p.name : '', i.label, i.since, i.months, i.note,
      l ? [l.date, l.result, l.by] : null];
  });
}

test('the sample household goes out and comes back as the same items, owners matched by name', () => {
  onDay(DAY, () => {
    const d = Core.sample();
    d.items[1].note = '=HYPERLINK("x"), שלום; "ציטוט"';
    d.items[2].months = 24;
    d.items[4].off = true;
    const csv = Sheet.toCsv(d);
    const lines = csv.split('\r\n');
    assert.equal(lines.pop(), '', 'every line ends with CRLF');
    assert.equal(lines[0], Sheet.COLUMNS.join(','));
    assert.equal(lines.length, 1 + 8, 'the items in use only');

    const back = Core.blank();
    const p = planOf(csv, back);
    assert.deepEqual(p.problems, []);
    assert.equal(p.adds.length, 8);
    assert.equal(p.newPeople, 3);
    assert.deepEqual(Sheet.apply(back, p), { items: 8, people: 3 });
    assert.deepEqual(carried(back), carried(d));
    assert.equal(Sheet.toCsv(back), csv, 'exporting the imported register gives the same file');
    assert.equal(new Set(back.items.map((i) => i.id)).size, 8, 'every item its own id');
    assert.equal(new Set(back.people.map((x) => x.id)).size, 3, 'every person too');
    assert.deepEqual(Core.normalize(back), back, 'the records are whole');

    // once more into the same register: the owners are the people it has now
    const again = planOf(csv, back);
    assert.equal(again.newPeople, 0);
    Sheet.apply(back, again);
    assert.equal(back.people.length, 3);
    assert.equal(back.items.length, 16);
  });
});

test('the export: headers, the view order, dates as day keys, status and labels', () => {
  onDay(DAY, () => {
    const d = Core.blank();
    d.people.push(Core.person({ id: 'b', name: 'בית הכנסת' }), Core.person({ id: 'a', name: 'אהרן' }));
    d.items.push(
      Core.item({ id: '1', kind: 'mezuzah', owner: 'b', label: 'כניסה', checks: [{ date: '2020-01-05', result: 'bad', by: 'ר׳ לוי' }] }),
      Core.item({ id: '2', kind: 'tefillin', owner: 'a', since: '2025-12-01', months: 12 }),
      Core.item({ id: '3', kind: 'other', label: 'מגילה' }),
      Core.item({ id: '4', kind: 'mezuzah', owner: 'a', label: 'סלון' }));
    const rows = Sheet.toCsv(d).split('\r\n').slice(1, -1).map((l) => l.split(','));
    assert.deepEqual(rows, [
      ['מזוזה', 'אהרן', 'סלון', '', '', '', '', '', '', 'לא ידוע', ''],
      ['תפילין', 'אהרן', '', '2025-12-01', '12', '', '', '', '2026-12-01', 'בסדר', ''],
      ['מזוזה', 'בית הכנסת', 'כניסה', '', '', '2020-01-05', 'נמצא פסול', 'ר׳ לוי', '2023-07-05', 'הגיע הזמן', ''],
      // the Hebrew collation puts Latin letters (the kind key alone) after Hebrew names
      ['אחר', '', 'מגילה', '', '', '', '', '', '', 'לא ידוע', '']]);
  });
});

test('cells are quoted as RFC 4180 asks and read back whole', () => {
  const cases = [
    ['plain', 'plain'], ['', ''], ['a,b', '"a,b"'], ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'], ['cr\r\nlf', '"cr\r\nlf"'], ['a;b\tc', 'a;b\tc'], [42, '42'], [null, '']];
  for (const [value, written] of cases) assert.equal(Sheet.line([value, 'x']), written + ',x\r\n', String(value));
  const text = Sheet.line(cases.map((c) => c[0])) + Sheet.line(['end']);
  const r = Sheet.records(text);
  assert.deepEqual(r.rows[0].cells, cases.map((c) => (c[0] === null ? '' : String(c[0]))));
  assert.deepEqual(r.rows[1], { row: 2, cells: ['end'] }, 'a line break inside quotes stays in its row');
});

test('a cell that begins like a formula gets a leading apostrophe, and loses it on import', () => {
  for (const c of ['=', '+', '-', '@', '\t', '\r']) {
    const v = c + 'SUM(A1:A9)';
    assert.match(Sheet.line([v]), /^"?'/, JSON.stringify(c));
  }
  for (const v of ['a=1', ' =1', '1-2', 'x@y', '—', "'quoted"]) assert.equal(Sheet.line([v]), v + '\r\n');
  onDay(DAY, () => {
    const d = Core.blank();
    d.people.push(Core.person({ id: 'p', name: '@אבא' }));
    d.items.push(Core.item({ owner: 'p', label: '-1 קומה', note: '+972 ואז =cmd|calc' }));
    const csv = Sheet.toCsv(d);
    assert.match(csv, /\r\nמזוזה,'@אבא,'-1 קומה,.*,'\+972 ואז =cmd\|calc\r\n$/);
    const back = Core.blank();
    Sheet.apply(back, planOf(csv, back));
    assert.deepEqual(carried(back), carried(d));
    // an apostrophe of the user's own stays
    const own = planOf("סוג,הערה\r\nמזוזה,'שלי\r\n");
    assert.equal(own.adds[0].item.note, "'שלי");
  });
});

test('the text is UTF-8 with or without a byte-order mark, Windows-1255 otherwise, or UTF-16 by its mark', () => {
  const text = 'סוג;של מי;איפה / איזה\r\nתפילין;משה;של ראש\r\n';
  const forms = {
    'UTF-8': utf8(text),
    'UTF-8 with mark': Uint8Array.from([0xEF, 0xBB, 0xBF, ...utf8(text)]),
    'Windows-1255': cp1255(text),
    'UTF-16LE': Uint8Array.from([0xFF, 0xFE, ...Buffer.from(text, 'utf16le')]),
  };
  for (const [name, bytes] of Object.entries(forms)) {
    assert.deepEqual(Sheet.decode(bytes), { text }, name);
    const p = planOf(bytes);
    assert.equal(p.adds.length, 1, name);
    assert.deepEqual([p.adds[0].item.kind, p.adds[0].ownerName, p.adds[0].item.label], ['tefillin', 'משה', 'של ראש'], name);
  }
});

test('the separator is found from the header line', () => {
  const cases = {
    comma: 'סוג,איפה / איזה,הערה\r\nמזוזה,"סלון; צפון",א\tב\r\n',
    semicolon: 'סוג;איפה / איזה;הערה\r\nמזוזה;"סלון; צפון";א\tב\r\n',
    tab: 'סוג\tאיפה / איזה\tהערה\nמזוזה\t"סלון; צפון"\tא\tב\n',
    'a quoted header holding commas, then semicolons': '"סוג, כזה או אחר";איפה / איזה;הערה\r\nמזוזה;"סלון; צפון";א\tב\r\n',
    'Excel\'s sep= line': 'sep=;\r\nסוג;איפה / איזה;הערה\r\nמזוזה;"סלון; צפון";א\tב\r\n',
    'a title with a comma and a blank line above the header': 'רשימת מזוזות, בית הכנסת;;\r\n;;\r\nסוג;איפה / איזה;הערה\r\nמזוזה;"סלון; צפון";א\tב\r\n',
  };
  for (const [name, text] of Object.entries(cases)) {
    const p = planOf(text);
    assert.ok(!p.error, name + ': ' + p.error);
    assert.equal(p.adds.length, 1, name);
    assert.equal(p.adds[0].item.label, 'סלון; צפון', name);
    assert.equal(p.adds[0].item.note, name === 'tab' ? 'א' : 'א ב', name);
  }
  // a single column needs no separator at all
  assert.equal(planOf('איפה / איזה\nסלון\nמטבח\n').adds.length, 2);
  // rows keep the numbers the spreadsheet shows, titles above the header counted
  assert.deepEqual(planOf('רשימה\n\nסוג,איפה / איזה\nספר,ארון\n').problems, [{ row: 4, text: 'סוג לא מוכר: ״ספר״' }]);
  assert.equal(planOf('רשימה\nסוג,איפה / איזה\n').error, Sheet.MESSAGES.headersOnly);
});

test('columns are matched by Hebrew or English headers in any order; unknown ones are listed', () => {
  const text = 'Notes,Owner,Colour,Last checked,Result,Checked by,Where,Type,Interval (months),Since\n' +
    'new,Moshe,red,15/3/2024,Kosher,R. Levi,door,Tefillin,36,1.2.2010\n';
  const p = planOf(text);
  assert.deepEqual(p.unused, ['Colour']);
  assert.equal(p.columns.length, 9);
  const a = p.adds[0];
  assert.equal(a.ownerName, 'Moshe');
  assert.deepEqual([a.item.kind, a.item.label, a.item.note, a.item.months, a.item.since],
    ['tefillin', 'door', 'new', 36, '2010-02-01']);
  assert.deepEqual(a.item.checks.map((c) => [c.date, c.result, c.by]), [['2024-03-15', 'ok', 'R. Levi']]);
  // only one of kind and where/which is needed; a missing kind is a mezuzah
  const onlyLabel = planOf('מיקום\nמטבח\n');
  assert.equal(onlyLabel.adds[0].item.kind, 'mezuzah');
  assert.equal(planOf('Kind\nother\n').adds[0].item.kind, 'other');
  assert.equal(planOf('של מי,הערה\nמשה,x\n').error, Sheet.MESSAGES.noColumns);
});

test('dates: year-month-day, day.month.year, day/month/year, and nothing else', () => {
  const cases = [
    ['2024-03-05', '2024-03-05'], ['2024-3-5', '2024-03-05'], ['5.3.2024', '2024-03-05'], ['05/03/2024', '2024-03-05'],
    ['29.2.2024', '2024-02-29'], ['2024-03-05 00:00:00', '2024-03-05'], ['', ''],
    ['29.2.2023', null], ['32/1/2024', null], ['2024-13-01', null], ['5.3.24', null], ['5-3-2024', null],
    ['3/5/2024/', null], ['מרץ 2024', null], ['5.3/2024', null]];
  for (const [t, want] of cases) assert.equal(Sheet.dateOf(t), want, t);
});

test('rows that cannot be read are listed with their row and reason; the others are added', () => {
  const long = 'א'.repeat(300);
  const text = [
    'סוג,איפה / איזה,נבדק לאחרונה,תוצאה,מי בדק,כל כמה חודשים,נקנה או נכתב,הערה',
    'מזוזה,סלון,1.1.2024,תוקן,,,,',
    'ספר,ארון,,,,,,',
    ',,,,,,,',
    'Mezuza,"מטבח,',
    'ישן",31.4.2024,,,,,',
    'מזוזה,מרפסת,1.1.2024,נקרע,,,,',
    'תפילין,,,,,שנתיים,,',
    ',,1.1.2024,,,,,רק הערה',
    'מזוזה,,,כשר,,,,',
    'מזוזה,מחסן,,,,,1/1/20,',
    `אחר,${long},,,,,,${long}`,
  ].join('\r\n');
  const p = planOf(text);
  assert.deepEqual(p.problems, [
    { row: 3, text: 'סוג לא מוכר: ״ספר״' },
    { row: 5, text: 'תאריך לא תקין בעמודה ״נבדק לאחרונה״: ״31.4.2024״' },
    { row: 6, text: 'תוצאה לא מוכרת: ״נקרע״' },
    { row: 7, text: 'מספר חודשים לא תקין: ״שנתיים״' },
    { row: 8, text: 'אין בשורה סוג ואין איפה / איזה' },
    { row: 9, text: 'יש תוצאה או מי בדק, בלי תאריך בדיקה' },
    { row: 10, text: 'תאריך לא תקין בעמודה ״נקנה או נכתב״: ״1/1/20״' },
  ]);
  assert.deepEqual(p.adds.map((a) => a.item.label), ['סלון', 'א'.repeat(60)], 'too long a text is cut, not refused');
  assert.equal(p.adds[1].item.note.length, 200);
  assert.deepEqual(p.refused, []);
});

test('rows past the data model\'s limits are refused with one message each', () => {
  const d = Core.blank();
  for (let k = 0; k < 4998; k++) d.items.push(Core.item({ id: 'i' + k }));
  const rows = ['סוג,של מי,איפה / איזה'];
  for (let k = 0; k < 5; k++) rows.push(`מזוזה,,חדר ${k}`);
  const p = planOf(rows.join('\n'), d);
  assert.equal(p.adds.length, 2);
  assert.deepEqual(p.refused, ['3 שורות לא ייובאו: ברשימה יכולים להיות עד 5,000 פריטים.']);
  assert.equal(Sheet.apply(d, p).items, 2);
  assert.equal(d.items.length, 5000);

  const q = Core.blank();
  for (let k = 0; k < 1999; k++) q.people.push(Core.person({ id: 'p' + k, name: 'אדם ' + k }));
  const owners = ['סוג,של מי', 'מזוזה,אדם 5', 'מזוזה,חדש 1', 'מזוזה,חדש 2', 'מזוזה,חדש 1', 'מזוזה,חדש 3', 'מזוזה,'];
  const r = planOf(owners.join('\n'), q);
  assert.deepEqual(r.adds.map((a) => a.ownerName), ['אדם 5', 'חדש 1', 'חדש 1', '']);
  assert.equal(r.newPeople, 1);
  assert.deepEqual(r.refused, ['2 שורות לא ייובאו: ברשימה יכולים להיות עד 2,000 אנשים ומקומות.']);
  assert.deepEqual(Sheet.apply(q, r), { items: 4, people: 1 });
  assert.equal(q.people.length, 2000);
  assert.equal(q.items[0].owner, 'p5');
});

test('files that cannot be used get their own message and no plan', () => {
  const big = new Uint8Array(Sheet.MAX_BYTES + 1).fill(0x41);
  const noisy = Uint8Array.from({ length: 4000 }, (_, k) => (k * 7919) % 251 + 1);
  const cases = [
    ['no bytes', new Uint8Array(0), Sheet.MESSAGES.empty],
    ['a byte-order mark and blank lines', Uint8Array.from([0xEF, 0xBB, 0xBF, 13, 10, 32, 13, 10]), Sheet.MESSAGES.empty],
    ['separators only', utf8(',,,\r\n,,\r\n'), Sheet.MESSAGES.empty],
    ['headers only', utf8('סוג,של מי,איפה / איזה\r\n,,\r\n'), Sheet.MESSAGES.headersOnly],
    ['a zero byte', utf8('סוג\n\u0000\u0001מזוזה\n'), Sheet.MESSAGES.binary],
    ['binary noise', noisy, Sheet.MESSAGES.binary],
    ['an Excel workbook', Uint8Array.from([0x50, 0x4B, 0x03, 0x04, 0x14, 0, 0, 0]), Sheet.MESSAGES.excel],
    ['an old Excel workbook', Uint8Array.from([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]), Sheet.MESSAGES.excel],
    ['over 10 MB', big, Sheet.MESSAGES.tooBig],
    ['no known header', utf8('a,b\n1,2\n'), Sheet.MESSAGES.noColumns],
    ['a quote left open', utf8('סוג,הערה\nמזוזה,ok\nמזוזה,"open\nמזוזה,x\n'), 'בשורה 3 נפתחו מרכאות שלא נסגרו עד סוף הקובץ.'],
  ];
  for (const [name, bytes, message] of cases) {
    const d = Core.sample();
    const before = JSON.stringify(d);
    assert.deepEqual(Sheet.plan(d, bytes), { error: message }, name);
    assert.equal(JSON.stringify(d), before, name + ': nothing changed');
  }
  // exactly 10 MB is read
  const limit = new Uint8Array(Sheet.MAX_BYTES).fill(0x20);
  limit.set(utf8('איפה / איזה\nסלון\n'));
  assert.equal(Sheet.plan(Core.blank(), limit).adds.length, 1);
});

test('the Word model holds the printed list: title, header lines, columns, groups and rows', () => {
  onDay(DAY, () => {
    const d = Core.sample();
    d.people[1].phone = '054-1';
    const ids = Core.list(d).map((e) => e.i.id).filter((_, n) => n % 2 === 0);
    const doc = Sheet.scribeDoc(d, ids);
    assert.equal(doc.title, 'רשימה לסופר');
    assert.equal(doc.credit, Core.CREDIT);
    const [h1, p, table] = doc.blocks;
    assert.equal(h1.t, 'h1');
    assert.equal(h1.runs[0].text, 'רשימה לבדיקה אצל הסופר');
    assert.deepEqual(p.runs[0].text.split('\n'), ['משפחת כהן', 'הסופר: הרב יוסף מזרחי · 052-7384615', '10.3.2026 · ' + Core.heb(DAY)]);
    assert.equal(table.t, 'table');
    assert.equal(table.head, true, 'the header row repeats on each page');
    assert.equal(table.widths.reduce((a, b) => a + b), 100);
    const text = (c) => c.paras.map((q) => q.map((r) => r.text).join('')).join('\n');
    const rows = table.rows.map((r) => r.map(text));
    assert.deepEqual(rows[0], ['#', 'מה', 'נבדק לאחרונה', 'מצב', 'תוצאת הבדיקה', 'הערות']);
    assert.ok(table.rows.every((r) => r.length === 6));
    // the same rows and groups, in the same order, as the printed checklist (whose titles start with the kind's emoji)
    const kit = Core.kitParts({ data: d, ids }).body;
    const kitRows = [...kit.matchAll(/<tr( class="grp")?><td[^>]*>(.*?)<\/td>(?:<td[^>]*>(.*?)<\/td>)?/g)]
      .map((m) => (m[1] ? 'group ' + m[2].replace(/<[^>]+>/g, '') : m[2] + ' ' + m[3].split('<br>')[0].replace(/<[^>]+>/g, '').replace(/^\S+ /, '')));
    const docRows = table.rows.slice(1).map((r, n) => (r[0].shade === 'F2F5FB' ? 'group ' + rows[n + 1][1] : rows[n + 1][0] + ' ' + rows[n + 1][1].split('\n')[0]));
    assert.deepEqual(docRows, kitRows);
    assert.ok(kitRows.length > ids.length, 'the list has group rows');
    assert.ok(docRows.includes('group אבא 054-1'));
    // a late item's state stands out as on paper
    const late = table.rows.find((r) => text(r[3]).startsWith('עבר הזמן'));
    assert.equal(late[3].paras[0][0].color, 'B3261E');
    // none ticked gives the header row alone
    assert.equal(Sheet.scribeDoc(d, []).blocks[2].rows.length, 1);
  });
});

test('the text stands in the main page\'s script after Core and touches no page element', () => {
  const text = fs.readFileSync(sheetPath, 'utf8');
  assert.doesNotMatch(text, /__[A-Z]+__/, 'a placeholder form would be replaced by the page assembly');
  assert.doesNotMatch(text, /<\/script|<!--/i);
  const touched = [];
  const trap = new Proxy({}, { get(_, name) { touched.push(String(name)); return undefined; } });
  const sandbox = { document: trap, window: trap, TextDecoder, TextEncoder, Intl };
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(corePath, 'utf8') + '\n' + text + '\nvar after = typeof Sheet;', sandbox);
  assert.equal(sandbox.after, 'object');
  const S = sandbox.Sheet;
  const d = sandbox.Core.sample();
  S.apply(d, S.plan(d, new TextEncoder().encode(S.toCsv(d))));
  assert.equal(d.items.length, 18);
  S.scribeDoc(d, null);
  assert.deepEqual(touched, []);
  assert.equal(sandbox.module, undefined);
});

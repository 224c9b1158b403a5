'use strict';
// The spreadsheet module: CSV out and in, column matching, the word tables, the import plan and
// its matching against the register, the Word model.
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
    return [i.kind, p ? p.name : '', p ? p.phone : '', i.label, i.since, i.months, i.note,
      l ? [l.date, l.result, l.by] : null];
  });
}

test('the sample household goes out and comes back as the same items, and again adds nothing', () => {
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
    assert.deepEqual([p.problems, p.notes], [[], []]);
    assert.deepEqual([p.added.length, p.gaining.length, p.same.length, p.newPeople, p.phones], [8, 0, 0, 3, 0]);
    assert.deepEqual(Sheet.apply(back, p), { items: 8, checks: 0, notes: 0, people: 3, phones: 0 });
    assert.deepEqual(carried(back), carried(d));
    assert.equal(Sheet.toCsv(back), csv, 'exporting the imported register gives the same file');
    assert.deepEqual(back.items.map((i) => i.id).sort(), d.items.filter((i) => !i.off).map((i) => i.id).sort(),
      'the items keep the identifiers of the file');
    assert.equal(new Set(back.people.map((x) => x.id)).size, 3, 'every person its own id');
    assert.deepEqual(Core.normalize(back), back, 'the records are whole');

    // once more into the same register, and into the register it came from: nothing doubles
    for (const into of [back, d]) {
      const before = JSON.stringify(into);
      const again = planOf(csv, into);
      assert.deepEqual([again.added.length, again.gaining.length, again.same.length, again.newPeople], [0, 0, 8, 0]);
      assert.deepEqual(Sheet.apply(into, again), { items: 0, checks: 0, notes: 0, people: 0, phones: 0 });
      assert.equal(JSON.stringify(into), before);
    }
  });
});

test('the export: headers, the view order, dates as day keys, status, labels, phones and identifiers', () => {
  onDay(DAY, () => {
    const d = Core.blank();
    d.people.push(Core.person({ id: 'b', name: 'בית הכנסת' }), Core.person({ id: 'a', name: 'אהרן', phone: '050-1' }));
    d.items.push(
      Core.item({ id: '1', kind: 'mezuzah', owner: 'b', label: 'כניסה', checks: [{ date: '2020-01-05', result: 'bad', by: 'ר׳ לוי' }] }),
      Core.item({ id: '2', kind: 'tefillin', owner: 'a', since: '2025-12-01', months: 12 }),
      Core.item({ id: '3', kind: 'other', label: 'מגילה' }),
      Core.item({ id: '4', kind: 'mezuzah', owner: 'a', label: 'סלון' }));
    const rows = Sheet.toCsv(d).split('\r\n').slice(1, -1).map((l) => l.split(','));
    assert.deepEqual(rows, [
      ['מזוזה', 'אהרן', '050-1', 'סלון', '', '', '', '', '', '', 'לא ידוע', '', '4'],
      ['תפילין', 'אהרן', '050-1', '', '2025-12-01', '12', '', '', '', '2026-12-01', 'בסדר', '', '2'],
      ['מזוזה', 'בית הכנסת', '', 'כניסה', '', '', '2020-01-05', 'נמצא פסול', 'ר׳ לוי', '2023-07-05', 'הגיע הזמן', '', '1'],
      // the Hebrew collation puts Latin letters (the kind key alone) after Hebrew names
      ['אחר', '', '', 'מגילה', '', '', '', '', '', '', 'לא ידוע', '', '3']]);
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
    d.people.push(Core.person({ id: 'p', name: '@אבא', phone: '+972-50-1' }));
    d.items.push(Core.item({ id: 'x', owner: 'p', label: '-1 קומה', note: '+972 ואז =cmd|calc' }));
    const csv = Sheet.toCsv(d);
    assert.match(csv, /\r\nמזוזה,'@אבא,'\+972-50-1,'-1 קומה,.*,'\+972 ואז =cmd\|calc,x\r\n$/);
    const back = Core.blank();
    Sheet.apply(back, planOf(csv, back));
    assert.deepEqual(carried(back), carried(d));
    // an apostrophe of the user's own stays
    const own = planOf("סוג,הערה\r\nמזוזה,'שלי\r\n");
    assert.equal(own.rows[0].item.note, "'שלי");
  });
});

test('the text is UTF-8 with or without a byte-order mark, Windows-1255 otherwise, or UTF-16 by its mark', () => {
  const text = 'סוג;של מי;איפה / איזה\r\nתפילין;משה;של ראש\r\n';
  const forms = {
    'UTF-8': [utf8(text), 'UTF-8'],
    'UTF-8 with mark': [Uint8Array.from([0xEF, 0xBB, 0xBF, ...utf8(text)]), 'UTF-8'],
    'Windows-1255': [cp1255(text), 'Windows-1255'],
    'UTF-16LE': [Uint8Array.from([0xFF, 0xFE, ...Buffer.from(text, 'utf16le')]), 'UTF-16'],
  };
  for (const [name, [bytes, encoding]] of Object.entries(forms)) {
    assert.deepEqual(Sheet.decode(bytes), { text, encoding, replaced: 0 }, name);
    const p = planOf(bytes);
    assert.equal(p.encoding, encoding);
    assert.deepEqual(p.rows.map((r) => [r.item.kind, r.ownerName, r.item.label]), [['tefillin', 'משה', 'של ראש']], name);
  }
});

test('one odd byte in a UTF-8 file is replaced, and the file is still read as UTF-8; the preview shows the first rows as read', () => {
  const rows = ['סוג,של מי,איפה / איזה,הערה'];
  for (let k = 1; k <= 300; k++) rows.push(`מזוזה,משפחת לוי ${k},חדר ${k},קלף מהודר`);
  const good = utf8(rows.join('\r\n') + '\r\n');
  const cases = [
    // a byte of Windows-1255 (the letter alef) written into the note of row 4
    ['a Windows-1255 byte', [[utf8(rows.slice(0, 4).join('\r\n')).length, [0xE0]]], 1],
    // a character cut in two, and a stray continuation byte
    ['a cut character and a stray byte', [[100, [0xD7]], [200, [0x80]]], 2],
  ];
  for (const [name, edits, replaced] of cases) {
    const bytes = [...good];
    for (const [at, put] of edits.slice().reverse()) bytes.splice(at, 0, ...put);
    const p = planOf(Uint8Array.from(bytes));
    assert.ok(!p.error, name + ': ' + p.error);
    assert.deepEqual([p.encoding, p.replaced], ['UTF-8', replaced], name);
    assert.equal(p.added.length, 300, name);
    assert.ok(p.notes.length >= 1 && p.notes.every((n) => n.text === 'יש בשורה תו שלא נקרא (\uFFFD)'), name);
  }
  const one = planOf(Uint8Array.from(cases[0][1].reduce((b, [at, put]) => { b.splice(at, 0, ...put); return b; }, [...good])));
  assert.deepEqual(one.notes, [{ row: 4, text: 'יש בשורה תו שלא נקרא (\uFFFD)' }]);
  assert.equal(one.rows[2].item.note, 'קלף מהודר\uFFFD');
  assert.deepEqual(one.sample, { head: ['סוג', 'של מי', 'איפה / איזה', 'הערה'], rows: [
    ['מזוזה', 'משפחת לוי 1', 'חדר 1', 'קלף מהודר'], ['מזוזה', 'משפחת לוי 2', 'חדר 2', 'קלף מהודר'],
    ['מזוזה', 'משפחת לוי 3', 'חדר 3', 'קלף מהודר\uFFFD']] });
  // a Windows-1255 file whose bytes here and there happen to make a UTF-8 character stays Windows-1255
  const w = cp1255(rows.join('\r\n'));
  w.set([0xD7, 0x90], 40);
  assert.equal(Sheet.decode(w).encoding, 'Windows-1255');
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
    assert.equal(p.rows.length, 1, name);
    assert.equal(p.rows[0].item.label, 'סלון; צפון', name);
    assert.equal(p.rows[0].item.note, name === 'tab' ? 'א' : 'א ב', name);
  }
  // a single column needs no separator at all
  assert.equal(planOf('איפה / איזה\nסלון\nמטבח\n').added.length, 2);
  // rows keep the numbers the spreadsheet shows, titles above the header counted
  assert.deepEqual(planOf('רשימה\n\nסוג,איפה / איזה\n,\nמזוזה,ארון\n,,\n,x\n').added.map((a) => a.row), [5, 7]);
  assert.equal(planOf('רשימה\nסוג,איפה / איזה\n').error, Sheet.MESSAGES.headersOnly);
});

test('columns are matched by Hebrew or English headers in any order; unknown ones are listed', () => {
  const text = 'Notes,Owner,Colour,Last checked,Result,Checked by,Where,Type,Interval (months),Since,Mobile,ID\n' +
    'new,Moshe,red,15/3/2024,Kosher,R. Levi,door,Tefillin,36,1.2.2010,050-1,x1\n';
  const p = planOf(text);
  assert.deepEqual(p.unused, ['Colour']);
  assert.equal(p.columns.length, 11);
  const a = p.rows[0];
  assert.deepEqual([a.ownerName, a.phone, a.id], ['Moshe', '050-1', 'x1']);
  assert.deepEqual([a.item.kind, a.item.label, a.item.note, a.item.months, a.item.since],
    ['tefillin', 'door', 'new', 36, '2010-02-01']);
  assert.deepEqual(a.item.checks.map((c) => [c.date, c.result, c.by]), [['2024-03-15', 'ok', 'R. Levi']]);
  // the phone and note headers people write
  for (const h of ['טלפון', 'נייד', 'פלאפון', 'טל׳', 'Phone']) assert.equal(planOf(`איפה,${h}\nסלון,02-1\n`).rows[0].phone, '02-1', h);
  for (const h of ['הערה', 'הערות', 'הערות:']) assert.equal(planOf(`איפה,${h}\nסלון,שים לב\n`).rows[0].item.note, 'שים לב', h);
  // only one of kind and where/which is needed; a missing kind is a mezuzah
  assert.equal(planOf('מיקום\nמטבח\n').rows[0].item.kind, 'mezuzah');
  assert.equal(planOf('Kind\nother\n').rows[0].item.kind, 'other');
  assert.equal(planOf('של מי,הערה\nמשה,x\n').error, Sheet.MESSAGES.noColumns + ' נקרא: ״של מי, הערה״.');
});

test('the kinds people write', () => {
  const cases = [
    // the table's words, as written, with niqqud, with spaces around, with closing punctuation
    ['תפילין', 'tefillin', ''], ['תפלין', 'tefillin', ''], ['  תְּפִלִּין ', 'tefillin', ''], ['Tefillin', 'tefillin', ''],
    ['מזוזה', 'mezuzah', ''], ['מזוזות', 'mezuzah', ''], ['מְזוּזָה.', 'mezuzah', ''], ['Mezuza', 'mezuzah', ''],
    ['אחר', 'other', ''], ['other', 'other', ''], ['', 'mezuzah', ''],
    // every "תפילין …": the rest, as written, is the label
    ['תפילין ר"ת', 'tefillin', 'ר"ת'], ['תפילין ר״ת', 'tefillin', 'ר״ת'], ['תפילין רש"י', 'tefillin', 'רש"י'],
    ['תפילין רבנו תם', 'tefillin', 'רבנו תם'], ['תפילין של יד', 'tefillin', 'של יד'], ['תפילין - של ראש', 'tefillin', 'של ראש'],
    ['תפילין, רש\'\'י', 'tefillin', 'רש\'\'י'], ['תפילין (רבנו תם)', 'tefillin', 'רבנו תם'], ['תְּפִילִּין־רש״י', 'tefillin', 'רש״י'],
    ['מזוזה קטנה', 'mezuzah', 'קטנה'],
    // any other word is kept as the label of an "other"
    ['ספר תורה', 'other', 'ספר תורה'], ['מגילה', 'other', 'מגילה'], ['מגילת אסתר', 'other', 'מגילת אסתר'],
    ['ספר', 'other', 'ספר'], ['תפיליןרש"י', 'other', 'תפיליןרש"י'],
  ];
  for (const [text, kind, label] of cases) assert.deepEqual(Sheet.kindOf(text.trim()), { kind, label }, text);
  // the export's own words come back as their kinds
  for (const [k, v] of Object.entries(Core.KINDS)) assert.deepEqual(Sheet.kindOf(v.label), { kind: k, label: '' });
  // the kind's label and the where/which cell together
  const p = planOf('סוג,איפה\nתפילין ר"ת,של יד\nספר תורה,ארון הקודש\nמגילה,\nספר תורה,ספר תורה ישן\n');
  assert.deepEqual(p.rows.map((r) => [r.item.kind, r.item.label]),
    [['tefillin', 'ר"ת, של יד'], ['other', 'ספר תורה, ארון הקודש'], ['other', 'מגילה'], ['other', 'ספר תורה ישן']]);
});

test('the results people write, and a word of no table read as kosher and listed', () => {
  const cases = {
    ok: ['כשר', 'כשרה', 'כשרים', 'כשרות', 'תקין', 'תקינה', 'בסדר', ' כָּשֵׁר ', 'כשרה.', 'Kosher', 'OK'],
    fixed: ['תוקן', 'תוקנה', 'תוקנו', 'תיקון', 'תּוּקַּן', 'fixed'],
    bad: ['פסול', 'פסולה', 'נפסל', 'נפסלה', 'לא כשר', 'לא-כשר', 'לא  כשרה', 'נמצא פסול', 'פָּסוּל!'],
    replaced: ['הוחלף', 'הוחלפה', 'הוחלפו', 'חדש', 'חדשה', 'replaced'],
    '': ['נקרע', 'כשר?!x', 'בדיקה', 'לא'],
  };
  for (const [key, words] of Object.entries(cases)) for (const w of words) assert.equal(Sheet.resultOf(w), key, w);
  for (const [k, v] of Object.entries(Core.RESULTS)) assert.equal(Sheet.resultOf(v.label), k);

  onDay(DAY, () => {
    const p = planOf('סוג,איפה,נבדק לאחרונה,תוצאה\nמזוזה,סלון,1.1.2024,נקרע\nמזוזה,מטבח,1.1.2024,כשרה\n');
    assert.deepEqual(p.rows.map((r) => r.item.checks.map((c) => c.result)), [['ok'], ['ok']]);
    assert.deepEqual(p.notes, [{ row: 2, text: 'תוצאה לא מוכרת: ״נקרע״, נקראה ״כשר״' }]);
    assert.equal(p.added.length, 2);
  });
});

test('only a row with nothing to make an item from is refused; what cannot be read otherwise is listed', () => {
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
    'מזוזה,עליית גג,1.4.2026,,,,,',
    'מזוזה,מרתף,10.3.2026,,,,,',
  ].join('\r\n');
  onDay(DAY, () => {
    const p = planOf(text);
    assert.deepEqual(p.problems, [{ row: 8, text: 'אין בשורה סוג ואין איפה / איזה' }]);
    assert.deepEqual(p.notes, [
      { row: 5, text: 'תאריך לא תקין בעמודה ״נבדק לאחרונה״: ״31.4.2024״, הבדיקה לא נרשמה' },
      { row: 6, text: 'תוצאה לא מוכרת: ״נקרע״, נקראה ״כשר״' },
      { row: 7, text: 'מספר חודשים לא תקין: ״שנתיים״, נבדק כמו שכתוב בהגדרות' },
      { row: 9, text: 'יש תוצאה או מי בדק, בלי תאריך בדיקה: הבדיקה לא נרשמה' },
      { row: 10, text: 'תאריך לא תקין בעמודה ״נקנה או נכתב״: ״1/1/20״, לא נרשם' },
      { row: 12, text: 'תאריך הבדיקה 1.4.2026 עוד לא הגיע' },
    ]);
    assert.deepEqual(p.rows.map((r) => [r.row, r.item.kind, r.item.label, r.item.months, r.item.since, r.item.checks.length]), [
      [2, 'mezuzah', 'סלון', null, '', 1], [3, 'other', 'ספר, ארון', null, '', 0], [5, 'mezuzah', 'מטבח, ישן', null, '', 0],
      [6, 'mezuzah', 'מרפסת', null, '', 1], [7, 'tefillin', '', null, '', 0], [9, 'mezuzah', '', null, '', 0],
      [10, 'mezuzah', 'מחסן', null, '', 0], [11, 'other', 'א'.repeat(60), null, '', 0], [12, 'mezuzah', 'עליית גג', null, '', 1],
      [13, 'mezuzah', 'מרתף', null, '', 1]]);
    assert.equal(p.rows[7].item.note.length, 200, 'too long a text is cut, not refused');
    assert.equal(p.added.length, 10);
    assert.deepEqual(p.refused, []);
  });
});

test('dates are read as the window\'s date fields read them', () => {
  const forms = ['5.3.2024', '05/03/2024', '5-3-2024', '2024-03-05', '2024-3-5', '5.3.2024 10:30', '2024-03-05 00:00:00'];
  const p = planOf(['איפה,נבדק לאחרונה,נקנה'].concat(forms.map((f, n) => `חדר ${n},${f},${f}`)).join('\n'));
  assert.deepEqual(p.notes, []);
  for (const r of p.rows) assert.deepEqual([r.item.since, r.item.checks[0].date], ['2024-03-05', '2024-03-05']);
  for (const bad of ['5.3.24', '29.2.2023', '1.1.1899', '1.1.2101', '2024/03/05']) {
    const q = planOf(`איפה,נבדק לאחרונה\nחדר,${bad}\n`);
    assert.equal(q.rows[0].item.checks.length, 0, bad);
    assert.equal(q.notes.length, 1, bad);
    assert.equal(Core.readDay(bad), '', bad + ' is refused by the date fields too');
  }
});

// A register to match against: two like mezuzot in one room, tefillin with a note, an ownerless
// one, one not in use.
function household() {
  const d = Core.blank();
  d.people.push(Core.person({ id: 'levi', name: 'משפחת לוי' }), Core.person({ id: 'shul', name: 'בית הכנסת "אוהל משה"', phone: '03-1' }));
  d.items.push(
    Core.item({ id: 'i1', owner: 'levi', label: 'סלון', checks: [{ date: '2024-01-01', result: 'ok' }] }),
    Core.item({ id: 'i2', owner: 'levi', label: 'סלון' }),
    Core.item({ id: 'i3', kind: 'tefillin', owner: 'levi', label: 'ר"ת', note: 'ישנות', checks: [{ date: '2023-05-05', result: 'fixed' }] }),
    Core.item({ id: 'i4', kind: 'other', owner: 'shul', label: 'ספר תורה' }),
    Core.item({ id: 'i5', label: 'מחסן' }),
    Core.item({ id: 'i6', owner: 'shul', label: 'כניסה', off: true }));
  return d;
}
const HEADER = 'סוג,של מי,טלפון,איפה,נבדק לאחרונה,תוצאה,הערה,מזהה';
// What became of each row: [row, 'new' | 'gain' | 'same', the item's identifier or '', a note added]
function outcome(p) {
  return [].concat(
    p.added.map((e) => [e.row, 'new']),
    p.gaining.map((e) => [e.row, 'gain', e.check.date + ' ' + e.check.result, e.note]),
    p.same.map((e) => [e.row, 'same', '', e.note])).sort((a, b) => a[0] - b[0]);
}

test('matching: a row is the item its identifier names, else the item in use of the same owner, kind and label', () => {
  // [case, row, what becomes of it, the item it is]
  const cases = [
    ['the same item and check', 'מזוזה,משפחת לוי,,סלון,1.1.2024,כשר,,', 'same', 'i1'],
    ['the same item, a check of another day', 'מזוזה,משפחת לוי,,סלון,1.1.2025,כשר,,', 'gain', 'i1'],
    ['the same item, another result that day', 'מזוזה,משפחת לוי,,סלון,1.1.2024,נפסל,,', 'gain', 'i1'],
    ['the same item without a check', 'מזוזה,משפחת לוי,,סלון,,,,', 'same', 'i1'],
    ['names and labels compared as words', 'מְזוּזָה, משפחת  לוי ,,סלון ,1/1/2024,כשרה,,', 'same', 'i1'],
    ['a kind with its label, another gershayim', 'תפילין,משפחת לוי,,ר״ת,5.5.2023,תוקן,,', 'same', 'i3'],
    ['the kind cell carrying the label', 'תפילין ר\'\'ת,משפחת לוי,,,5.5.2023,תוקן,,', 'same', 'i3'],
    ['an owner in double quotes', 'ספר תורה,"בית הכנסת ""אוהל משה""",,,,,,', 'same', 'i4'],
    ['no owner', 'מזוזה,,,מחסן,,,,', 'same', 'i5'],
    ['another owner', 'מזוזה,משפחת כהן,,סלון,,,,', 'new', ''],
    ['an owner where the item has none', 'מזוזה,משפחת לוי,,מחסן,,,,', 'new', ''],
    ['another kind', 'תפילין,משפחת לוי,,סלון,,,,', 'new', ''],
    ['another label', 'מזוזה,משפחת לוי,,סלון קטן,,,,', 'new', ''],
    ['an item not in use is not matched by its owner, kind and label', 'מזוזה,בית הכנסת "אוהל משה",,כניסה,,,,', 'new', ''],
    ['the identifier wins over another label', 'מזוזה,,,מרפסת,1.1.2024,כשר,,i4', 'gain', 'i4'],
    ['the identifier of an item not in use', 'מזוזה,,,,,,,i6', 'same', 'i6'],
    ['an identifier the register lacks, then owner, kind and label', 'מזוזה,,,מחסן,,,,zz', 'same', 'i5'],
    ['an identifier the register lacks, and nothing alike', 'מזוזה,,,גג,,,,zz', 'new', 'zz'],
  ];
  for (const [name, row, what, id] of cases) {
    const d = household();
    const p = planOf(HEADER + '\n' + row + '\n', d);
    assert.deepEqual(p.notes, [], name);
    const kinds = { new: p.added, gain: p.gaining, same: p.same };
    assert.deepEqual(Object.keys(kinds).filter((k) => kinds[k].length), [what], name);
    const before = JSON.stringify(d);
    const r = Sheet.apply(d, p);
    assert.deepEqual([r.items, r.checks], [what === 'new' ? 1 : 0, what === 'gain' ? 1 : 0], name);
    if (what === 'same') assert.equal(JSON.stringify(d), before, name + ': nothing changes');
    if (what === 'gain') {
      const item = d.items.find((i) => i.id === id);
      assert.equal(item.checks.length, JSON.parse(before).items.find((i) => i.id === id).checks.length + 1, name);
      assert.deepEqual(item.checks.map((c) => c.date), item.checks.map((c) => c.date).sort(), name + ': in date order');
    }
    if (what === 'new') {
      assert.equal(d.items.length, 7, name);
      if (id) assert.equal(d.items[6].id, id, name + ': the file\'s identifier kept');
      else assert.ok(!['i1', 'i2', 'i3', 'i4', 'i5', 'i6', 'zz'].includes(d.items[6].id), name);
    }
  }
});

test('matching: each item is matched once, like rows are like items, a doubled identifier counts once', () => {
  const like = (n) => HEADER + '\n' + 'מזוזה,משפחת לוי,,סלון,1.1.2024,כשר,,\n'.repeat(n);
  assert.deepEqual(outcome(planOf(like(2), household())), [[2, 'same', '', false], [3, 'gain', '2024-01-01 ok', false]],
    'the second like row is the second mezuzah of the room, which lacks the check');
  assert.deepEqual(outcome(planOf(like(3), household())).map((o) => o[1]), ['same', 'gain', 'new']);
  // into an empty register, like rows are new items; imported again, each finds its own
  const d = Core.blank();
  Sheet.apply(d, planOf(like(3), d));
  assert.equal(d.items.length, 3);
  assert.equal(d.people.length, 1);
  assert.deepEqual(outcome(planOf(like(3), d)).map((o) => o[1]), ['same', 'same', 'same']);
  // the identifier of an item already matched by a row above
  assert.deepEqual(outcome(planOf(HEADER + '\nמזוזה,,,מחסן,,,,\nמזוזה,,,מחסן,,,,i5\n', household())).map((o) => o[1]), ['same', 'new']);
  // an identifier twice: the second row is matched as though it had none
  const twice = planOf(HEADER + '\nאחר,,,מגילה,,,,new1\nאחר,,,מגילה,,,,new1\n', Core.blank());
  const e = Core.blank();
  Sheet.apply(e, twice);
  assert.equal(e.items[0].id, 'new1');
  assert.notEqual(e.items[1].id, 'new1');
});

test('matching: people by name, a phone fills an empty one, a note fills an empty one', () => {
  const d = household();
  const p = planOf(HEADER + '\n' + [
    'מזוזה,משפחת לוי,,סלון,1.1.2024,כשר,על המשקוף,',       // i1 gets the note
    'תפילין,משפחת לוי,050-1111111,ר"ת,5.5.2023,תוקן,חדשות,', // i3 keeps its note; the Levis get a phone
    'מזוזה,בית הכנסת "אוהל משה",09-9,עזרת נשים,,,,',          // the synagogue keeps its phone
    'מזוזה,משפחת כהן,,חדר,,,,',
    'מזוזה,משפחת כהן,052-2,מטבח,,,,',                         // a new person's phone from any of its rows
    'מזוזה,,054-4,גג,,,,',                                     // a phone without an owner has no one to go to
    'מזוזה,\u05B0\u200F,,מרתף,,,,',                            // nor one whose name is points and marks alone
  ].join('\n') + '\n', d);
  assert.deepEqual([p.added.length, p.gaining.length, p.same.length, p.newPeople, p.phones], [5, 0, 2, 1, 1]);
  assert.deepEqual(p.same.map((e) => [e.row, e.note]), [[2, true], [3, false]]);
  assert.deepEqual(Sheet.apply(d, p), { items: 5, checks: 0, notes: 1, people: 1, phones: 1 });
  assert.equal(d.items[d.items.length - 1].owner, '');
  const by = (id) => d.people.find((x) => x.id === id);
  assert.deepEqual([by('levi').phone, by('shul').phone], ['050-1111111', '03-1']);
  const cohen = d.people.find((x) => x.name === 'משפחת כהן');
  assert.equal(cohen.phone, '052-2');
  assert.deepEqual(d.items.filter((i) => i.owner === cohen.id).map((i) => i.label), ['חדר', 'מטבח']);
  assert.deepEqual([d.items[0].note, d.items[2].note], ['על המשקוף', 'ישנות']);
  assert.equal(d.people.length, 3);
});

test('the preview names each item: new, gaining a check, already there', () => {
  const d = household();
  const p = planOf(HEADER + '\nמזוזה,משפחת לוי,,סלון,1.1.2024,כשר,,\nמזוזה,משפחת לוי,,סלון,2.2.2025,תוקן,,\nספר תורה,בית הכנסת "אוהל משה",,,,,,\nמגילה,משפחת כהן,,,,,,\n', d);
  assert.deepEqual(p.same, [{ row: 2, title: 'מזוזה · סלון', owner: 'משפחת לוי', check: null, note: false },
    { row: 4, title: 'אחר · ספר תורה', owner: 'בית הכנסת "אוהל משה"', check: null, note: false }]);
  assert.deepEqual(p.gaining.map((e) => [e.row, e.title, e.owner, e.check.date, e.check.result]), [[3, 'מזוזה · סלון', 'משפחת לוי', '2025-02-02', 'fixed']]);
  assert.deepEqual(p.added, [{ row: 5, title: 'אחר · מגילה', owner: 'משפחת כהן', check: null, note: false }]);
});

test('rows past the data model\'s limits are refused with one message each', () => {
  const d = Core.blank();
  for (let k = 0; k < 4998; k++) d.items.push(Core.item({ id: 'i' + k, label: 'חדר ' + k }));
  const rows = ['סוג,של מי,איפה / איזה'];
  for (let k = 0; k < 5; k++) rows.push(`מזוזה,,חדש ${k}`);
  rows.push('מזוזה,,חדר 7');   // an item already there takes no room
  const p = planOf(rows.join('\n'), d);
  assert.deepEqual([p.added.length, p.same.length], [2, 1]);
  assert.deepEqual(p.refused, ['3 שורות לא ייובאו: ברשימה יכולים להיות עד 5,000 פריטים.']);
  assert.equal(Sheet.apply(d, p).items, 2);
  assert.equal(d.items.length, 5000);

  const q = Core.blank();
  for (let k = 0; k < 1999; k++) q.people.push(Core.person({ id: 'p' + k, name: 'אדם ' + k }));
  const owners = ['סוג,של מי', 'מזוזה,אדם 5', 'מזוזה,חדש 1', 'מזוזה,חדש 2', 'מזוזה,חדש 1', 'מזוזה,חדש 3', 'מזוזה,'];
  const r = planOf(owners.join('\n'), q);
  assert.deepEqual(r.added.map((a) => a.owner), ['אדם 5', 'חדש 1', 'חדש 1', '']);
  assert.equal(r.newPeople, 1);
  assert.deepEqual(r.refused, ['2 שורות לא ייובאו: ברשימה יכולים להיות עד 2,000 אנשים ומקומות.']);
  assert.deepEqual(Sheet.apply(q, r), { items: 4, checks: 0, notes: 0, people: 1, phones: 0 });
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
    ['no known header', utf8('a,b\n1,2\n'), Sheet.MESSAGES.noColumns + ' נקרא: ״a, b״.'],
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
  assert.equal(Sheet.plan(Core.blank(), limit).added.length, 1);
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
  const csv = new TextEncoder().encode(S.toCsv(d));
  S.apply(d, S.plan(d, csv));
  assert.equal(d.items.length, 9, 'nothing doubled');
  S.apply(sandbox.Core.blank(), S.plan(sandbox.Core.blank(), csv));
  S.scribeDoc(d, null);
  assert.deepEqual(touched, []);
  assert.equal(sandbox.module, undefined);
});

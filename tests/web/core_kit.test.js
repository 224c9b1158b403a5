'use strict';
// The scribe checklist content built by kitParts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Core, onDay } = require('./core_util.js');

const TODAY = '2025-03-10';

function decode(s) {
  return s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

// The table's body rows: their class and the text of each cell (tags dropped, <br> as " | ").
function rows(body) {
  const tbody = body.slice(body.indexOf('<tbody>') + 7, body.indexOf('</tbody>'));
  return tbody.split('</tr>').filter(Boolean).map((tr) => {
    const cls = (tr.match(/^<tr(?: class="([^"]*)")?>/) || [])[1] || '';
    const cells = tr.split(/<td[^>]*>/).slice(1).map((td) =>
      decode(td.replace(/<\/td>$/, '').replace(/<br>/g, ' | ').replace(/<[^>]+>/g, '')));
    return { cls, cells, html: tr };
  });
}

const doc = () => ({
  people: [
    { id: 'p1', name: 'אבא <b>&', phone: '050-1234567' },
    { id: 'p2', name: 'הבית' }
  ],
  settings: { name: 'משפחת לוי & בניו', sofer: 'הרב <i>', soferPhone: '052-7654321', mez: 12, tef: 12, other: 12, soon: 30 },
  items: [
    { id: 'ok', owner: 'p2', label: 'סלון', since: '2025-01-01' },
    { id: 'late', owner: 'p2', label: 'מטבח', note: 'בדיקה <script>', since: '2023-01-01',
      checks: [{ date: '2024-01-05', by: 'ר\' משה & בנו' }] },
    { id: 'unk', kind: 'tefillin', label: 'של יד' },
    { id: 'soon', kind: 'tefillin', owner: 'p1', label: 'של ראש', since: '2024-03-20' },
    { id: 'off', owner: 'p1', since: '2000-01-01', off: true },
    { id: 'late2', kind: 'other', owner: 'p1', label: 'מגילה', since: '2023-06-01' }
  ]
});

const kit = (job) => onDay(TODAY, () => Core.kitParts(job));

test('without an id list the items not ok are printed, grouped by owner in list order', () => {
  const k = kit({ data: doc() });
  assert.equal(k.title, 'רשימה לסופר');
  const r = rows(k.body);
  // List order: late2 (due 2024-06-01), late (2025-01-05), unk, soon (2025-03-20).
  // Groups by their first row: p1 (late2, soon), p2 (late), no owner (unk).
  assert.deepEqual(r.map((x) => x.cls === 'grp' ? 'G:' + x.cells[0] : x.cells[0] + ':' + x.cells[1]), [
    'G:אבא <b>& 050-1234567',
    '1:📖 אחר · מגילה',
    '2:📿 תפילין · של ראש',
    'G:הבית',
    '3:📜 מזוזה · מטבח | בדיקה <script>',
    'G:בלי שם',
    '4:📿 תפילין · של יד'
  ]);
  const late = r[4];
  assert.deepEqual(late.cells.slice(2, 5), ['5.1.2024 | ר\' משה & בנו', 'עבר הזמן לפני 2 חודשים', 'כשר תוקן פסול']);
  assert.match(late.html, /<td class="late">/);
  assert.equal(late.html.match(/class="bx"/g).length, 3);
  assert.match(late.html, /<td class="res">/);
  assert.equal(late.cells[5], '');
  assert.match(late.html, /<td class="nt"><\/td>$/);
  assert.equal(r[2].cells[2], '—');
  assert.doesNotMatch(r[2].html, /class="late"/);
  assert.equal(r[2].cells[3], 'בעוד 10 ימים');
  assert.equal(r[6].cells[3], 'לא ידוע מתי נבדק');
  // The owner's phone is an isolated left-to-right run.
  assert.match(r[0].html, /colspan="6">אבא &lt;b&gt;&amp; <bdi dir="ltr" class="ph">050-1234567<\/bdi>/);
});

test('header, table head and credit', () => {
  const k = kit({ data: doc(), ids: [] });
  const hd = k.body.slice(0, k.body.indexOf('<table>'));
  assert.equal(hd, '<div class="hd"><h1>רשימה לבדיקה אצל הסופר</h1><p>משפחת לוי &amp; בניו<br>' +
    'הסופר: הרב &lt;i&gt; · 052-7654321<br>10.3.2025 · ' + Core.esc(Core.heb(TODAY)) + '</p></div>');
  assert.equal(Core.heb(TODAY), 'י׳ באדר תשפ״ה');
  assert.match(k.body, /<thead><tr><th>#<\/th><th>מה<\/th><th>נבדק לאחרונה<\/th><th>מצב<\/th><th>תוצאת הבדיקה<\/th><th>הערות<\/th><\/tr><\/thead>/);
  assert.deepEqual(rows(k.body), []);                     // an empty id list: an empty table
  assert.ok(k.body.endsWith('</tbody></table><div class="cr">' + Core.esc(Core.CREDIT) + '</div>'));
  assert.equal(Core.CREDIT, 'הופק בתוכנה החינמית "Tolvik" של Vorlen · tolvik.example');

  // Scribe without a phone; no scribe; no name gives an empty first line.
  const d = doc();
  d.settings.soferPhone = '';
  assert.match(kit({ data: d }).body, /<p>משפחת לוי &amp; בניו<br>הסופר: הרב &lt;i&gt;<br>10\.3\.2025/);
  d.settings.sofer = '';
  d.settings.name = '';
  assert.match(kit({ data: d }).body, /<p><br>10\.3\.2025 · /);
});

test('an id list prints exactly the listed items in use, in list order', () => {
  const k = kit({ data: doc(), ids: ['soon', 'ok', 'off', 'nothing', 'late2'] });
  const r = rows(k.body);
  // One owner group and an ownerless one would both print; here p1 then p2.
  assert.deepEqual(r.map((x) => x.cls === 'grp' ? 'G:' + x.cells[0].split(' ')[0] : x.cells[0] + ':' + x.cells[1]), [
    'G:אבא', '1:📖 אחר · מגילה', '2:📿 תפילין · של ראש', 'G:הבית', '3:📜 מזוזה · סלון'
  ]);
  assert.equal(r[4].cells[3], 'בעוד 10 חודשים');
});

test('group rows: none for ownerless items alone, kept for a single owner', () => {
  const onlyOwnerless = kit({ data: doc(), ids: ['unk'] });
  assert.deepEqual(rows(onlyOwnerless.body).map((x) => x.cls), ['']);
  const oneOwner = kit({ data: doc(), ids: ['ok'] });
  assert.deepEqual(rows(oneOwner.body).map((x) => x.cls + x.cells[0]), ['grpהבית', '1']);
  const mixed = kit({ data: doc(), ids: ['unk', 'ok'] });
  assert.deepEqual(rows(mixed.body).map((x) => x.cls + x.cells[0]), ['grpבלי שם', '1', 'grpהבית', '2']);
});

test('markup in the data stays text', () => {
  const k = kit({ data: doc() });
  assert.doesNotMatch(k.body, /<script>|<b>&|<i>/);
  assert.ok(k.body.includes('בדיקה &lt;script&gt;'));
  assert.ok(k.body.includes('ר&#39; משה &amp; בנו'));
});

test('bad jobs give an empty checklist; unpack hands its value back', () => {
  for (const job of [null, undefined, 5, {}, { data: 'x', ids: 'soon' }]) {
    const k = kit(job);
    assert.equal(k.title, 'רשימה לסופר');
    assert.deepEqual(rows(k.body), []);
  }
  const v = { data: {} };
  assert.equal(Core.unpack(v), v);
  assert.equal(Core.unpack(null), null);
  // The parts argument of the print page is accepted and ignored.
  assert.deepEqual(onDay(TODAY, () => Core.kitParts({ data: doc() }, ['a'])), kit({ data: doc() }));
});

test('the header date is the day the page is built', () => {
  const d = doc();
  assert.match(onDay('2025-09-01', () => Core.kitParts({ data: d })).body, /<br>1\.9\.2025 · ח׳ באלול תשפ״ה<\/p>/);
});

test('print style sheet', () => {
  const css = kit({}).css;
  for (const rule of [
    /@page\{size:A4 portrait;margin:12mm 12mm 15mm 12mm;@top-center\{content:""\}@bottom-center\{content:"הופק בתוכנה החינמית \\"Tolvik\\" של Vorlen · tolvik\.example";/, /\*\{box-sizing:border-box\}/,
    /body\{margin:0;background:#fff;color:#18213d;font-family:"Segoe UI",Arial,sans-serif;font-size:10\.5pt;/,
    /print-color-adjust:exact/, /\.hd\{display:flex;justify-content:space-between;align-items:flex-end;gap:6mm;/,
    /border-bottom:2\.5px solid #0b1d49;padding-bottom:3mm;margin-bottom:4mm/, /\.hd h1\{margin:0;font-size:18pt;color:#0b1d49\}/,
    /\.hd p\{margin:0;color:#5a6788;text-align:left\}/, /table\{width:100%;border-collapse:collapse\}/,
    /th\{background:#0b1d49;color:#fff;padding:1\.6mm 2mm;text-align:right;font-weight:600;font-size:9\.5pt\}/,
    /td\{padding:2mm;border-bottom:1px solid #e3e7f0;vertical-align:top\}/,
    /\.bx\{display:inline-block;width:5mm;height:5mm;border:1\.5px solid #5a6788;border-radius:1mm;margin-left:1\.5mm;vertical-align:middle\}/,
    /\.res\{white-space:nowrap;font-size:9pt;color:#5a6788\}/, /\.late\{color:#b3261e;font-weight:700\}/,
    /\.grp td\{background:#f2f5fb;font-weight:700;color:#0b1d49\}/, /\.nt\{width:35mm\}/,
    /\.cr\{position:fixed;bottom:0;left:0;right:0;text-align:center;color:#8a93ab;font-size:8pt\}/,
    /@media print\{\.cr\{display:none\}\}/
  ]) assert.match(css, rule);
});

test('the latest check printed is the one the full normalised list ends with', () => {
  // Unsorted histories, ties on the latest date, undated checks (dated today), over 60 entries.
  const hist = (dates) => dates.map((date, k) => ({ date, by: 'b' + k }));
  const long = Array.from({ length: 65 }, (_, k) => ({ date: k === 2 ? '2030-01-01' : '2020-01-' + String(1 + (k % 28)).padStart(2, '0'), by: 'L' + k }));
  const data = {
    settings: { mez: 12 },
    items: [
      { id: 'a', checks: hist(['2024-05-01', '2023-01-01', '2024-05-01', '2022-02-02']) },
      { id: 'b', checks: hist(['2020-01-01', 'bad', '2019-01-01']) },
      { id: 'c', checks: long },
      { id: 'd', checks: [null, { date: '2021-01-01', by: 'x' }, 7] },
      { id: 'e', checks: hist(['2021-03-03']) },
      { id: 'f', checks: [] }
    ]
  };
  const body = kit({ data, ids: ['a', 'b', 'c', 'd', 'e', 'f'] }).body;
  const d = onDay(TODAY, () => Core.normalize(data));
  const want = onDay(TODAY, () => Core.list(d)).map((e, k) => {
    const l = Core.last(e.i);
    return [String(k + 1), l ? Core.dShow(l.date) + (l.by ? ' | ' + l.by : '') : '—', Core.leftText(e.s)];
  });
  assert.deepEqual(rows(body).map((r) => [r.cells[0], r.cells[2], r.cells[3]]), want);
  // Worked by hand: c keeps entries 6..65, whose latest is L55 (a tie with L27, stored later);
  // an undated check is dated today; of d's two undated checks the later one (no checker) counts.
  assert.deepEqual(want.map((w) => w[1]),
    ['28.1.2020 | L55', '3.3.2021 | b0', '—', '1.5.2024 | b2', '10.3.2025 | b1', '10.3.2025']);
});

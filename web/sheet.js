// Sheet: the register as a spreadsheet and back (CSV writing, reading and column matching), and
// the scribe list as a Word document model. Plain functions over the Core records; touches no
// page element, keeps no state. Runs in the window's browser and under Node.
var Sheet = (function () {
  'use strict';

  var C = typeof Core !== 'undefined' ? Core : require('./core.js');

  // The data model's limits, and the largest file that is read.
  var MAX_ITEMS = 5000;
  var MAX_PEOPLE = 2000;
  var MAX_BYTES = 10 * 1024 * 1024;

  var STATUS_LABELS = { late: 'הגיע הזמן', soon: 'מתקרב', ok: 'בסדר', unknown: 'לא ידוע' };

  // ---------------------------------------------------------------- columns

  // Each column: its key, the export's Hebrew header, and every header that names it on import
  // (compared after headerKey). The export's own header is always one of them. Columns marked
  // `computed` are written for the reader and skipped on import (they follow from the others).
  var COLUMNS = [
    { key: 'kind', head: 'סוג', names: ['סוג', 'סוג הפריט', 'פריט', 'מה', 'kind', 'type', 'item'] },
    { key: 'owner', head: 'של מי', names: ['של מי', 'בעלים', 'שם', 'שם הבעלים', 'owner', 'name', 'who'] },
    { key: 'label', head: 'איפה / איזה', names: ['איפה / איזה', 'איפה/איזה', 'איפה', 'איזה', 'מיקום', 'מקום',
      'תיאור', 'where', 'which', 'label', 'location', 'place', 'description'] },
    { key: 'since', head: 'נקנה או נכתב', names: ['נקנה או נכתב', 'נקנה או נכתב בתאריך', 'נקנה', 'נכתב',
      'תאריך קנייה', 'since', 'bought', 'written', 'purchased'] },
    { key: 'months', head: 'כל כמה חודשים', names: ['כל כמה חודשים', 'לבדוק כל כמה חודשים', 'חודשים',
      'interval', 'months', 'interval (months)', 'interval in months', 'every months'] },
    { key: 'date', head: 'נבדק לאחרונה', names: ['נבדק לאחרונה', 'בדיקה אחרונה', 'תאריך בדיקה', 'תאריך הבדיקה',
      'נבדק', 'last check', 'last checked', 'checked', 'check date', 'last check date'] },
    { key: 'result', head: 'תוצאה', names: ['תוצאה', 'תוצאת הבדיקה', 'result', 'outcome', 'last result'] },
    { key: 'by', head: 'מי בדק', names: ['מי בדק', 'בודק', 'הבודק', 'סופר', 'הסופר', 'checked by', 'by',
      'checker', 'scribe'] },
    { key: 'due', head: 'הבדיקה הבאה', computed: true, names: ['הבדיקה הבאה', 'next check', 'due', 'next check date'] },
    { key: 'status', head: 'מצב', computed: true, names: ['מצב', 'status'] },
    { key: 'note', head: 'הערה', names: ['הערה', 'הערות', 'note', 'notes', 'comment', 'comments', 'remarks'] }
  ];

  // A header cell as compared: no byte-order mark, lower case, one space between words, without
  // a closing colon or star.
  function headerKey(s) {
    return String(s).replace(/^\uFEFF/, '').toLowerCase().replace(/\s+/g, ' ').replace(/\s*[:*]+$/, '').trim();
  }

  var BY_HEADER = new Map();
  COLUMNS.forEach(function (col) {
    col.names.forEach(function (n) { BY_HEADER.set(headerKey(n), col); });
  });

  // The words that name a kind or a result on import (compared lower case and trimmed):
  // the keys, the Hebrew labels and common English and Hebrew variants.
  function vocabulary(table, extra) {
    var m = new Map();
    Object.keys(table).forEach(function (k) {
      m.set(k.toLowerCase(), k);
      m.set(table[k].label, k);
    });
    Object.keys(extra).forEach(function (k) {
      extra[k].forEach(function (w) { m.set(w, k); });
    });
    return m;
  }
  var KIND_WORDS = vocabulary(C.KINDS, {
    tefillin: ['tefilin', 'tfilin', 'tefillin shel rosh', 'phylacteries', 'תפלין'],
    mezuzah: ['mezuza', 'mezuzot', 'mezuzos', 'mezuzahs', 'מזוזות'],
    other: ['אחרת']
  });
  var RESULT_WORDS = vocabulary(C.RESULTS, {
    ok: ['kosher', 'kasher', 'good', 'תקין'],
    fixed: ['repaired', 'תוקנה'],
    replaced: ['הוחלפה'],
    bad: ['pasul', 'invalid', 'פסול', 'פסולה']
  });

  // ---------------------------------------------------------------- writing

  // A cell that a spreadsheet would take for a formula gets a leading apostrophe.
  var FORMULA_START = /^[=+\-@\t\r]/;
  var NEEDS_QUOTES = /[",\r\n]/;

  function csvCell(v) {
    var t = v === null || v === undefined ? '' : String(v);
    if (FORMULA_START.test(t)) t = "'" + t;
    return NEEDS_QUOTES.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
  }

  function csvLine(cells) {
    return cells.map(csvCell).join(',') + '\r\n';
  }

  // The items in use in the all-items view's order: by the owner's name followed by the kind key,
  // as the Hebrew collation orders them, stable.
  function order(d) {
    var owners = new Map();
    for (var p = d.people.length - 1; p >= 0; p--) owners.set(d.people[p].id, d.people[p]);
    var rows = [];
    d.items.forEach(function (i, n) {
      if (i.off) return;
      var o = i.owner ? owners.get(i.owner) || null : null;
      rows.push({ i: i, p: o, key: (o ? o.name : '') + i.kind, n: n });
    });
    var collator = new Intl.Collator('he');
    var keys = Array.from(new Set(rows.map(function (r) { return r.key; }))).sort(collator.compare);
    var rank = new Map();
    keys.forEach(function (k, n) { rank.set(k, n); });
    rows.sort(function (a, b) { return rank.get(a.key) - rank.get(b.key) || a.n - b.n; });
    return rows;
  }

  // The CSV text of the items in use: a header row, then one row per item; dates as day keys.
  function toCsv(d) {
    var t = C.today();
    var out = [csvLine(COLUMNS.map(function (c) { return c.head; }))];
    order(d).forEach(function (r) {
      var i = r.i, l = C.last(i), s = C.status(d, i, t);
      var cells = {
        kind: C.KINDS[i.kind] ? C.KINDS[i.kind].label : C.KINDS.mezuzah.label,
        owner: r.p ? r.p.name : '',
        label: i.label,
        since: i.since,
        months: i.months === null || i.months === undefined ? '' : i.months,
        date: l ? l.date : '',
        result: l && C.RESULTS[l.result] ? C.RESULTS[l.result].label : '',
        by: l ? l.by : '',
        due: s.due,
        status: STATUS_LABELS[s.st],
        note: i.note
      };
      out.push(csvLine(COLUMNS.map(function (c) { return cells[c.key]; })));
    });
    return out.join('');
  }

  // ---------------------------------------------------------------- reading

  var MESSAGES = {
    tooBig: 'הקובץ גדול מדי: אפשר לייבא גיליון של עד 10 MB.',
    empty: 'הקובץ ריק.',
    headersOnly: 'בקובץ יש רק שורת כותרות, בלי פריטים.',
    binary: 'הקובץ לא נראה כמו גיליון. שומרים את הגיליון בתור CSV ומייבאים את קובץ ה-CSV.',
    excel: 'זה קובץ Excel. שומרים אותו קודם בתור CSV (״שמירה בשם״, סוג הקובץ CSV) ומייבאים את קובץ ה-CSV.',
    noColumns: 'בשורה הראשונה לא נמצאו כותרות מוכרות. צריך לפחות עמודה ״סוג״ או ״איפה / איזה״.',
    noRows: 'אין בקובץ שורות שאפשר לייבא.'
  };

  function startsWith(bytes, sig) {
    if (bytes.length < sig.length) return false;
    for (var k = 0; k < sig.length; k++) if (bytes[k] !== sig[k]) return false;
    return true;
  }

  // The file's text: UTF-16 by its byte-order mark; UTF-8 with or without one; otherwise
  // Windows-1255. A file that is an Excel workbook or holds binary data is refused.
  function decode(bytes) {
    if (bytes.length > MAX_BYTES) return { error: MESSAGES.tooBig };
    if (startsWith(bytes, [0xFF, 0xFE]) || startsWith(bytes, [0xFE, 0xFF])) {
      var t16 = new TextDecoder(bytes[0] === 0xFF ? 'utf-16le' : 'utf-16be').decode(bytes);
      return /[\u0000-\u0008\u000E-\u001F]/.test(t16) ? { error: MESSAGES.binary } : { text: t16 };
    }
    if (startsWith(bytes, [0x50, 0x4B, 0x03, 0x04]) || startsWith(bytes, [0xD0, 0xCF, 0x11, 0xE0])) {
      return { error: MESSAGES.excel };
    }
    var controls = 0;
    for (var k = 0; k < bytes.length; k++) {
      var b = bytes[k];
      if (b === 0) return { error: MESSAGES.binary };
      if (b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 0x0C && b !== 0x1A) controls++;
    }
    if (controls > 8 && controls * 100 > bytes.length) return { error: MESSAGES.binary };
    var text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      text = new TextDecoder('windows-1255').decode(bytes);
    }
    return { text: text.charCodeAt(0) === 0xFEFF ? text.slice(1) : text };
  }

  // The separator of a line (outside quotes): the most frequent of tab, semicolon and comma;
  // comma when there is none.
  function separatorOf(line) {
    var n = { '\t': 0, ';': 0, ',': 0 }, quoted = false;
    for (var k = 0; k < line.length; k++) {
      var c = line[k];
      if (c === '"') quoted = !quoted;
      else if (!quoted && n[c] !== undefined) n[c]++;
    }
    var best = ',';
    ['\t', ';'].forEach(function (c) { if (n[c] > n[best]) best = c; });
    return best;
  }

  // Whether a row's cells name the kind or the where/which column: the header row.
  function isHeader(cells) {
    return cells.some(function (h) {
      var col = BY_HEADER.get(headerKey(h));
      return col && (col.key === 'kind' || col.key === 'label');
    });
  }

  // How many lines may stand above the header row (a title, a date, blank lines).
  var HEADER_SEARCH = 10;

  // The separator of the header line: the first of the text's first lines that, cut at its own
  // separator, names a known column; else of the first line. A first line "sep=X", as Excel
  // writes it, names it.
  function separatorOfText(lines) {
    for (var k = 0; k < lines.length; k++) {
      var sep = separatorOf(lines[k]);
      var cells = lines[k].split(sep).map(function (c) { return c.replace(/^\s*"|"\s*$/g, ''); });
      if (isHeader(cells)) return sep;
    }
    return separatorOf(lines[0]);
  }

  // The text's records: each a list of cells with the row number a spreadsheet shows (from 1).
  // Quoted cells may hold separators, doubled quotes and line breaks; a quote inside an
  // unquoted cell is taken as it is. A quote left open to the end of the text is an error.
  function records(text) {
    var firstEnd = text.search(/\r|\n/);
    var first = firstEnd < 0 ? text : text.slice(0, firstEnd);
    var sep, pos = 0;
    var hint = /^sep=(.)$/i.exec(first);
    if (hint) {
      sep = hint[1];
      pos = firstEnd < 0 ? text.length : firstEnd + (text.slice(firstEnd, firstEnd + 2) === '\r\n' ? 2 : 1);
    } else {
      sep = separatorOfText(text.slice(0, 64 * 1024).split(/\r\n|\r|\n/, HEADER_SEARCH));
    }
    var rows = [], cells = [], cell = '', n = text.length, row = 1;
    var atStart = true;
    while (pos < n) {
      var c = text[pos];
      if (atStart && c === '"') {
        var open = row, end = pos + 1, piece = '';
        for (;;) {
          var q = text.indexOf('"', end);
          if (q < 0) return { error: 'בשורה ' + open + ' נפתחו מרכאות שלא נסגרו עד סוף הקובץ.' };
          piece += text.slice(end, q);
          if (text[q + 1] === '"') { piece += '"'; end = q + 2; continue; }
          end = q + 1;
          break;
        }
        cell += piece;
        pos = end;
        atStart = false;
        continue;
      }
      if (c === sep) {
        cells.push(cell); cell = ''; atStart = true; pos++;
      } else if (c === '\r' || c === '\n') {
        cells.push(cell); cell = ''; atStart = true;
        rows.push({ row: row, cells: cells });
        cells = [];
        row++;
        pos += c === '\r' && text[pos + 1] === '\n' ? 2 : 1;
      } else {
        var stop = pos;
        while (stop < n && text[stop] !== sep && text[stop] !== '\r' && text[stop] !== '\n') stop++;
        cell += text.slice(pos, stop);
        pos = stop;
        atStart = false;
      }
    }
    if (cells.length || cell !== '' || !atStart) {
      cells.push(cell);
      rows.push({ row: row, cells: cells });
    }
    return { sep: sep, rows: rows };
  }

  // A cell's text as imported: without the apostrophe that the formula guard puts before
  // a formula character.
  function unguard(t) {
    return t.length > 1 && t[0] === "'" && FORMULA_START.test(t.slice(1)) ? t.slice(1) : t;
  }

  function pad2(n) { return n < 10 ? '0' + n : String(n); }

  function realDay(y, m, day) {
    if (y < 1000 || m < 1 || m > 12 || day < 1) return '';
    var dim = new Date(Date.UTC(y, m, 0)).getUTCDate();
    return day > dim ? '' : y + '-' + pad2(m) + '-' + pad2(day);
  }

  // A date written year-month-day, day.month.year or day/month/year (a time of day after it is
  // ignored), as a day key; '' for an empty cell; null when it is no real date.
  var ISO_DATE = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?Z?)?$/;
  var DMY_DATE = /^(\d{1,2})([./])(\d{1,2})\2(\d{4})(?: \d{1,2}:\d{2}(?::\d{2})?)?$/;
  function dateOf(t) {
    if (t === '') return '';
    var m = ISO_DATE.exec(t);
    if (m) return realDay(+m[1], +m[2], +m[3]) || null;
    m = DMY_DATE.exec(t);
    if (m) return realDay(+m[4], +m[3], +m[1]) || null;
    return null;
  }

  function shown(t) {
    return '״' + (t.length > 40 ? t.slice(0, 40) + '…' : t) + '״';
  }

  // One data row as an item to add (its owner by name), or the reason it cannot be read.
  function rowItem(get) {
    var kindText = get('kind'), label = get('label');
    if (kindText === '' && label === '') return { problem: 'אין בשורה סוג ואין איפה / איזה' };
    var kind = kindText === '' ? 'mezuzah' : KIND_WORDS.get(kindText.toLowerCase());
    if (!kind) return { problem: 'סוג לא מוכר: ' + shown(kindText) };
    var since = dateOf(get('since'));
    if (since === null) return { problem: 'תאריך לא תקין בעמודה ״' + COLUMNS[3].head + '״: ' + shown(get('since')) };
    var monthsText = get('months'), months = null;
    if (monthsText !== '') {
      months = Number(monthsText.replace(',', '.'));
      if (!isFinite(months)) return { problem: 'מספר חודשים לא תקין: ' + shown(monthsText) };
    }
    var date = dateOf(get('date'));
    if (date === null) return { problem: 'תאריך לא תקין בעמודה ״' + COLUMNS[5].head + '״: ' + shown(get('date')) };
    var resultText = get('result'), by = get('by');
    var result = resultText === '' ? 'ok' : RESULT_WORDS.get(resultText.toLowerCase());
    if (!result) return { problem: 'תוצאה לא מוכרת: ' + shown(resultText) };
    if (!date && (resultText !== '' || by !== '')) return { problem: 'יש תוצאה או מי בדק, בלי תאריך בדיקה' };
    var it = C.item({
      kind: kind, label: label, note: get('note'), since: since, months: months,
      checks: date ? [{ date: date, by: by, result: result, note: '', cost: 0 }] : []
    });
    return { item: it, ownerName: C.clean(get('owner'), 60) };
  }

  function peopleByName(d) {
    var m = new Map();
    d.people.forEach(function (p) { if (!m.has(p.name)) m.set(p.name, p); });
    return m;
  }

  function number(n) {
    return new Intl.NumberFormat('he-IL').format(n);
  }

  // Reads a file's bytes against the document d and tells what importing it would do, without
  // changing anything: { error } for a file that cannot be used at all, otherwise
  // { adds: [{item, ownerName}], newPeople, problems: [{row, text}], refused: [texts],
  //   columns: [headers used], unused: [headers not used] }.
  function plan(d, bytes) {
    var dec = decode(bytes);
    if (dec.error) return { error: dec.error };
    if (!/\S/.test(dec.text)) return { error: MESSAGES.empty };
    var rec = records(dec.text);
    if (rec.error) return { error: rec.error };
    var rows = rec.rows.filter(function (r) { return r.cells.some(function (c) { return c.trim() !== ''; }); });
    if (!rows.length) return { error: MESSAGES.empty };

    // the header row is the first that names a known column; rows above it are titles
    var top = 0;
    while (top < rows.length - 1 && top < HEADER_SEARCH - 1 && !isHeader(rows[top].cells)) top++;
    if (!isHeader(rows[top].cells)) top = 0;
    var head = rows[top], at = {}, columns = [], unused = [];
    head.cells.forEach(function (h, n) {
      var col = BY_HEADER.get(headerKey(h));
      if (col && !col.computed && at[col.key] === undefined) {
        at[col.key] = n;
        columns.push(h.trim());
      } else if (!col && h.trim() !== '') {
        unused.push(h.trim());
      }
    });
    if (at.kind === undefined && at.label === undefined) return { error: MESSAGES.noColumns };
    if (rows.length === top + 1) return { error: MESSAGES.headersOnly };

    var names = peopleByName(d), added = new Set();
    var roomItems = Math.max(0, MAX_ITEMS - d.items.length);
    var roomPeople = Math.max(0, MAX_PEOPLE - d.people.length);
    var adds = [], problems = [], overItems = 0, overPeople = 0;
    for (var r = top + 1; r < rows.length; r++) {
      var cells = rows[r].cells;
      var one = rowItem(function (key) {
        var n = at[key];
        return n === undefined || n >= cells.length ? '' : unguard(cells[n].trim());
      });
      if (one.problem) { problems.push({ row: rows[r].row, text: one.problem }); continue; }
      if (adds.length >= roomItems) { overItems++; continue; }
      var o = one.ownerName;
      if (o && !names.has(o) && !added.has(o)) {
        if (added.size >= roomPeople) { overPeople++; continue; }
        added.add(o);
      }
      adds.push(one);
    }
    var refused = [];
    if (overItems) refused.push(number(overItems) + ' שורות לא ייובאו: ברשימה יכולים להיות עד ' + number(MAX_ITEMS) + ' פריטים.');
    if (overPeople) refused.push(number(overPeople) + ' שורות לא ייובאו: ברשימה יכולים להיות עד ' + number(MAX_PEOPLE) + ' אנשים ומקומות.');
    return { adds: adds, newPeople: added.size, problems: problems, refused: refused, columns: columns, unused: unused };
  }

  // Adds a plan's items to the document d in place: owners found by name among d's people now,
  // or made. Gives the numbers of items and people added. Records made in one millisecond
  // differ only in uid's random part, so each new identifier also carries its running number.
  function apply(d, p) {
    var names = peopleByName(d), people = 0, items = 0;
    var room = Math.max(0, MAX_ITEMS - d.items.length);
    p.adds.forEach(function (a) {
      if (items >= room) return;
      var owner = '';
      if (a.ownerName) {
        var who = names.get(a.ownerName);
        if (!who) {
          if (d.people.length >= MAX_PEOPLE) return;
          who = C.person({ id: C.uid() + people.toString(36), name: a.ownerName });
          d.people.push(who);
          names.set(who.name, who);
          people++;
        }
        owner = who.id;
      }
      var it = C.item(a.item);
      it.id = C.uid() + items.toString(36);
      it.owner = owner;
      d.items.push(it);
      items++;
    });
    return { items: items, people: people };
  }

  // ---------------------------------------------------------------- the scribe list as Word

  var NAVY = '0B1D49', MUTED = '5A6788', LATE = 'B3261E', GROUP = 'F2F5FB';

  function run(text, o) {
    var r = { text: text };
    if (o) for (var k in o) r[k] = o[k];
    return r;
  }
  function cell(paras, shade) {
    var c = { paras: paras };
    if (shade) c.shade = shade;
    return c;
  }

  // The checklist of the printed scribe list, for /api/docx: the same title, header lines,
  // columns, rows and owner groups, the table's header row repeated on each page.
  function scribeDoc(d, ids) {
    var t = C.today();
    var pick = Array.isArray(ids) ? new Set(ids) : null;
    var rows = C.list(d, t).filter(function (e) { return pick ? pick.has(e.i.id) : e.s.st !== 'ok'; });
    var groups = new Map();
    rows.forEach(function (e) {
      var key = e.p ? e.p.id : '';
      if (!groups.has(key)) groups.set(key, { p: e.p, rows: [] });
      groups.get(key).rows.push(e);
    });
    var s = d.settings;
    var lines = [s.name];
    if (s.sofer) lines.push('הסופר: ' + s.sofer + (s.soferPhone ? ' \u00B7 ' + s.soferPhone : ''));
    lines.push(C.dShow(t) + ' \u00B7 ' + C.heb(t));

    var headCells = ['#', 'מה', 'נבדק לאחרונה', 'מצב', 'תוצאת הבדיקה', 'הערות'].map(function (h) {
      return cell([[run(h, { b: true, color: 'FFFFFF', size: 10 })]], NAVY);
    });
    var table = [headCells];
    var showGroups = !(groups.size === 1 && groups.has(''));
    var n = 0;
    groups.forEach(function (g) {
      if (showGroups) {
        // a table cell cannot span the row: the name stands in the wide column
        var name = [run(g.p ? g.p.name : 'בלי שם', { b: true, color: NAVY })];
        if (g.p && g.p.phone) name.push(run(' ' + g.p.phone, { color: NAVY }));
        table.push([0, 1, 2, 3, 4, 5].map(function (k) { return cell(k === 1 ? [name] : [], GROUP); }));
      }
      g.rows.forEach(function (e) {
        var i = e.i, l = C.last(i);
        // without the kind's emoji, which a word processor may lack a font for
        var what = [[run(C.title(i), { b: true })]];
        if (i.note) what.push([run(i.note, { size: 9, color: MUTED })]);
        var seen = l ? [[run(C.dShow(l.date))]] : [[run('—')]];
        if (l && l.by) seen.push([run(l.by, { size: 9, color: MUTED })]);
        var late = e.s.st === 'late';
        table.push([
          cell([[run(String(++n))]]),
          cell(what),
          cell(seen),
          cell([[run(C.leftText(e.s), late ? { b: true, color: LATE, size: 10 } : { size: 10 })]]),
          cell([[run('☐ כשר ☐ תוקן ☐ פסול', { size: 9, color: MUTED })]]),
          cell([])
        ]);
      });
    });
    return {
      title: 'רשימה לסופר',
      credit: C.CREDIT,
      blocks: [
        { t: 'h1', runs: [run('רשימה לבדיקה אצל הסופר', { color: NAVY })] },
        { t: 'p', runs: [run(lines.join('\n'), { color: MUTED, size: 11 })], space: 8 },
        { t: 'table', rows: table, head: true, widths: [5, 25, 16, 17, 20, 17] }
      ]
    };
  }

  return {
    MAX_BYTES: MAX_BYTES, MESSAGES: MESSAGES, COLUMNS: COLUMNS.map(function (c) { return c.head; }),
    toCsv: toCsv, line: csvLine, order: order, decode: decode, records: records, dateOf: dateOf,
    plan: plan, apply: apply, scribeDoc: scribeDoc
  };
})();

if (typeof module === 'object' && module !== null) module.exports = Sheet;

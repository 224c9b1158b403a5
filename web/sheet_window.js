// The main window's spreadsheet and Word actions: the register to a CSV file (all-items view),
// a CSV file into the register after a preview (settings view), and the scribe list as a Word
// file (scribe list dialog). The page script hands over its document and hooks with attach().
var SheetWindow = (function () {
  "use strict";
  var $ = Base.$;

  // page: { doc() the document in memory, picked() the ticked ids of the scribe list,
  //         changed() saves at once and redraws, err(e), folder(), savedIn(what) the message that a
  //         file was saved in the output folder, snapshot() a copy of the document to go back to,
  //         offerUndo(before, text) shows text with a way back to before }
  function attach(page) {
    var pending = null;

    function saved(what) {
      Base.toast(page.savedIn(what), [{ label: "📁 לתיקייה", run: page.folder }]);
    }

    $("aCsv").addEventListener("click", function () {
      var d = page.doc();
      if (!d.items.some(function (i) { return !i.off; })) { Base.toast("אין פריטים בשימוש.", null, true); return; }
      Base.api("/api/csv", { name: "רשימת תפילין ומזוזות", text: Sheet.toCsv(d) }).then(function () {
        saved("הגיליון");
      }, page.err);
    });

    $("sWord").addEventListener("click", function () {
      var ids = page.picked();
      if (!ids.length) return;
      Base.busy("מכינים קובץ Word...");
      Base.api("/api/docx", { name: "רשימה לסופר " + Core.dShow(Core.today()), doc: Sheet.scribeDoc(page.doc(), ids) }).then(function () {
        Base.busy("");
        saved("קובץ ה-Word");
      }, page.err);
    });

    $("sImport").addEventListener("click", function () {
      $("sImportFile").value = "";
      $("sImportFile").click();
    });
    $("sImportFile").addEventListener("change", function () {
      var file = this.files && this.files[0];
      if (!file) return;
      var bad = function (text) { Base.toast(text, null, true); };
      if (file.size > Sheet.MAX_BYTES) { bad(Sheet.MESSAGES.tooBig); return; }
      file.arrayBuffer().then(function (buf) {
        var p = Sheet.plan(page.doc(), new Uint8Array(buf));
        if (p.error) { bad(p.error); return; }
        preview(file.name, p);
      }, function () { bad("לא הצלחנו לקרוא את הקובץ."); });
    });

    function line(text) {
      var el = document.createElement("div");
      el.textContent = text;
      return el;
    }

    // "one item" / "N items", and the like
    function count(n, one, many) {
      return n === 1 ? one : n + " " + many;
    }
    // "N items and M people", with the words for one
    function howMany(items, people, verb) {
      return (items === 1 ? verb[0] + " פריט אחד" : verb[1] + " " + items + " פריטים") +
        (people === 1 ? " ואיש או מקום חדש אחד" : people ? " ו-" + people + " אנשים ומקומות חדשים" : "");
    }

    // What a preview or an import changes, one sentence a kind: [new items and people, checks,
    // notes, phones]; tense is 0 for what will be done, 1 for what was done.
    function changes(n, tense) {
      var out = [];
      if (n.items) out.push(howMany(n.items, n.people, tense ? ["נוסף", "נוספו"] : ["יתווסף", "יתווספו"]));
      if (n.checks) out.push(count(n.checks, "פריט אחד", "פריטים") + " שכבר ברשימה " +
        (tense ? (n.checks === 1 ? "קיבל" : "קיבלו") : (n.checks === 1 ? "יקבל" : "יקבלו")) + " בדיקה");
      if (n.notes) out.push(count(n.notes, "פריט אחד", "פריטים") + " שכבר ברשימה " +
        (tense ? (n.notes === 1 ? "קיבל" : "קיבלו") : (n.notes === 1 ? "יקבל" : "יקבלו")) + " הערה");
      if (n.phones) out.push(n.phones === 1 ? (tense ? "נרשם טלפון אחד" : "יירשם טלפון אחד") :
        (tense ? "נרשמו " : "יירשמו ") + n.phones + " טלפונים");
      return out;
    }

    var SHOWN = 1000;
    // One part of the list: a heading and its lines, open or folded.
    function part(box, heading, lines, open) {
      if (!lines.length) return;
      var d = document.createElement("details"), s = document.createElement("summary");
      d.open = !!open;
      s.textContent = heading;
      d.appendChild(s);
      var frag = document.createDocumentFragment();
      lines.slice(0, SHOWN).forEach(function (t) { frag.appendChild(line(t)); });
      if (lines.length > SHOWN) frag.appendChild(line("ועוד " + (lines.length - SHOWN) + "…"));
      d.appendChild(frag);
      box.appendChild(d);
    }
    function named(e) {
      return "שורה " + e.row + ": " + e.title + (e.owner ? " (" + e.owner + ")" : "");
    }
    function checkText(c) {
      return Core.dShow(c.date) + " " + Core.RESULTS[c.result].label;
    }

    function preview(name, p) {
      pending = p;
      var n = { items: p.added.length, people: p.newPeople, checks: p.gaining.length,
        notes: p.gaining.concat(p.same).filter(function (e) { return e.note; }).length, phones: p.phones };
      var said = changes(n, 0), same = p.same.length;
      var sameText = same ? count(same, "פריט אחד", "פריטים") + " כבר ברשימה כמו בקובץ" : "";
      $("xText").textContent = "מהקובץ ״" + name + "״ " + (said.length ?
        said.join(", ") + "." + (sameText ? " " + sameText + "." : "") + " מה שכבר יש נשאר." :
        "אין מה להוסיף." + (sameText ? " " + sameText + "." : ""));
      $("xCols").textContent = "עמודות: " + p.columns.join(", ") + (p.unused.length ? ". לא נלקחו: " + p.unused.join(", ") : "") +
        ". הקובץ נקרא בקידוד " + p.encoding +
        (p.replaced ? (p.replaced === 1 ? "; תו אחד לא נקרא והוחלף ב-\uFFFD" : "; " + p.replaced + " תווים לא נקראו והוחלפו ב-\uFFFD") : "") + ".";
      sample(p.sample);
      var box = $("xList");
      box.textContent = "";
      p.refused.forEach(function (t) { box.appendChild(line(t)); });
      var row = function (q) { return "שורה " + q.row + ": " + q.text; };
      part(box, p.problems.length === 1 ? "שורה אחת לא נקראה:" : p.problems.length + " שורות לא נקראו:", p.problems.map(row), true);
      part(box, p.notes.length === 1 ? "הערה אחת על מה שנקרא:" : p.notes.length + " הערות על מה שנקרא:", p.notes.map(row), true);
      part(box, "חדשים (" + p.added.length + "):", p.added.map(named));
      part(box, "יקבלו בדיקה (" + p.gaining.length + "):", p.gaining.map(function (e) { return named(e) + ": " + checkText(e.check); }));
      part(box, "כבר ברשימה (" + same + "):", p.same.map(function (e) { return named(e) + (e.note ? ": תתווסף הערה" : ""); }));
      box.hidden = !box.firstChild;
      $("xGo").hidden = !said.length;
      Base.open("xDlg");
    }

    // The first rows as read, so that a file read wrongly is seen before anything is stored.
    function sample(s) {
      var box = $("xRows");
      box.textContent = "";
      var table = document.createElement("table");
      [s.head].concat(s.rows).forEach(function (cells, n) {
        var tr = document.createElement("tr");
        cells.forEach(function (c) {
          var td = document.createElement(n ? "td" : "th");
          td.textContent = c;
          tr.appendChild(td);
        });
        table.appendChild(tr);
      });
      box.appendChild(line(s.rows.length === 1 ? "כך נקראה השורה הראשונה:" : "כך נקראו השורות הראשונות:"));
      box.appendChild(table);
      box.hidden = false;
    }

    $("xGo").addEventListener("click", function () {
      var p = pending;
      pending = null;
      if (!p) return;
      // the whole import is one step of the window's undo
      var before = page.snapshot();
      var r = Sheet.apply(page.doc(), p);
      Base.close("xDlg");
      page.changed();
      var said = changes(r, 1);
      page.offerUndo(before, said.length ? "✓ " + said.join(", ") + "." : "לא היה מה להוסיף.");
    });
  }

  return { attach: attach };
})();

// The main window's spreadsheet and Word actions: the register to a CSV file (all-items view),
// a CSV file into the register after a preview (settings view), and the scribe list as a Word
// file (scribe list dialog). The page script hands over its document and hooks with attach().
var SheetWindow = (function () {
  "use strict";
  var $ = Base.$;

  // page: { doc() the document in memory, picked() the ticked ids of the scribe list,
  //         changed() saves at once and redraws, err(e), folder(), savedIn(what) the message that a
  //         file was saved in the output folder }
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

    // "N items and M people", with the words for one
    function howMany(items, people, verb) {
      return (items === 1 ? verb[0] + " פריט אחד" : verb[1] + " " + items + " פריטים") +
        (people === 1 ? " ואיש או מקום חדש אחד" : people ? " ו-" + people + " אנשים ומקומות חדשים" : "");
    }

    function preview(name, p) {
      pending = p;
      var n = p.adds.length;
      $("xText").textContent = "מהקובץ ״" + name + "״ " +
        (n ? howMany(n, p.newPeople, ["יתווסף", "יתווספו"]) + ". מה שכבר יש נשאר." : "אין מה להוסיף.");
      $("xCols").textContent = "עמודות: " + p.columns.join(", ") + (p.unused.length ? ". לא נלקחו: " + p.unused.join(", ") : "") + ".";
      var box = $("xList");
      box.textContent = "";
      p.refused.forEach(function (t) { box.appendChild(line(t)); });
      if (p.problems.length) {
        box.appendChild(line(p.problems.length === 1 ? "שורה אחת לא נקראה:" : p.problems.length + " שורות לא נקראו:"));
        var frag = document.createDocumentFragment();
        p.problems.forEach(function (q) { frag.appendChild(line("שורה " + q.row + ": " + q.text)); });
        box.appendChild(frag);
      }
      box.hidden = !box.firstChild;
      $("xGo").hidden = !n;
      Base.open("xDlg");
    }

    $("xGo").addEventListener("click", function () {
      var p = pending;
      pending = null;
      if (!p) return;
      var r = Sheet.apply(page.doc(), p);
      Base.close("xDlg");
      page.changed();
      Base.toast("✓ " + howMany(r.items, r.people, ["נוסף", "נוספו"]) + ".");
    });
  }

  return { attach: attach };
})();

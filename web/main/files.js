// Files and backups: the calendar file, backup files, the automatic backups, and a damaged
// stored register.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  $("icsBtn").addEventListener("click", function () {
    if (!S.D.items.length) { Base.toast("עוד אין פריטים.", null, true); return; }
    Base.api("/api/textfile", { name: "בדיקת תפילין ומזוזות", ext: ".ics", text: Core.ics(S.D) }).then(function () {
      Base.toast("נשמר קובץ יומן. לוחצים עליו פעמיים, והתאריכים נכנסים ליומן (Outlook או גוגל), עם תזכורת שבוע לפני.",
        [{ label: "📁 לתיקייה", run: M.folder }]);
    }, M.err);
  });

  $("bkBtn").addEventListener("click", function () {
    $("bkList").hidden = true;
    Base.open("bkDlg");
  });
  $("bkSave").addEventListener("click", function () {
    Base.api("/api/backupfile", { name: "גיבוי תפילין ומזוזות", data: S.D }).then(function () {
      Base.toast(M.savedIn("קובץ הגיבוי"), [{ label: "📁 לתיקייה", run: M.folder }]);
    }, M.err);
  });
  $("bkOpen").addEventListener("click", function () {
    $("bkFile").value = "";
    $("bkFile").click();
  });
  $("bkFile").addEventListener("change", function () {
    var file = this.files && this.files[0];
    if (!file) return;
    var bad = function () { Base.toast("הקובץ לא נראה כמו קובץ גיבוי.", null, true); };
    file.text().then(function (text) {
      var v;
      try { v = JSON.parse(text); } catch (e) { bad(); return; }
      restore(v, "בקובץ");
    }, bad);
  });
  $("bkAuto").addEventListener("click", function () {
    Base.api("/api/backups").then(function (list) {
      list = Array.isArray(list) ? list : [];
      var box = $("bkList");
      box.innerHTML = list.length ? list.slice(0, 12).map(function (b) {
        return '<button type="button" class="btn sbtn" data-day="' + esc(b.day) + '">' + esc(Core.dShow(b.day)) + "</button>";
      }).join("") : '<p class="mini">עוד אין גיבויים אוטומטיים.</p>';
      box.hidden = false;
    }, M.err);
  });
  $("bkList").addEventListener("click", function (e) {
    var b = e.target.closest("[data-day]");
    if (!b) return;
    var day = b.getAttribute("data-day");
    Base.api("/api/backupread", { day: day }).then(function (v) {
      restore(v, "בגיבוי מ-" + Core.dShow(day));
    }, M.err);
  });
  function restore(d, from) {
    var n = Core.normalize(d);
    Base.ask("לחזור לגיבוי?", from + ": " + M.items(n.items.length) + ". מה שיש עכשיו יוחלף.", "📥 לחזור לגיבוי", function () {
      var before = M.snapshot();
      S.D = n;
      M.save(true);
      Base.close("bkDlg");
      M.draw();
      M.offerUndo(before, "✓ הגיבוי נטען.");
    });
  }

  // A stored register that could not be read: say so and offer the newest automatic backup
  // (the server keeps the damaged file aside before anything is saved over it).
  M.offerBackup = function () {
    Base.ask("לא הצלחנו לקרוא את הרשימה השמורה",
      "הקובץ של הרשימה פגום, ולכן לא מוצג כאן כלום. הקובץ הפגום נשמר בצד לפני השמירה הבאה. אפשר לחזור לגיבוי האוטומטי האחרון.",
      "📥 לגיבוי האחרון", latestBackup);
  };
  function latestBackup() {
    Base.api("/api/backups").then(function (list) {
      if (!Array.isArray(list) || !list.length) {
        Base.toast("אין גיבוי אוטומטי. אפשר לפתוח קובץ גיבוי בכפתור \"🛟 גיבוי\".", null, true);
        return;
      }
      var day = list[0].day;
      return Base.api("/api/backupread", { day: day }).then(function (v) { restore(v, "בגיבוי מ-" + Core.dShow(day)); });
    }).catch(M.err);
  }
})(Main);

// The scribe's picks: the list of items to take to the scribe, printed, as PDF, or recorded as
// all checked and fine.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc;
  var pickRows = M.windowed($("sList"), $("sList"), 6, M.gridGap, 39);
  function pickRow(r) {
    var e = r.e, name = e.p ? e.p.name : "";
    return '<label class="pk" data-id="' + esc(e.i.id) + '"><input type="checkbox" data-n="' + r.n + '" value="' + esc(e.i.id) + '"' + (r.on ? " checked" : "") + ">" +
      '<span class="t">' + M.kindEmoji(e.i.kind) + " <b>" + esc(Core.title(e.i)) + "</b>" +
      (name ? ' <span class="mini">' + esc(name) + "</span>" : "") + "</span>" + M.chip(e.s, e.i) + "</label>";
  }
  // the rows the search leaves; the ticks of the others are kept
  function shown() {
    var q = $("sQ").value.trim();
    return q ? S.PICK.filter(function (r) { return M.matches(r.e.i, r.e.p ? r.e.p.name : "", q); }) : S.PICK;
  }
  function count() {
    var n = M.picked().length, rows = shown();
    $("sCount").textContent = "מסומנים: " + M.items(n) + (rows.length < S.PICK.length ? ". מוצגים " + rows.length + " מתוך " + S.PICK.length + "." : ".");
  }
  function drawPicks() {
    var rows = shown();
    if (rows.length) pickRows.show(rows, pickRow);
    else pickRows.clear('<p class="empty"><b>לא נמצאו פריטים</b></p>');
    count();
  }
  M.picked = function () {
    return S.PICK.filter(function (r) { return r.on; }).map(function (r) { return r.e.i.id; });
  };
  $("soferBtn").addEventListener("click", function () {
    if (!S.D.items.length) { Base.toast("עוד אין פריטים.", null, true); return; }
    S.PICK = Core.list(S.D).map(function (e, n) { return { e: e, n: n, on: M.needs(e) }; });
    $("sList").scrollTop = 0;
    $("sQ").value = "";
    Base.open("sDlg");
    drawPicks();
  });
  $("sQ").addEventListener("input", function () { $("sList").scrollTop = 0; drawPicks(); });
  $("sList").addEventListener("change", function (e) {
    var n = e.target.getAttribute("data-n");
    if (n !== null && S.PICK[n]) S.PICK[n].on = e.target.checked;
    count();
  });
  // the buttons tick what the search shows
  function tickAll(on) {
    shown().forEach(function (r) { r.on = on; });
    count();
    var all = $("sList").querySelectorAll("input[type=checkbox]");
    for (var i = 0; i < all.length; i++) all[i].checked = on;
  }
  $("sAll").addEventListener("click", function () { tickAll(true); });
  $("sNone").addEventListener("click", function () { tickAll(false); });
  $("sPrint").addEventListener("click", function () {
    var ids = M.picked();
    if (!ids.length) return;
    Base.api("/api/print", { data: { data: S.D, ids: ids }, parts: [] }).catch(M.err);
  });
  $("sPdf").addEventListener("click", function () {
    var ids = M.picked();
    if (!ids.length) return;
    Base.busy("מכינים PDF...");
    Base.api("/api/pdf", { name: "רשימה לסופר " + Core.dShow(Core.today()), data: { data: S.D, ids: ids }, parts: [] }).then(function () {
      Base.busy("");
      Base.toast(M.savedIn("קובץ ה-PDF"), [{ label: "📁 לתיקייה", run: M.folder }]);
    }, M.err);
  });
  $("sDone").addEventListener("click", function () {
    var ids = M.picked();
    if (!ids.length) return;
    var n = ids.length, sofer = S.D.settings.sofer;
    var marked = n === 1 ? "פריט אחד יסומן כנבדק היום" : M.items(n) + " יסומנו כנבדקו היום";
    Base.ask("לרשום שכולם נבדקו היום וכשרים?",
      marked + (sofer ? " אצל " + sofer : "") + ". מה שתוקן או הוחלף אפשר לשנות אחר כך בכרטיס.",
      "✓ לרשום", function () {
        var t = Core.today(), before = M.snapshot();
        ids.forEach(function (id) {
          var i = M.itemById(id);
          if (!i) return;
          i.checks.push(Core.check({ date: t, by: S.D.settings.sofer, result: "ok", note: "", cost: 0 }));
          i.checks.sort(M.byDate);
        });
        M.save();
        Base.close("sDlg");
        M.draw();
        M.offerUndo(before, n === 1 ? "✓ נרשמה בדיקה אחת." : "✓ נרשמו " + M.checks(n) + ".");
      }, null, { calm: true });
  });
})(Main);

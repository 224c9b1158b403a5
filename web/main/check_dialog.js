// The check dialog: recording a check of one item.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc, RES = Core.RESULTS;
  $("cRes").innerHTML = Object.keys(RES).map(function (k) {
    // each read once, by its own name (the visible text repeats it)
    var name = esc(RES[k].emoji + " " + RES[k].label);
    return '<label><input type="radio" name="res" value="' + esc(k) + '" aria-label="' + name + '"><span aria-hidden="true">' + name + "</span></label>";
  }).join("");
  function nextText() {
    if (!S.CK) return;
    var k = M.dayField("cDate", true);
    if (k === null) { $("cNext").textContent = M.BAD_DAY; return; }
    k = k || Core.today();
    var m = Core.months(S.D, S.CK);
    var due = Core.addMonths(k, m);
    if (M.rval("res") === "bad") { $("cNext").textContent = "פריט שנמצא פסול יסומן ״" + M.PASUL + "״ עד שתירשם בדיקה אחרת."; return; }
    $("cNext").textContent = "הבדיקה הבאה תהיה בעוד " + Core.countOf(m, "חודש אחד", "חודשיים", "חודשים") + ": " + Core.dShow(due) + " (" + Core.heb(due) + ").";
  }
  M.openCheck = function (i) {
    S.CK = i;
    $("cT").textContent = "✓ נבדק: " + M.rowName(i);
    Base.fieldError("cDate", "");
    var last = Core.last(i);
    $("cDate").value = Core.dShow(Core.today());
    $("cBy").value = last && last.by ? last.by : S.D.settings.sofer;
    M.setR("res", "ok");
    $("cNote").value = "";
    $("cCost").value = "";
    nextText();
    Base.open("cDlg");
  };
  $("cDate").addEventListener("input", nextText);
  $("cDate").addEventListener("change", nextText);
  $("cRes").addEventListener("change", nextText);
  $("cSave").addEventListener("click", function () {
    var i = S.CK;
    if (!i) return;
    var day = M.dayField("cDate");
    if (day === null) { M.refuseDay("cDate"); return; }
    day = day || Core.today();
    if (day > Core.today()) {
      Base.ask("לרשום בדיקה בתאריך עתידי?", Core.dShow(day) + " עוד לא הגיע. לרשום את הבדיקה בתאריך הזה?", "✓ לרשום",
               function () { saveCheck(i, day); }, null, { calm: true });
      return;
    }
    saveCheck(i, day);
  });
  function saveCheck(i, day) {
    var D = S.D, by = $("cBy").value, refocus = M.rowFocus(M.rowBox(), i.id);
    i.checks.push(Core.check({
      date: day, by: by, result: M.rval("res") || "ok",
      note: $("cNote").value, cost: $("cCost").value
    }));
    i.checks.sort(M.byDate);
    var who = Core.clean(by, 60);
    if (!D.settings.sofer && who) D.settings.sofer = who;
    var said = Core.isPasul(i)
      ? function () { Base.toast("⚠️ נרשם: " + Core.title(i) + " נמצא פסול. צריך להחליף אותו.", null, true); }
      : function () { Base.toast("✓ נרשם. הבדיקה הבאה: " + Core.dShow(Core.status(D, i).due)); };
    M.save(false, said);  // said once stored: a window whose save is refused never shows it done
    Base.close("cDlg");
    M.draw();
    refocus();
  }
})(Main);

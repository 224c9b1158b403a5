// The check dialog: recording a check of one item.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc, RES = Core.RESULTS;
  $("cRes").innerHTML = Object.keys(RES).map(function (k) {
    return '<label><input type="radio" name="res" value="' + esc(k) + '"><span>' + RES[k].emoji + " " + esc(RES[k].label) + "</span></label>";
  }).join("");
  function nextText() {
    if (!S.CK) return;
    var k = M.dayField("cDate");
    if (k === null) { $("cNext").textContent = M.BAD_DAY; return; }
    k = k || Core.today();
    var m = Core.months(S.D, S.CK);
    var due = Core.addMonths(k, m);
    $("cNext").textContent = "הבדיקה הבאה תהיה בעוד " + m + " חודשים: " + Core.dShow(due) + " (" + Core.heb(due) + ").";
  }
  M.openCheck = function (i) {
    S.CK = i;
    $("cT").textContent = "✓ נבדק: " + Core.title(i);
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
  $("cSave").addEventListener("click", function () {
    var i = S.CK;
    if (!i) return;
    var day = M.dayField("cDate");
    if (day === null) { M.refuseDay("cDate"); return; }
    day = day || Core.today();
    if (day > Core.today()) {
      Base.ask("לרשום בדיקה בתאריך עתידי?", Core.dShow(day) + " עוד לא הגיע. לרשום את הבדיקה בתאריך הזה?", "✓ לרשום",
               function () { saveCheck(i, day); });
      return;
    }
    saveCheck(i, day);
  });
  function saveCheck(i, day) {
    var D = S.D, by = $("cBy").value;
    i.checks.push(Core.check({
      date: day, by: by, result: M.rval("res") || "ok",
      note: $("cNote").value, cost: $("cCost").value
    }));
    i.checks.sort(M.byDate);
    var who = Core.clean(by, 60);
    if (!D.settings.sofer && who) D.settings.sofer = who;
    M.save();
    Base.close("cDlg");
    M.draw();
    Base.toast("✓ נרשם. הבדיקה הבאה: " + Core.dShow(Core.status(D, i).due));
  }
})(Main);

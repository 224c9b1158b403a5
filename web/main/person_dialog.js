// The person dialog: a person or place, new or being edited.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$;
  // then: called with the saved person (the item dialog's "new name" choice)
  M.openPerson = function (p, then) {
    S.PE = p;
    S.afterP = then || null;
    $("pT").textContent = p ? "✏️ " + p.name : "➕ שם חדש";
    $("gName").value = p ? p.name : "";
    $("gPhone").value = p ? p.phone : "";
    $("gNote").value = p ? p.note : "";
    Base.fieldError("gName", "");
    $("gDel").hidden = !p;
    Base.open("pDlg");
  };
  $("gSave").addEventListener("click", function () {
    var name = Core.clean($("gName").value, 60);
    if (!name) {
      Base.fieldError("gName", "כותבים שם: של איש, של משפחה או של מקום.");
      $("gName").focus();
      return;
    }
    Base.fieldError("gName", "");
    var PE = S.PE, D = S.D;
    var rec = Core.person({ id: PE ? PE.id : "", name: name, phone: $("gPhone").value, note: $("gNote").value });
    var at = PE ? D.people.indexOf(PE) : -1;
    if (at >= 0) D.people[at] = rec;
    else D.people.push(rec);
    M.save();
    Base.close("pDlg");
    var then = S.afterP;
    S.afterP = null;
    if (then) then(rec);
    M.draw();
  });
  $("gDel").addEventListener("click", function () {
    var p = S.PE;
    if (!p) return;
    var n = S.D.items.filter(function (i) { return i.owner === p.id; }).length;
    var kept = n === 1 ? "הפריט שלו יישאר, בלי שם." : n === 2 ? "שני הפריטים שלו יישארו, בלי שם." : n + " הפריטים שלו יישארו, בלי שם.";
    Base.ask("למחוק את " + p.name + "?", n > 0 ? kept : "אין לו פריטים.", "🗑 מחיקה", function () {
      var before = M.snapshot();
      var at = S.D.people.indexOf(p);
      if (at >= 0) S.D.people.splice(at, 1);
      S.D = Core.normalize(S.D);
      M.save();
      Base.close("pDlg");
      M.draw();
      M.offerUndo(before, "🗑 נמחק: " + p.name + ".");
    });
  });
})(Main);

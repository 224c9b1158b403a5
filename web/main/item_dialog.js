// The item dialog: a new item or one being edited, with its past checks.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$, esc = Core.esc, RES = Core.RESULTS;
  var CHIPS = {
    tefillin: ["של ראש", "של יד", "של ראש ושל יד", "רבנו תם"],
    other: ["מגילה", "ספר תורה"]
  };
  function ownerOptions() {
    $("fOwner").innerHTML = '<option value="">—</option>' + M.ownerOptionsHTML() + '<option value="+">➕ שם חדש…</option>';
  }
  function drawChips(kind) {
    var list = kind === "mezuzah" ? Core.PLACES : (CHIPS[kind] || CHIPS.other);
    $("fChips").innerHTML = list.map(function (t) {
      return '<button type="button" data-chip="' + esc(t) + '">' + esc(t) + "</button>";
    }).join("");
  }
  function drawHist(i) {
    var h = $("fHist");
    if (!S.EDIT || !i.checks.length) { h.innerHTML = ""; return; }
    var lines = [];
    for (var n = i.checks.length - 1; n >= 0; n--) {
      var c = i.checks[n], r = RES[c.result] || { emoji: "", label: "" };
      var small = [c.by, c.note, c.cost > 0 ? Core.money(c.cost) : ""].filter(Boolean).map(esc).join(" · ");
      lines.push('<div class="hl"><b>' + esc(Core.dShow(c.date)) + "</b><span>" + r.emoji + " " + esc(r.label) +
        '</span><span class="mini">' + small + '</span><button type="button" class="ib" data-del="' + n +
        '" aria-label="' + esc("מחיקת הבדיקה מ-" + Core.dShow(c.date)) + '" title="מחיקת הבדיקה">✕</button></div>');
    }
    h.innerHTML = '<div class="fld"><span class="lab">בדיקות קודמות</span><div class="hist">' + lines.join("") + "</div></div>";
  }
  function fillItem(i, ownerId) {
    var D = S.D;
    var rec = i || Core.item({ kind: "mezuzah", owner: ownerId || (D.people.length ? D.people[0].id : "") });
    ownerOptions();
    M.setR("kind", rec.kind);
    drawChips(rec.kind);
    $("iT").textContent = i ? "✏️ " + Core.title(i) : "➕ פריט חדש";
    $("fOwner").value = rec.owner;
    if ($("fOwner").value !== rec.owner) $("fOwner").value = "";
    $("fLabel").value = rec.label;
    $("fSince").value = M.showDay(rec.since);
    Base.fieldError("fSince", "");
    $("fMonths").value = rec.months == null ? "" : rec.months;
    $("fNote").value = rec.note;
    $("fOff").checked = !!rec.off;
    $("fDel").hidden = !i;
    $("fCheck").hidden = !i;
    drawHist(rec);
  }
  // ownerId: the owner of a new item opened from a person's row
  M.openItem = function (i, ownerId) {
    S.EDIT = i;
    fillItem(i, ownerId);
    Base.open("iDlg");
  };
  function collect() {
    var EDIT = S.EDIT;
    return Core.item({
      id: EDIT ? EDIT.id : "",
      kind: M.rval("kind"),
      owner: $("fOwner").value === "+" ? "" : $("fOwner").value,
      label: $("fLabel").value,
      since: M.readDay($("fSince").value) || "",
      months: $("fMonths").value,
      note: $("fNote").value,
      off: $("fOff").checked,
      checks: EDIT ? EDIT.checks : []
    });
  }
  function place(rec) {
    var at = S.EDIT ? S.D.items.indexOf(S.EDIT) : -1;
    if (at >= 0) S.D.items[at] = rec;
    else S.D.items.push(rec);
    S.EDIT = rec;
  }
  $("fKind").addEventListener("change", function () { drawChips(M.rval("kind")); });
  $("fChips").addEventListener("click", function (e) {
    var b = e.target.closest("[data-chip]");
    if (b) $("fLabel").value = b.getAttribute("data-chip");
  });
  $("fOwner").addEventListener("change", function () {
    if (this.value !== "+") return;
    this.value = "";
    M.openPerson(null, function (p) {
      ownerOptions();
      $("fOwner").value = p.id;
    });
  });
  $("fHist").addEventListener("click", function (e) {
    var b = e.target.closest("[data-del]");
    if (!b || !S.EDIT) return;
    var n = Number(b.getAttribute("data-del"));
    var before = M.snapshot(), gone = S.EDIT.checks[n];
    S.EDIT.checks.splice(n, 1);
    M.save();
    M.offerUndo(before, "🗑 נמחקה הבדיקה מ-" + Core.dShow(gone.date) + ".");
    fillItem(S.EDIT);
    Base.keep("iDlg");
    M.draw();
    // the focus stays in the list: on the next older check, else the newer one, else the save button
    var h = $("fHist");
    var next = h.querySelector('[data-del="' + (n - 1) + '"]') || h.querySelector('[data-del="' + n + '"]') || $("fSave");
    next.focus();
  });
  $("fSince").addEventListener("change", function () { M.dayField("fSince", true); });
  $("fSave").addEventListener("click", function () {
    if (M.dayField("fSince") === null) { M.refuseDay("fSince"); return; }
    var rec = collect();
    place(rec);
    M.save(false, function () { Base.toast("✓ נשמר: " + Core.title(rec)); });
    Base.close("iDlg");
    M.draw();
  });
  $("fCheck").addEventListener("click", function () {
    if (!S.EDIT) return;
    if (M.dayField("fSince") === null) { M.refuseDay("fSince"); return; }
    var rec = collect();
    place(rec);
    M.save();
    Base.close("iDlg");
    M.draw();
    M.openCheck(rec);
  });
  $("fDel").addEventListener("click", function () {
    var i = S.EDIT;
    if (!i) return;
    Base.ask("למחוק?", Core.title(i) + " וכל הבדיקות שלו יימחקו. אם הוא רק לא בשימוש, אפשר לסמן ״לא בשימוש״.", "🗑 מחיקה", function () {
      var before = M.snapshot(), refocus = M.rowFocus(M.rowBox(), i.id);
      var at = S.D.items.indexOf(i);
      if (at >= 0) S.D.items.splice(at, 1);
      M.save();
      Base.close("iDlg");
      M.draw();
      refocus();
      M.offerUndo(before, "🗑 נמחק: " + Core.title(i) + ".");
    });
  });
})(Main);

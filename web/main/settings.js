// The settings view: the register's settings, saved as they are typed, and the reminder switch.
(function (M) {
  "use strict";
  var S = M.state, $ = Base.$;
  var SETS = [
    ["sName", "name", function (v) { return Core.clean(v, 80); }],
    ["sSoon", "soon", function (v) { return Math.round(Core.num(v, 0, 365, 60)); }],
    ["sTef", "tef", function (v) { return Math.round(Core.num(v, 1, 240, 42)); }],
    ["sMez", "mez", function (v) { return Math.round(Core.num(v, 1, 240, 42)); }],
    ["sOth", "other", function (v) { return Math.round(Core.num(v, 1, 240, 42)); }],
    ["sSofer", "sofer", function (v) { return Core.clean(v, 60); }],
    ["sSoferPh", "soferPhone", function (v) { return Core.clean(v, 30); }]
  ];
  M.drawSet = function () {
    SETS.forEach(function (f) { $(f[0]).value = S.D.settings[f[1]]; });
    $("sRemind").checked = S.REMIND === true;
    $("sSample").hidden = !M.sampleParts().any;
  };
  SETS.forEach(function (f) {
    var el = $(f[0]);
    el.addEventListener("input", function () {
      // an emptied (or half typed) number keeps the stored value
      if (el.type === "number" && (el.value === "" || el.validity.badInput)) return;
      S.D.settings[f[1]] = f[2](el.value);
      M.save();
    });
    el.addEventListener("change", function () {
      if (el.type === "number" && el.value === "") el.value = S.D.settings[f[1]];
    });
  });
  $("sRemind").addEventListener("change", function () {
    var el = $("sRemind"), on = el.checked;
    M.setRemind(on).then(function () {
      Base.toast(on ? "✓ התוכנה תזכיר גם כשהיא סגורה." : "התזכורת כשהתוכנה סגורה כובתה.");
    }, function (e) { el.checked = S.REMIND === true; M.err(e); });
  });
})(Main);

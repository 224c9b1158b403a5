// The sample register: shown on a first run, or from the empty now view.
(function (M) {
  "use strict";
  var S = M.state;
  // What the register holds beyond an empty one, in words: people, items, changed settings.
  M.holdings = function () {
    var D = S.D, parts = [], blank = Core.blank().settings;
    if (D.people.length) parts.push(D.people.length + " אנשים ומקומות");
    if (D.items.length) parts.push(D.items.length + " פריטים");
    if (Object.keys(blank).some(function (k) { return D.settings[k] !== blank[k]; })) parts.push("ההגדרות ששונו");
    return parts;
  };
  // The sample replaces the whole register: one that holds anything is replaced only after a question.
  M.askSample = function () {
    var parts = M.holdings();
    if (!parts.length) { M.loadSample(); return; }
    var last = parts.pop();
    var what = parts.length ? parts.join(", ") + (/^\d/.test(last) ? " ו-" : " ו") + last : last;
    Base.ask("להחליף את הרשימה בדוגמה?", "הדוגמה מחליפה את כל מה שיש עכשיו, ויימחקו: " + what + ".",
             "🧪 להחליף בדוגמה", M.loadSample);
  };
  M.loadSample = function () {
    S.D = Core.sample();
    M.save(true);
    M.draw();
    Base.toast("זו דוגמה. אפשר למחוק את הפריטים ולהכניס את שלכם.");
  };
})(Main);

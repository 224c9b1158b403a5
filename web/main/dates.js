// Date fields read day, month and year in that order whatever the system's language: they are
// text fields of the page's own, shown as every date of the window is (Core.dShow).
(function (M) {
  "use strict";
  var $ = Base.$;
  M.BAD_DAY = "התאריך לא תקין. כותבים יום, חודש ושנה בין 1900 ל-2100, למשל 15.3.2024.";
  function pad2(n) { return (n < 10 ? "0" : "") + n; }
  // The day key of a field's text ("" when empty), or null for a text that is no date of 1900 to 2100.
  function readDay(text) {
    var t = String(text || "").trim(), m, y, mo, d;
    if (!t) return "";
    if ((m = /^(\d{1,2})[./-](\d{1,2})[./-](\d{4})$/.exec(t))) { d = +m[1]; mo = +m[2]; y = +m[3]; }
    else if ((m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t))) { y = +m[1]; mo = +m[2]; d = +m[3]; }
    else return null;
    var dim = new Date(Date.UTC(y, mo, 0)).getUTCDate();
    if (y < 1900 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > dim) return null;
    return y + "-" + pad2(mo) + "-" + pad2(d);
  }
  M.readDay = readDay;
  M.showDay = function (k) { return k ? Core.dShow(k) : ""; };
  // Reads a date field and marks it when it holds no valid date.
  M.dayField = function (id) {
    var k = readDay($(id).value);
    $(id).classList.toggle("bad", k === null);
    return k;
  };
  M.refuseDay = function (id) {
    $(id).focus();
    Base.toast(M.BAD_DAY, null, true);
  };
  // The calendar button beside a date field opens the browser's own calendar on the field's date;
  // the day chosen there is written into the field in the window's form.
  Array.prototype.forEach.call(document.querySelectorAll("[data-pick]"), function (b) {
    var field = $(b.getAttribute("data-pick")), cal = b.parentNode.querySelector(".pickday");
    b.addEventListener("click", function () {
      cal.value = readDay(field.value) || Core.today();
      try { cal.showPicker(); } catch (e) { field.focus(); }
    });
    cal.addEventListener("change", function () {
      if (!readDay(cal.value)) return;
      field.value = Core.dShow(cal.value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
      field.focus();
    });
  });
})(Main);

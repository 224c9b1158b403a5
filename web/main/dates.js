// Date fields read day, month and year in that order whatever the system's language: they are
// text fields of the page's own, shown as every date of the window is (Core.dShow).
(function (M) {
  "use strict";
  var $ = Base.$;
  M.BAD_DAY = "התאריך לא תקין. כותבים יום, חודש ושנה בין 1900 ל-2100, למשל 15.3.2024.";
  // The day key of a field's text ("" when empty), or null for a text that is no date of 1900 to 2100.
  function readDay(text) {
    if (!String(text || "").trim()) return "";
    return Core.readDay(String(text)) || null;
  }
  M.readDay = readDay;
  M.showDay = function (k) { return k ? Core.dShow(k) : ""; };
  // Reads a date field and marks it when it holds no valid date. While the user is still at it
  // (quiet), only its colour changes: a message coming or going as the focus leaves would move
  // the buttons under the pointer.
  M.dayField = function (id, quiet) {
    var k = readDay($(id).value);
    if (quiet) $(id).classList.toggle("bad", k === null);
    else Base.fieldError(id, k === null ? M.BAD_DAY : "");
    return k;
  };
  M.refuseDay = function (id) {
    $(id).focus();
    Base.toast(M.BAD_DAY, null, true);
  };
  // The calendar button beside a date field opens the browser's own calendar on the field's date;
  // the day chosen there is written into the field in the window's form. The calendar's field
  // becomes a date field when first used: made with the page, each held up the window's first
  // drawing by several milliseconds.
  Array.prototype.forEach.call(document.querySelectorAll("[data-pick]"), function (b) {
    var field = $(b.getAttribute("data-pick")), cal = b.parentNode.querySelector(".pickday");
    // the message goes as the text is mended, while typing (not as the focus leaves)
    field.addEventListener("input", function () {
      if (readDay(field.value) !== null) Base.fieldError(field.id, "");
    });
    b.addEventListener("click", function () {
      cal.type = "date";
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

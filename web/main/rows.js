// Long lists put into the page only the rows near the visible part, between two spacers that
// keep the scroll height (a full register has thousands of rows, and laying them all out
// takes seconds); up to WHOLE rows are drawn whole. Rows of one list have one height.
(function (M) {
  "use strict";
  var WHOLE = 200, SPARE = 6;
  function windowed(box, scroller, gap, spacer, rowH) {
    var w = { rows: [], render: null, rowH: rowH, measured: false, a: 0, b: 0, drawings: 0, shown: false };
    function visible() {
      var r = box.getBoundingClientRect(), top, bottom;
      if (scroller === window) { top = -r.top; bottom = innerHeight - r.top; }
      else if (scroller === box) { top = box.scrollTop; bottom = top + box.clientHeight; }
      else { var v = scroller.getBoundingClientRect(); top = v.top - r.top; bottom = v.bottom - r.top; }
      var step = w.rowH + gap, n = w.rows.length;
      var a = Math.max(0, Math.floor(top / step)), b = Math.ceil(Math.max(bottom, 0) / step);
      var span = Math.max(1, b - a);
      a = Math.min(a, Math.max(0, n - span));
      return [a, Math.min(n, a + span)];
    }
    // a repaint puts the focus back on the row (or its button) that had it, when it is drawn again
    function paint() {
      var act = document.activeElement, at = act && act !== box && box.contains(act) ? focusPlace(act) : "";
      paintRows();
      if (!at) return;
      var again = box.querySelector(at);
      if (again) again.focus({ preventScroll: true });
    }
    function paintRows() {
      var n = w.rows.length;
      if (n <= WHOLE) { w.a = 0; w.b = n; box.innerHTML = w.rows.map(w.render).join(""); return; }
      // the rows shown before have no say in where the box stands, and laying them out is waste
      var keep = scroller === window ? 0 : scroller.scrollTop;
      box.innerHTML = spacer(n * (w.rowH + gap) - gap);
      if (scroller !== window) scroller.scrollTop = keep;
      var v = visible(), step = w.rowH + gap;
      // the list's first drawing has no spare rows below the view: laying them out would hold up
      // the window's first picture, so they are added once it is shown
      var firstDrawing = !w.shown, drawing = ++w.drawings;
      var a = Math.max(0, v[0] - SPARE), b = Math.min(n, v[1] + (firstDrawing ? 0 : SPARE));
      box.innerHTML = (a ? spacer(a * step - gap) : "") + w.rows.slice(a, b).map(w.render).join("") +
        (b < n ? spacer((n - b) * step - gap) : "");
      w.a = a;
      w.b = b;
      if (firstDrawing) requestAnimationFrame(function () { setTimeout(function () { w.shown = true; addBelow(drawing); }, 0); });
      if (w.measured) return;
      // rows of a list all have one height: check the guess once
      var first = box.querySelector("[data-id]");
      var h = first ? first.getBoundingClientRect().height : 0;
      if (!h) return;
      w.measured = true;
      var off = Math.abs(h - w.rowH) > 2;
      w.rowH = h;
      if (off) { paintRows(); return; }
      // a near guess only needs the spacers fitted
      step = h + gap;
      var top = box.firstElementChild, end = box.lastElementChild;
      if (a && top.classList.contains("gap")) fitGap(top, a * step - gap);
      if (b < n && end.classList.contains("gap")) fitGap(end, (n - b) * step - gap);
    }
    // the spare rows below the view, unless the list has been drawn again since
    function addBelow(drawing) {
      var n = w.rows.length, b = Math.min(n, w.b + SPARE), end = box.lastElementChild;
      if (drawing !== w.drawings || b === w.b || !end || !end.classList.contains("gap")) return;
      end.insertAdjacentHTML("beforebegin", w.rows.slice(w.b, b).map(w.render).join(""));
      if (b < n) fitGap(end, (n - b) * (w.rowH + gap) - gap);
      else end.remove();
      w.b = b;
    }
    var queued = 0;
    function follow() {
      if (w.rows.length <= WHOLE || queued || !box.offsetParent) return;
      queued = requestAnimationFrame(function () {
        queued = 0;
        var v = visible();
        if ((v[0] < w.a + 5 && w.a > 0) || (v[1] > w.b - 5 && w.b < w.rows.length)) paint();
      });
    }
    (scroller === window ? window : scroller).addEventListener("scroll", follow, { passive: true });
    window.addEventListener("resize", follow);
    return {
      show: function (rows, render) { w.rows = rows; w.render = render; paint(); },
      clear: function (html) { w.rows = []; box.innerHTML = html; }
    };
  }
  function focusPlace(el) {
    var row = el.closest("[data-id]");
    if (!row) return "";
    var at = '[data-id="' + CSS.escape(row.getAttribute("data-id")) + '"]';
    if (el === row) return at;
    var mark = ["data-ck", "data-ed", "data-add"].filter(function (m) { return el.hasAttribute(m); })[0];
    return mark ? at + " [" + mark + "]" : at;
  }
  function fitGap(el, h) { (el.tagName === "TR" ? el.firstElementChild : el).style.height = h + "px"; }
  M.windowed = windowed;
  M.gridGap = function (h) { return '<div class="gap" style="height:' + h + 'px"></div>'; };
  M.rowGap = function (cols) {
    return function (h) { return '<tr class="gap"><td colspan="' + cols + '" style="height:' + h + 'px;padding:0;border:0"></td></tr>'; };
  };
})(Main);

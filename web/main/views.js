// The four views: which one shows, and drawing the one that shows.
(function (M) {
  "use strict";
  M.tab = function (t) {
    M.setR("tab", t);
    var panes = document.querySelectorAll("section[data-p]");
    for (var i = 0; i < panes.length; i++) panes[i].hidden = panes[i].getAttribute("data-p") !== t;
    M.draw();
  };
  M.draw = function () {
    var t = M.rval("tab");
    if (t === "now") M.drawNow();
    else if (t === "all") M.drawAll();
    else if (t === "ppl") M.drawPpl();
    else M.drawSet();
  };
  document.querySelector(".seg").addEventListener("change", function (e) {
    if (e.target.name === "tab") M.tab(e.target.value);
  });
  // the box of rows of the view that shows
  M.rowBox = function () {
    return { now: "nowList", all: "aRows", ppl: "pRows" }[M.rval("tab")] || "nowList";
  };
  // Enter or Space on a table row does what a click on it does
  M.rowKeys = function (e) {
    if ((e.key === "Enter" || e.key === " ") && e.target.matches("tr[data-id]")) {
      e.preventDefault();
      e.target.click();
    }
  };
})(Main);

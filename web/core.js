"use strict";
var Core = {};
if (typeof module === "object" && module) module.exports = Core;

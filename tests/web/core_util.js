'use strict';
// Shared helpers of the Core tests: load the module, pin "today", switch time zones.
const path = require('node:path');

const corePath = path.join(__dirname, '..', '..', 'web', 'core.js');
const Core = require(corePath);

// Zones the date rules are checked in: the program's home zone, UTC, and a zone
// whose daylight-saving change skips local midnight.
const ZONES = ['Asia/Jerusalem', 'UTC', 'America/Sao_Paulo'];

// Runs fn with process.env.TZ set to each zone in turn (Node re-reads TZ on assignment).
function eachZone(fn) {
  const saved = process.env.TZ;
  try {
    for (const zone of ZONES) {
      process.env.TZ = zone;
      fn(zone);
    }
  } finally {
    if (saved === undefined) delete process.env.TZ; else process.env.TZ = saved;
  }
}

// Runs fn while `new Date()` and Date.now() answer the local noon of day key k
// (or the given local hour).
function onDay(k, fn, hour = 12) {
  const Real = global.Date;
  const [y, m, d] = k.split('-').map(Number);
  const fixed = new Real(y, m - 1, d, hour, 30).getTime();
  class Pinned extends Real {
    constructor(...args) { if (args.length === 0) super(fixed); else super(...args); }
    static now() { return fixed; }
  }
  global.Date = Pinned;
  try { return fn(); } finally { global.Date = Real; }
}

// A day key from a UTC time value (for walking calendars day by day).
function utcKey(t) {
  return new Date(t).toISOString().slice(0, 10);
}

module.exports = { Core, corePath, ZONES, eachZone, onDay, utcKey };

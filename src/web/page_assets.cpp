// SPDX-License-Identifier: Apache-2.0
#include "web/page_assets.h"

namespace qv::web {

// The three strings work as one page: the markup gives fixed ids, the script looks them up and
// builds the rest, and the style colours the classes the script sets. `defer` runs the script once
// the ids exist. Its poll loop asks for /api/state with the last version it saw, redraws all
// stations and failures from the answer, and asks again; it waits 300 ms after an unchanged
// version and 1 s after a failed request. Stations sort by number, so "S2" comes before "S10". The
// search form separately asks /api/trace and fills the hidden trace section.
const char* const kPageHtml = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>QV250 line</title>
<link rel="stylesheet" href="/line.css">
<script src="/line.js" defer></script>
</head>
<body>
<header>
  <h1>QV250 line</h1>
  <span id="status" class="status">connecting</span>
  <form id="search" role="search">
    <input id="serial" name="serial" maxlength="64" autocomplete="off"
           placeholder="Serial number" aria-label="Serial number">
    <button type="submit">Trace</button>
  </form>
</header>
<section id="trace" hidden>
  <h2 id="trace-title"></h2>
  <table id="trace-table">
    <thead><tr><th>Time (UTC)</th><th>Station</th><th>Slot</th><th>Hub port</th><th>Run</th>
      <th>Result</th><th>Reason</th><th>Read MB/s</th><th>Write MB/s</th><th>Release</th>
      <th>Firmware SHA-256</th></tr></thead>
    <tbody></tbody>
  </table>
</section>
<main id="stations"></main>
<section>
  <h2>Last failures</h2>
  <table id="failures">
    <thead><tr><th>Time (UTC)</th><th>Station</th><th>Slot</th><th>Serial</th><th>Reason</th>
      <th>Code</th><th>Release</th></tr></thead>
    <tbody></tbody>
  </table>
</section>
</body>
</html>
)html";

// Every value from the database reaches the page through textContent or a
// property, never as markup.
const char* const kPageScript = R"js("use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function yieldText(pass, fail) {
    const total = pass + fail;
    return total ? (100 * pass / total).toFixed(1) + " %" : "-";
  }

  function captionClass(caption) {
    if (caption === "PASS") return "caption pass";
    if (caption === "FAIL") return "caption fail";
    return caption ? "caption busy" : "caption";
  }

  function slotBox(s, live, tally, outlier) {
    const box = el("div", outlier ? "slot outlier" : "slot");
    box.dataset.slot = String(s);
    box.append(el("div", "slot-no", "Slot " + s));
    box.append(el("div", captionClass(live.caption), live.caption || "idle"));
    box.append(el("div", "state", live.state || "\u00a0"));
    const bar = el("progress", "bar");
    bar.max = 110;
    bar.value = live.progress || 0;
    box.append(bar);
    const t = tally || { pass: 0, fail: 0 };
    box.append(el("div", "tally", t.pass + " PASS / " + t.fail + " FAIL"));
    if (outlier) {
      box.append(el("div", "flag", "stands out: " + (100 * outlier.failRate).toFixed(0) +
        " % fail vs " + (100 * outlier.others).toFixed(0) + " %"));
    }
    return box;
  }

  function stationCard(st) {
    const card = el("article", "station");
    card.dataset.station = st.name;
    const head = el("div", "head");
    head.append(el("h2", "name", st.name));
    head.append(el("span", "release",
      (st.profile ? "Profile " + st.profile + ", " : "") +
      (st.release ? "release " + st.release : "no release")));
    head.append(el("span", "yield", "Today " + st.pass + " PASS, " + st.fail + " FAIL, yield " +
      yieldText(st.pass, st.fail)));
    card.append(head);
    const grid = el("div", "slots");
    for (let s = 1; s <= 8; s++) {
      const live = st.slots.find((x) => x.slot === s) || {};
      const tally = st.slotYield.find((x) => x.slot === s);
      const outlier = st.outliers.find((x) => x.slot === s);
      grid.append(slotBox(s, live, tally, outlier));
    }
    card.append(grid);
    return card;
  }

  function fillRows(tbody, rows) {
    tbody.replaceChildren(...rows.map((cells) => {
      const tr = el("tr");
      for (const c of cells) tr.append(el("td", null, c));
      return tr;
    }));
  }

  function render(state) {
    const status = byId("status");
    status.textContent = state.error ? state.error : "live";
    status.className = state.error ? "status down" : "status up";
    const line = state.line || {};
    const stations = (line.stations || []).slice().sort((a, b) =>
      a.name.localeCompare(b.name, undefined, { numeric: true }));
    byId("stations").replaceChildren(...stations.map(stationCard));
    fillRows(byId("failures").tBodies[0], (line.failures || []).map((f) =>
      [f.time, f.station, f.slot, f.serial, f.reason, f.code, f.release || "-"]));
  }

  async function poll() {
    let version = -1;
    for (;;) {
      try {
        const answer = await fetch("/api/state?since=" + (version < 0 ? "" : version),
          { cache: "no-store" });
        const state = await answer.json();
        if (state.version === version) {
          await sleep(300);
        }
        version = state.version;
        render(state);
      } catch (e) {
        byId("status").textContent = "the line page's server does not answer";
        byId("status").className = "status down";
        await sleep(1000);
      }
    }
  }

  async function trace(event) {
    event.preventDefault();
    const serial = byId("serial").value.trim();
    if (!serial) return;
    const section = byId("trace");
    section.hidden = false;
    const title = byId("trace-title");
    const tbody = byId("trace-table").tBodies[0];
    try {
      const answer = await fetch("/api/trace?serial=" + encodeURIComponent(serial),
        { cache: "no-store" });
      const t = await answer.json();
      if (t.error) {
        title.textContent = t.error;
        fillRows(tbody, []);
        return;
      }
      title.textContent = "Serial " + t.serial + ": " + t.entries.length +
        (t.entries.length === 1 ? " time" : " times") + " on the line";
      fillRows(tbody, t.entries.map((e) => [e.time, e.station, e.slot || "-", e.hubPort || "-",
        e.run, e.result, e.reason || "-", e.read || "-", e.write || "-", e.release || "-",
        e.firmwareSha256 || "-"]));
    } catch (e) {
      title.textContent = "the trace could not be read";
    }
  }

  byId("search").addEventListener("submit", trace);
  poll();
})();
)js";

// The class names here are a contract with the script: "status up" and "status down" for the
// connection, "caption pass", "caption fail" and "caption busy" for a slot, and "slot outlier" for
// one that stands out. Renaming one on one side only loses its look without any error. The grid's
// eight columns match the script's loop over slots 1 to 8, which draws a box even for a slot with
// no data; a different slot count has to change in both places. A long state text is cut with an
// ellipsis, so it cannot make its box taller than its neighbours.
const char* const kPageStyle =
    R"css(body { font-family: sans-serif; margin: 0; background: #f3f4f6; color: #111; }
header { display: flex; gap: 1em; align-items: center; padding: 0.5em 1em; background: #1f2937;
  color: #fff; }
header h1 { font-size: 1.2em; margin: 0; }
.status { font-size: 0.9em; padding: 0.1em 0.5em; border-radius: 3px; }
.status.up { background: #15803d; }
.status.down { background: #b91c1c; }
#search { margin-left: auto; }
main { display: flex; flex-wrap: wrap; gap: 0.8em; padding: 0.8em; }
.station { background: #fff; border: 1px solid #d1d5db; border-radius: 4px; padding: 0.5em;
  width: 44em; }
.head { display: flex; gap: 1em; align-items: baseline; flex-wrap: wrap; }
.head h2 { font-size: 1em; margin: 0; }
.release, .yield { font-size: 0.85em; color: #374151; }
.slots { display: grid; grid-template-columns: repeat(8, 1fr); gap: 0.3em; margin-top: 0.4em; }
.slot { border: 1px solid #e5e7eb; border-radius: 3px; padding: 0.2em; font-size: 0.75em;
  overflow: hidden; }
.slot.outlier { border: 2px solid #d97706; background: #fffbeb; }
.slot-no { color: #6b7280; }
.caption { font-weight: bold; }
.caption.pass { color: #15803d; }
.caption.fail { color: #b91c1c; }
.caption.busy { color: #1d4ed8; }
.state { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.bar { width: 100%; height: 0.6em; }
.flag { color: #b45309; }
section { padding: 0 1em 1em; }
table { border-collapse: collapse; background: #fff; font-size: 0.85em; }
th, td { border: 1px solid #d1d5db; padding: 0.2em 0.5em; text-align: left; }
)css";

}  // namespace qv::web

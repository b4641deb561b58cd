// The line page in Debian's Chromium, headless: it loads with nothing but
// the loopback, a slot changes on the page while a station runs, the search
// box finds a serial's device, a hostile station name stays text.
// Driven by line_page_test.cpp, which sets up the database, the station and
// the page's server and passes them in the environment:
//   QV_LINE_URL, QV_STATION_NAME, QV_SERIAL, QV_STATION_CMD (JSON argv),
//   QV_CHROMIUM, QV_SCREENSHOT (optional).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");
const puppeteer = require("puppeteer-core");

const url = process.env.QV_LINE_URL;
const stationName = process.env.QV_STATION_NAME;
const serial = process.env.QV_SERIAL;
const stationCmd = JSON.parse(process.env.QV_STATION_CMD);

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
  throw new Error(message);
}

async function slotState(page, name, slot) {
  return page.evaluate((name, slot) => {
    const card = [...document.querySelectorAll("article.station")]
      .find((c) => c.dataset.station === name);
    if (!card) return null;
    const box = card.querySelector('.slot[data-slot="' + slot + '"]');
    return box ? box.querySelector(".caption").textContent + "|" +
      box.querySelector(".state").textContent : null;
  }, name, slot);
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qv-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: process.env.QV_CHROMIUM || "/usr/bin/chromium",
    headless: true, args, userDataDir: profile,
  });
  const outside = [];
  const dialogs = [];
  const errors = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 900 });
    await page.setRequestInterception(true);
    page.on("request", (r) => {
      const u = new URL(r.url());
      if (u.hostname === "127.0.0.1") {
        r.continue();
      } else {
        outside.push(r.url());
        r.abort();
      }
    });
    page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("requestfailed", (r) => {
      if (new URL(r.url()).hostname === "127.0.0.1" &&
          !r.url().includes("/api/state")) errors.push("failed: " + r.url());
    });

    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction((name) => [...document.querySelectorAll("article.station")]
      .some((c) => c.dataset.station === name), { timeout: 10000 }, stationName);

    // The hostile name is the card's text, and made no element.
    const shown = await page.evaluate((name) => {
      const card = [...document.querySelectorAll("article.station")]
        .find((c) => c.dataset.station === name);
      return { text: card.querySelector("h2.name").textContent,
        images: document.querySelectorAll("img").length };
    }, stationName);
    if (shown.text !== stationName) fail("the station's name shows as " + shown.text);
    if (shown.images !== 0) fail("the page holds " + shown.images + " img elements");

    // The search box finds the device.
    await page.type("#serial", serial);
    await page.click("#search button");
    await page.waitForFunction(() => document.querySelector("#trace-table tbody tr"),
      { timeout: 10000 });
    const row = await page.evaluate(() => [...document.querySelector("#trace-table tbody tr")
      .cells].map((c) => c.textContent));
    if (row[1] !== stationName || row[5] !== "PASS") {
      fail("the trace row is " + JSON.stringify(row));
    }

    // A run: slot 1 leaves its state on the page while the station works
    // and comes back to PASS once it has ended.
    const before = await slotState(page, stationName, 1);
    const station = spawn(stationCmd[0], stationCmd.slice(1), { stdio: "ignore" });
    let exitStatus = null;
    const ended = new Promise((resolve) => station.on("exit", (code) => {
      exitStatus = code;
      resolve();
    }));
    const shownStates = [before];
    let endedAt = null;
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const now = await slotState(page, stationName, 1);
      if (now !== shownStates[shownStates.length - 1]) shownStates.push(now);
      if (exitStatus !== null && endedAt === null) endedAt = Date.now();
      if (endedAt !== null && (shownStates.length >= 3 && now === before ||
          Date.now() - endedAt > 5000)) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    await ended;
    if (exitStatus !== 0) fail("the station run ended with " + exitStatus);
    if (shownStates.length < 3 || shownStates[shownStates.length - 1] !== before) {
      fail("slot 1 showed only " + JSON.stringify(shownStates) + " during the run");
    }
    console.log("slot 1 showed " + JSON.stringify(shownStates));
    if (process.env.QV_SCREENSHOT) {
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: process.env.QV_SCREENSHOT, fullPage: true });
    }
    if (outside.length) fail("requests beyond the loopback: " + outside.join(", "));
    if (dialogs.length) fail("dialogs opened: " + dialogs.join(", "));
    if (errors.length) fail("page errors: " + errors.join("; "));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => console.log("line page test passed"), (e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exitCode = 1;
});

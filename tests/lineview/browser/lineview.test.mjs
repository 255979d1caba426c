// The line page in a real browser, against a real mosquitto, kestrel-lineview and two benches of
// kestrel-cli --watch --publish writing kestrel-devsim's arriving devices: tiles for every place,
// a pass and a fail in colour and words within a second, the failure list, a device named with
// markup, a bench gone offline, a service that stops and comes back. Then what no real bench
// sends, fed with mosquitto_pub: a record delivered twice, markup in every text; and the page in
// Korean.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Line } from "./line_fixture.mjs";

const PASS_COLOUR = "rgb(26, 127, 55)";
const FAIL_COLOUR = "rgb(198, 40, 40)";
// The page shows a place's change within this.
const CHANGE_SHOWN_MS = 1000;
const DEADLINE_MS = 20000;
// The benches' and the devices' pauses, scaled down: a unit takes under a second.
const PACE = "0.05";
const NAK_FAILURE = `"NAK" for 'os.bin'`;
// A device folder's name: anything but "/".
const HOSTILE_DEVICE = `<img src=x onerror="window.pwned=1"><script>window.pwned=1`;
const HOSTILE = "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=1</script>";

let line;
let page;
let benchA1;
let benchB2;
let rootB;
let rootHostile;

const tile = (station, place) =>
  page.locator(`.bench[data-station="${station}"] .place`).filter({
    has: page.locator(".place-name", { hasText: place }),
  });

// When each place's result first showed, by "station|place|pass" or "…|fail" (the test's clock).
function noteShownResults() {
  window.shownAt = {};
  new MutationObserver(() => {
    for (const shown of document.querySelectorAll(".bench .place")) {
      const result = shown.querySelector(".result.pass, .result.fail");
      if (!result) continue;
      const key = `${shown.closest(".bench").dataset.station}|${shown.dataset.place}|${result.dataset.result}`;
      if (!(key in window.shownAt)) window.shownAt[key] = Date.now();
    }
  }).observe(document, { childList: true, subtree: true });
}

// Asked in one go: the page replaces a bench's card on each of its changes.
const resultColour = (station, place) => page.evaluate(([station, place]) => {
  const shown = [...document.querySelectorAll(".bench .place")].find((each) =>
    each.closest(".bench").dataset.station === station && each.dataset.place === place);
  return getComputedStyle(shown.querySelector(".result")).backgroundColor;
}, [station, place]);

const shownAt = async (key) => (await page.evaluate(() => window.shownAt))[key];

before(async () => {
  line = await Line.start();
  const browser = await line.browser();
  page = await (await browser.newContext({ locale: "en-US" })).newPage();
  await page.addInitScript(noteShownResults);
  await page.goto(line.url);
  const rootA = await line.simulator("rootA", ["--count", "2", "--arrive-every", "1",
                                               "--leave-after-download", "--pace", PACE]);
  rootB = await line.simulator("rootB", ["--count", "1", "--nak", "1", "--leave-after-download",
                                         "--pace", PACE]);
  rootHostile = await line.simulator("rootHostile", ["--count", "1", "--pace", PACE]);
  benchA1 = line.bench("A1", rootA, ["--count", "2", "--pace", PACE]);
  benchB2 = line.bench("B2", rootB, ["--pace", PACE]);
});

after(async () => {
  await line.stop();
});

test("a tile appears for each place of each bench", async () => {
  await assert.doesNotReject(async () => {
    await tile("A1", "dev0").waitFor({ timeout: DEADLINE_MS });
    await tile("A1", "dev1").waitFor({ timeout: DEADLINE_MS });
    await tile("B2", "dev0").waitFor({ timeout: DEADLINE_MS });
  });
  assert.equal(await page.locator('.bench[data-station="A1"] .place').count(), 2);
  assert.match(await page.locator("#connection").textContent(), /Connected/);
});

test("a unit that passes and one that fails show in colour and in words within a second", async () => {
  const passedUnit = await benchA1.unit(/^unit=1 .*result=ok/);
  const failedUnit = await benchB2.unit(/^unit=1 .*result=FAILED/);
  const passed = tile("A1", "dev0").locator(".result");
  const failed = tile("B2", "dev0").locator(".result");
  await passed.filter({ hasText: "PASSED" }).waitFor({ timeout: DEADLINE_MS });
  await failed.filter({ hasText: `FAILED: ${NAK_FAILURE}` }).waitFor({ timeout: DEADLINE_MS });
  assert.ok((await shownAt("A1|dev0|pass")) - passedUnit.readAt < CHANGE_SHOWN_MS);
  assert.ok((await shownAt("B2|dev0|fail")) - failedUnit.readAt < CHANGE_SHOWN_MS);
  assert.equal(await resultColour("A1", "dev0"), PASS_COLOUR);
  assert.equal(await resultColour("B2", "dev0"), FAIL_COLOUR);
});

test("the failure list names the failed unit, and the counts follow the records", async () => {
  const row = page.locator("#failures tbody tr").filter({ hasText: NAK_FAILURE });
  await row.waitFor({ timeout: DEADLINE_MS });
  assert.match(await row.textContent(), /B2.*dev0.*"NAK" for 'os\.bin'/);
  assert.equal(await page.locator("#failures tbody tr").count(), 1);
  await tile("B2", "dev0").locator(".counts", { hasText: "Passes 0 · Failures 1" })
    .waitFor({ timeout: DEADLINE_MS });
  await page.locator('.bench[data-station="A1"]', { hasText: "100.0% (2 of 2)" })
    .waitFor({ timeout: DEADLINE_MS });
});

test("a device named with markup is shown as that text, never run", async () => {
  line.linkDevice(rootB, HOSTILE_DEVICE, rootHostile);
  const unit = await benchB2.unit(/^unit=2 .*result=ok/);
  const hostile = tile("B2", "<script>");
  await hostile.locator(".result", { hasText: "PASSED" }).waitFor({ timeout: DEADLINE_MS });
  assert.ok((await shownAt(`B2|${HOSTILE_DEVICE}|pass`)) - unit.readAt < CHANGE_SHOWN_MS);
  assert.equal(await hostile.locator(".place-name").textContent(), HOSTILE_DEVICE);
  assert.equal(await page.locator("#benches script, #benches img").count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
});

test("a bench goes offline when its kestrel-cli ends", async () => {
  assert.equal(await benchA1.ended(), 0);
  const card = page.locator('.bench.offline[data-station="A1"]');
  await card.waitFor({ timeout: DEADLINE_MS });
  assert.match(await card.locator(".status").textContent(), /Offline since/);
  assert.match(await page.locator('.bench[data-station="B2"] .status').textContent(), /Online since/);
});

test("the page says it is not connected while the service is away, and recovers", async () => {
  const port = line.viewPort;
  await line.stopView();
  await page.locator("#connection", { hasText: "Not connected" }).waitFor({ timeout: DEADLINE_MS });
  assert.equal(await page.locator("#connection").getAttribute("data-connected"), "no");
  await line.startView(port);
  await page.locator("#connection", { hasText: /^● Connected$/ }).waitFor({ timeout: DEADLINE_MS });
  await tile("A1", "dev1").locator(".result", { hasText: "PASSED" }).waitFor({ timeout: DEADLINE_MS });
});

test("a record delivered twice counts once", async () => {
  line.status("fed-1", "online");
  line.place("fed-1", "A2", "ready");
  line.unit("fed-1", "A2", "u-1", true, "SN-OK-1");
  line.unit("fed-1", "A2", "u-2", false, "SN-FAIL-1", "Flash Program Error !");
  line.unit("fed-1", "A2", "u-2", false, "SN-FAIL-1", "Flash Program Error !");
  const row = page.locator("#failures tbody tr").filter({ hasText: "SN-FAIL-1" });
  await row.waitFor({ timeout: DEADLINE_MS });
  assert.match(await row.textContent(), /fed-1.*A2.*SN-FAIL-1.*Flash Program Error !/);
  assert.equal(await page.locator("#failures tbody tr").filter({ hasText: "fed-1" }).count(), 1);
  const card = page.locator('.bench[data-station="fed-1"]');
  await card.filter({ hasText: "50.0% (1 of 2)" }).waitFor({ timeout: DEADLINE_MS });
  assert.match(await tile("fed-1", "A2").locator(".counts").textContent(), /Passes 1 · Failures 1/);
});

test("a place, text and serial with markup from any publisher are shown as text", async () => {
  line.status("fed-2", "online");
  line.place("fed-2", HOSTILE, "failed", { text: HOSTILE, serial: HOSTILE });
  const hostile = page.locator('.bench[data-station="fed-2"] .place-name').filter({ hasText: "<script>" });
  await hostile.waitFor({ timeout: DEADLINE_MS });
  assert.equal(await hostile.textContent(), HOSTILE);
  assert.match(await tile("fed-2", "<script>").textContent(), /Serial: <img src=x/);
  assert.equal(await page.locator("#benches script, #benches img").count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
});

test("a Korean browser gets the page in Korean", async () => {
  const korean = await (await line.chromium.newContext({ locale: "ko-KR" })).newPage();
  await korean.goto(line.url);
  await korean.locator("#connection", { hasText: "연결됨" }).waitFor({ timeout: DEADLINE_MS });
  assert.equal(await korean.locator("#failures-title").textContent(), "최근 실패");
  await korean.close();
});

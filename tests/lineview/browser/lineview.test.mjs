// The line page in a real browser, against a real mosquitto and kestrel-lineview: tiles for
// every place, results in colour and words, the failure list, a bench gone offline, a service
// that stops and comes back, names shown as text, and the page in Korean.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Line } from "./line_fixture.mjs";

const PASS_COLOUR = "rgb(26, 127, 55)";
const FAIL_COLOUR = "rgb(198, 40, 40)";
// The page shows a place's change within this.
const CHANGE_SHOWN_MS = 1000;
const DEADLINE_MS = 20000;
const HOSTILE = "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=1</script>";

let line;
let page;

const tile = (station, place) =>
  page.locator(`.bench[data-station="${station}"] .place`).filter({
    has: page.locator(".place-name", { hasText: place }),
  });

before(async () => {
  line = await Line.start();
  line.status("bench-1", "online");
  line.status("bench-2", "online");
  for (const place of ["A1", "A2", "A3"]) line.place("bench-1", place, "ready");
  for (const place of ["B1", "B2"]) line.place("bench-2", place, "ready");
  const browser = await line.browser();
  page = await (await browser.newContext({ locale: "en-US" })).newPage();
  await page.goto(line.url);
});

after(async () => {
  await line.stop();
});

test("a tile appears for each place of each bench", async () => {
  await page.locator(".bench").nth(1).waitFor({ timeout: DEADLINE_MS });
  await assert.doesNotReject(async () => {
    await tile("bench-1", "A3").waitFor({ timeout: DEADLINE_MS });
    await tile("bench-2", "B2").waitFor({ timeout: DEADLINE_MS });
  });
  assert.equal(await page.locator('.bench[data-station="bench-1"] .place').count(), 3);
  assert.equal(await page.locator('.bench[data-station="bench-2"] .place').count(), 2);
  assert.match(await page.locator("#connection").textContent(), /Connected/);
});

test("a pass and a fail show in colour and in words within a second", async () => {
  line.place("bench-1", "A1", "ok", { text: "All Files Download Complete", serial: "SN-OK-1" });
  line.place("bench-1", "A2", "failed", { text: "Flash Program Error !", serial: "SN-FAIL-1" });
  const passed = tile("bench-1", "A1").locator(".result");
  const failed = tile("bench-1", "A2").locator(".result");
  await passed.filter({ hasText: "PASSED" }).waitFor({ timeout: CHANGE_SHOWN_MS });
  await failed.filter({ hasText: "FAILED: Flash Program Error !" }).waitFor({ timeout: CHANGE_SHOWN_MS });
  const colour = (shown) => shown.evaluate((element) => getComputedStyle(element).backgroundColor);
  assert.equal(await colour(passed), PASS_COLOUR);
  assert.equal(await colour(failed), FAIL_COLOUR);
  assert.match(await tile("bench-1", "A1").textContent(), /SN-OK-1/);
});

test("the failure list names the failed unit, and the counts follow the records", async () => {
  line.unit("bench-1", "A1", "u-1", true, "SN-OK-1");
  line.unit("bench-1", "A2", "u-2", false, "SN-FAIL-1", "Flash Program Error !");
  line.unit("bench-1", "A2", "u-2", false, "SN-FAIL-1", "Flash Program Error !");
  const row = page.locator("#failures tbody tr").filter({ hasText: "SN-FAIL-1" });
  await row.waitFor({ timeout: DEADLINE_MS });
  assert.match(await row.textContent(), /bench-1.*A2.*SN-FAIL-1.*Flash Program Error !/);
  assert.equal(await page.locator("#failures tbody tr").count(), 1);
  const card = page.locator('.bench[data-station="bench-1"]');
  await card.filter({ hasText: "50.0% (1 of 2)" }).waitFor({ timeout: DEADLINE_MS });
  assert.match(await tile("bench-1", "A2").locator(".counts").textContent(), /Passes 0 · Failures 1/);
});

test("a bench whose status goes offline shows it", async () => {
  line.status("bench-2", "offline");
  const card = page.locator('.bench.offline[data-station="bench-2"]');
  await card.waitFor({ timeout: DEADLINE_MS });
  assert.match(await card.locator(".status").textContent(), /Offline since/);
});

test("a place named with markup is shown as that text, never run", async () => {
  line.place("bench-2", HOSTILE, "failed", { text: HOSTILE, serial: HOSTILE });
  const hostile = page.locator('.bench[data-station="bench-2"] .place-name').filter({ hasText: "<script>" });
  await hostile.waitFor({ timeout: DEADLINE_MS });
  assert.equal(await hostile.textContent(), HOSTILE);
  assert.equal(await page.locator("#benches script, #benches img").count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
});

test("the page says it is not connected while the service is away, and recovers", async () => {
  const port = line.viewPort;
  await line.stopView();
  await page.locator("#connection", { hasText: "Not connected" }).waitFor({ timeout: DEADLINE_MS });
  assert.equal(await page.locator("#connection").getAttribute("data-connected"), "no");
  await line.startView(port);
  await page.locator("#connection", { hasText: /^● Connected$/ }).waitFor({ timeout: DEADLINE_MS });
  await tile("bench-2", "B1").waitFor({ timeout: DEADLINE_MS });
});

test("a Korean browser gets the page in Korean", async () => {
  const korean = await (await line.chromium.newContext({ locale: "ko-KR" })).newPage();
  await korean.goto(line.url);
  await korean.locator("#connection", { hasText: "연결됨" }).waitFor({ timeout: DEADLINE_MS });
  assert.equal(await korean.locator("#failures-title").textContent(), "최근 실패");
  await korean.close();
});

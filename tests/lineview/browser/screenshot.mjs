// The line page with two benches, as the README shows it: node screenshot.mjs OUTPUT.png
// (KESTREL_LINEVIEW_PATH names the program).
import { Line } from "./line_fixture.mjs";

const output = process.argv[2];
const line = await Line.start();
try {
  const benches = { "bench-01": ["A1", "A2", "A3", "A4"], "bench-02": ["B1", "B2", "B3", "B4"] };
  for (const [station, places] of Object.entries(benches)) {
    line.status(station, "online");
    places.forEach((place, index) => {
      const serial = `SN${station.slice(-2)}-${1040 + index}`;
      const states = [
        ["ok", { text: "All Files Download Complete", serial }],
        ["writing", { text: "Send File Name : NK.bin", percent: 37 + index * 9, serial }],
        ["failed", { text: "Flash Program Error !", serial }],
        ["ready", { last: { unitId: "u", ok: true, failure: null, endedAt: new Date().toISOString() } }],
      ];
      const [state, more] = states[(index + (station === "bench-02" ? 1 : 0)) % states.length];
      line.place(station, place, state, more);
      for (let unit = 0; unit < 5 + index; ++unit) {
        const ok = unit % 4 !== 3;
        line.unit(station, place, `${station}-${place}-${unit}`, ok, `SN${station.slice(-2)}-${900 + unit}`,
                  ok ? null : (unit % 2 ? "Reply Timeout !" : "Flash Program Error !"));
      }
    });
  }
  line.status("bench-02", "offline");
  const browser = await line.browser();
  const page = await (await browser.newContext({ locale: "en-US", viewport: { width: 1600, height: 1000 } })).newPage();
  await page.goto(line.url);
  await page.locator(".bench .place").nth(7).waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await line.stop();
}

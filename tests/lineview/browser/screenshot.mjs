// The line page with two real benches, as the README shows it: node screenshot.mjs OUTPUT.png
// (KESTREL_LINEVIEW_PATH, KESTREL_CLI_PATH and KESTREL_DEVSIM_PATH name the programs). Each bench
// is kestrel-cli --watch --publish on four places, linked to kestrel-devsim devices that pass,
// answer "NAK" or are still programming.
import { Line } from "./line_fixture.mjs";

const output = process.argv[2];
// Long enough that its place is still writing when the picture is taken.
const SLOW_PROGRAM_MS = "120000";
const benches = {
  A1: { P1: "pass", P2: "pass", P3: "nak", P4: "slow" },
  B2: { P1: "slow", P2: "pass", P3: "pass", P4: "pass" },
};
const devices = {
  pass: ["--count", "5"],
  nak: ["--count", "1", "--nak", "1"],
  slow: ["--count", "2", "--program-ms", SLOW_PROGRAM_MS],
};

const line = await Line.start();
try {
  const roots = {};
  for (const [kind, args] of Object.entries(devices)) roots[kind] = await line.simulator(kind, args);
  const used = { pass: 0, nak: 0, slow: 0 };
  const running = [];
  for (const [station, places] of Object.entries(benches)) {
    const root = line.deviceRoot(station);
    for (const [place, kind] of Object.entries(places)) {
      line.linkDevice(root, place, roots[kind], `dev${used[kind]++}`);
    }
    const ending = Object.values(places).filter((kind) => kind !== "slow").length;
    running.push({ bench: line.bench(station, root), ending });
  }
  for (const { bench, ending } of running) await bench.unitsEnded(ending);
  const browser = await line.browser();
  const context = await browser.newContext({ locale: "en-US", viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  await page.goto(line.url);
  await page.locator(".bench .place.writing").nth(1).waitFor();
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await line.stop();
}

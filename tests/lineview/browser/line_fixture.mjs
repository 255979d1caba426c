// The real parts of a page test: a mosquitto of its own on a free loopback port, kestrel-lineview
// following it, benches of kestrel-cli --watch --publish writing kestrel-devsim's devices (or
// messages published with mosquitto_pub), and Debian's chromium.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const LINEVIEW = process.env.KESTREL_LINEVIEW_PATH;
const MOSQUITTO = process.env.KESTREL_MOSQUITTO_PATH || "/usr/sbin/mosquitto";
const MOSQUITTO_PUB = process.env.KESTREL_MOSQUITTO_PUB_PATH || "mosquitto_pub";
const CHROMIUM = process.env.KESTREL_CHROMIUM_PATH || "/usr/bin/chromium";
const CLI = process.env.KESTREL_CLI_PATH;
const DEVSIM = process.env.KESTREL_DEVSIM_PATH;
// The file form's folder of devices under a device root.
const CLASS_FOLDER = "00873fdf-61a8-11d1-aa5e-00c04fb1728b";
// Far beyond what a healthy start takes.
const DEADLINE_MS = 20000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => { socket.destroy(); resolve(true); });
    socket.on("error", () => resolve(false));
  });
}

async function until(done, what) {
  const end = Date.now() + DEADLINE_MS;
  while (Date.now() < end) {
    if (await done()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`${what} did not happen within ${DEADLINE_MS} ms`);
}

export function devicePath(root, device) { return path.join(root, CLASS_FOLDER, device); }

// Its exit status once it has ended; rejects when it has not by the deadline.
function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve, reject) => {
    const late = setTimeout(() => reject(new Error(`${child.spawnfile} did not end within ${DEADLINE_MS} ms`)),
                            DEADLINE_MS);
    child.once("exit", (code) => { clearTimeout(late); resolve(code); });
  });
}

// SIGTERM, and SIGKILL when that was not enough.
async function stopped(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  try {
    await ended(child);
  } catch {
    child.kill("SIGKILL");
    await new Promise((resolve) => child.once("exit", resolve));
  }
}

// One bench of the line: kestrel-cli --watch --publish on a device root, its unit lines noted
// with the moment each was read.
class Bench {
  constructor(line, station, deviceRoot, more) {
    this.station = station;
    this.units = [];
    this.process = spawn(CLI, [
      "--watch", "--no-usb", "--device-root", deviceRoot, "--station", station,
      "--publish", `mqtt://127.0.0.1:${line.brokerPort}`, "--json", path.join(line.folder, `${station}.jsonl`),
      ...more, ...line.images,
    ], { stdio: ["ignore", "pipe", "pipe"] });
    let pending = "";
    this.process.stdout.on("data", (data) => {
      const lines = (pending + data).split("\n");
      pending = lines.pop();
      for (const text of lines) this.units.push({ text, readAt: Date.now() });
    });
    this.said = "";
    this.process.stderr.on("data", (data) => { this.said += data; });
  }

  // The first unit line that matches, once it has come: { text, readAt }.
  async unit(pattern) {
    await until(() => this.units.some((unit) => pattern.test(unit.text)),
                `a unit line ${pattern} of ${this.station}`);
    return this.units.find((unit) => pattern.test(unit.text));
  }

  // Once count units have ended.
  async unitsEnded(count) {
    await until(() => this.units.filter((unit) => unit.text.startsWith("unit=")).length >= count,
                `${count} units of ${this.station}`);
  }

  ended() { return ended(this.process); }
  stop() { return stopped(this.process); }
}

export class Line {
  static async start() {
    const line = new Line();
    line.folder = mkdtempSync(path.join(os.tmpdir(), "kestrel-lineview-"));
    line.brokerPort = await freePort();
    const config = path.join(line.folder, "mosquitto.conf");
    writeFileSync(config, `listener ${line.brokerPort} 127.0.0.1\nallow_anonymous true\npersistence false\n`);
    line.broker = spawn(MOSQUITTO, ["-c", config], { stdio: "ignore" });
    await until(() => listening(line.brokerPort), "mosquitto's start");
    await line.startView(0);
    line.children = [];
    return line;
  }

  // kestrel-devsim serving devices under a device root of the test's own; resolves once the
  // first device is there.
  async simulator(name, args) {
    const root = path.join(this.folder, name);
    const simulator = spawn(DEVSIM, ["--device-root", root, ...args], { stdio: "ignore" });
    this.children.push(simulator);
    await until(() => existsSync(path.join(devicePath(root, "dev0"), "PIPE01")), `${name}'s first device`);
    return root;
  }

  // A device folder named name under root's class folder (made if missing): a link to the
  // device device of another root.
  linkDevice(root, name, target, device = "dev0") {
    mkdirSync(path.join(root, CLASS_FOLDER), { recursive: true });
    symlinkSync(devicePath(target, device), devicePath(root, name));
  }

  // A device root of the test's own, made empty.
  deviceRoot(name) {
    const root = path.join(this.folder, name);
    mkdirSync(path.join(root, CLASS_FOLDER), { recursive: true });
    return root;
  }

  // kestrel-cli --watch as the bench station, on the devices under root.
  bench(station, root, more = []) {
    if (!this.images) {
      const samples = path.join(this.folder, "samples");
      execFileSync(DEVSIM, ["--make-samples", samples]);
      this.images = [path.join(samples, "boot.bin"), path.join(samples, "os.bin")];
    }
    const bench = new Bench(this, station, root, more);
    this.children.push(bench.process);
    return bench;
  }

  // kestrel-lineview on port (0: a free one); resolves once it serves.
  async startView(port) {
    this.view = spawn(LINEVIEW, ["--broker", `mqtt://127.0.0.1:${this.brokerPort}`,
                                 "--listen", `127.0.0.1:${port}`], { stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    this.view.stderr.on("data", (data) => { said += data; });
    await until(() => {
      const found = said.match(/serving the line's page at (http:\/\/127\.0\.0\.1:(\d+)\/)/);
      if (found) { this.url = found[1]; this.viewPort = Number(found[2]); }
      return found !== null;
    }, "kestrel-lineview's start");
  }

  stopView() { return stopped(this.view); }

  publish(topic, message, retained) {
    const args = ["-h", "127.0.0.1", "-p", String(this.brokerPort), "-q", "1", "-t", topic,
                  "-m", JSON.stringify(message)];
    if (retained) args.push("-r");
    execFileSync(MOSQUITTO_PUB, args);
  }

  status(station, state) {
    this.publish(`kestrel/${station}/status`, {
      state, station, program: "kestrel-cli", version: "0.21", since: new Date().toISOString(),
    }, true);
  }

  place(station, place, state, more = {}) {
    this.publish(`kestrel/${station}/place/${encodeURIComponent(place)}`, {
      station, place, port: `1-1.${place.length}`, state, text: "Ready", percent: null,
      unitId: null, serial: null, updatedAt: new Date().toISOString(), last: null, ...more,
    }, true);
  }

  unit(station, place, unitId, ok, serial, failure = null) {
    this.publish(`kestrel/${station}/unit`, {
      unit: 1, unitId, runId: "run-1", station, place, port: "1-1.2", serial, ok,
      failure: ok ? null : failure, endedAt: new Date().toISOString(),
    }, false);
  }

  async browser() {
    this.chromium = await chromium.launch({ executablePath: CHROMIUM, headless: true,
                                            args: ["--no-sandbox"] });
    return this.chromium;
  }

  async stop() {
    if (this.chromium) await this.chromium.close();
    for (const child of this.children) await stopped(child);
    await stopped(this.view);
    await stopped(this.broker);
    rmSync(this.folder, { recursive: true, force: true });
  }
}

// The real parts of a page test: a mosquitto of its own on a free loopback port, kestrel-lineview
// following it, messages published with mosquitto_pub, and Debian's chromium.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const LINEVIEW = process.env.KESTREL_LINEVIEW_PATH;
const MOSQUITTO = process.env.KESTREL_MOSQUITTO_PATH || "/usr/sbin/mosquitto";
const MOSQUITTO_PUB = process.env.KESTREL_MOSQUITTO_PUB_PATH || "mosquitto_pub";
const CHROMIUM = process.env.KESTREL_CHROMIUM_PATH || "/usr/bin/chromium";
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

function stopped(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once("exit", resolve);
    child.kill("SIGTERM");
  });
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
    return line;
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
    await stopped(this.view);
    await stopped(this.broker);
    rmSync(this.folder, { recursive: true, force: true });
  }
}

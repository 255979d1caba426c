// The line's live page: a snapshot of every bench from /events, then each change as it comes.
// Every name and text from the benches goes in as text (textContent), never as HTML.
"use strict";

// The page's own words; the benches' state texts are shown as they send them.
const TEXTS = {
  en: {
    title: "Kestrel line",
    connected: "Connected",
    notConnected: "Not connected",
    brokerDown: "Not connected to the broker",
    online: "Online",
    offline: "Offline",
    unknownStatus: "No status",
    since: "since",
    unitsPerHour: "Units/hour",
    yield: "Yield",
    of: "of",
    ready: "Ready",
    writing: "Writing",
    ok: "Passed",
    failed: "Failed",
    noResult: "No result yet",
    lastPassed: "✔ PASSED",
    lastFailed: "✘ FAILED",
    passes: "Passes",
    failures: "Failures",
    serial: "Serial",
    noBenches: "No bench has reported yet",
    lastFailures: "Last failures",
    noFailures: "No failures",
    time: "Time",
    station: "Station",
    place: "Place",
    failure: "Failure",
    benches: "Benches",
  },
  ko: {
    title: "Kestrel 라인",
    connected: "연결됨",
    notConnected: "연결되지 않음",
    brokerDown: "브로커에 연결되지 않음",
    online: "온라인",
    offline: "오프라인",
    unknownStatus: "상태 없음",
    since: "부터",
    unitsPerHour: "시간당 대수",
    yield: "수율",
    of: "/",
    ready: "Ready",
    writing: "쓰는 중",
    ok: "통과",
    failed: "실패",
    noResult: "아직 결과 없음",
    lastPassed: "✔ 통과",
    lastFailed: "✘ 실패",
    passes: "통과",
    failures: "실패",
    serial: "시리얼",
    noBenches: "아직 알려 온 벤치가 없습니다",
    lastFailures: "최근 실패",
    noFailures: "실패 없음",
    time: "시간",
    station: "스테이션",
    place: "자리",
    failure: "실패 내용",
    benches: "벤치",
  },
};

const LANGUAGE = (navigator.language || "en").toLowerCase().startsWith("ko") ? "ko" : "en";
const T = TEXTS[LANGUAGE];
// The stream says it is alive every few seconds; this long without a word, the service is gone.
const SILENCE_MS = 15000;
const RETRY_MS = 1000;

const line = { stations: new Map(), failures: [], broker: null };
let stream = null;
let streamUp = false;
let silence = null;

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined && text !== null) made.textContent = String(text);
  return made;
}

function clockText(iso) {
  if (!iso) return "";
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return String(iso);
  const sameDay = time.toDateString() === new Date().toDateString();
  return sameDay ? time.toLocaleTimeString(LANGUAGE)
                 : time.toLocaleString(LANGUAGE, { dateStyle: "short", timeStyle: "medium" });
}

function showConnection() {
  const shown = document.getElementById("connection");
  let text = T.connected;
  let up = true;
  if (!streamUp) {
    text = T.notConnected;
    up = false;
  } else if (line.broker && !line.broker.connected) {
    text = T.brokerDown;
    up = false;
  }
  shown.textContent = (up ? "● " : "⚠ ") + text;
  shown.className = "connection " + (up ? "up" : "down");
  shown.dataset.connected = up ? "yes" : "no";
}

function statusLine(status) {
  if (!status || !status.state) {
    return element("span", "status", T.unknownStatus);
  }
  const online = status.state === "online";
  const words = (online ? "● " + T.online : "○ " + T.offline) +
                (status.since ? " " + (LANGUAGE === "ko" ? clockText(status.since) + T.since
                                                        : T.since + " " + clockText(status.since))
                              : "");
  const shown = element("span", "status " + (online ? "online" : "offline"), words);
  shown.dataset.state = online ? "online" : "offline";
  return shown;
}

function figure(label, value) {
  const shown = element("span", "figure");
  shown.append(label + " ", element("b", null, value));
  return shown;
}

function yieldText(station) {
  if (station.yield === null || station.yield === undefined) return "–";
  const units = station.passes + station.failures;
  return (station.yield * 100).toFixed(1) + "% (" + station.passes + " " + T.of + " " + units + ")";
}

const STATE_WORDS = { ready: T.ready, writing: T.writing, ok: T.ok, failed: T.failed };

function resultOf(place) {
  if (place.state === "ok") return { ok: true, failure: null };
  if (place.state === "failed") return { ok: false, failure: place.text };
  if (place.last && place.last.ok !== null && place.last.ok !== undefined) return place.last;
  return null;
}

function placeTile(place) {
  const state = STATE_WORDS[place.state] ? place.state : "ready";
  const tile = element("div", "place " + state);
  tile.dataset.place = place.place;
  tile.dataset.state = place.state || "";
  const head = element("div", "place-head");
  head.append(element("span", "place-name", place.place),
              element("span", "state", STATE_WORDS[place.state] || place.state || T.ready));
  tile.append(head, element("div", "state-text", place.text || ""));
  if (place.state === "writing") {
    const bar = element("div", "progress");
    const filled = element("div");
    const percent = Math.max(0, Math.min(100, Number(place.percent) || 0));
    filled.style.width = percent + "%";
    bar.append(filled);
    bar.setAttribute("role", "progressbar");
    bar.setAttribute("aria-valuenow", String(Math.round(percent)));
    tile.append(bar, element("div", "percent", Math.round(percent) + "%"));
  }
  if (place.serial) {
    tile.append(element("div", "serial", T.serial + ": " + place.serial));
  }
  const result = resultOf(place);
  if (result) {
    const words = result.ok ? T.lastPassed
                            : T.lastFailed + (result.failure ? ": " + result.failure : "");
    const shown = element("div", "result " + (result.ok ? "pass" : "fail"), words);
    shown.dataset.result = result.ok ? "pass" : "fail";
    tile.append(shown);
  } else {
    tile.append(element("div", "result none", T.noResult));
  }
  tile.append(element("div", "counts",
                      T.passes + " " + place.passes + " · " + T.failures + " " + place.failures));
  return tile;
}

function benchCard(station) {
  const offline = station.status && station.status.state === "offline";
  const card = element("article", "bench" + (offline ? " offline" : ""));
  card.dataset.station = station.station;
  const head = element("div", "bench-head");
  head.append(element("h2", "bench-name", station.station), statusLine(station.status));
  const figures = element("div", "figures");
  figures.append(figure(T.unitsPerHour, station.unitsLastHour),
                 figure(T.yield, yieldText(station)));
  const places = element("div", "places");
  for (const place of station.places) places.append(placeTile(place));
  card.append(head, figures, places);
  return card;
}

function showBenches() {
  const benches = document.getElementById("benches");
  const names = [...line.stations.keys()].sort();
  benches.replaceChildren(...names.map((name) => benchCard(line.stations.get(name))));
  document.getElementById("no-benches").hidden = names.length > 0;
}

function showBench(name) {
  const station = line.stations.get(name);
  const shown = [...document.querySelectorAll("#benches > .bench")]
    .find((card) => card.dataset.station === name);
  if (shown && station) {
    shown.replaceWith(benchCard(station));
  } else {
    showBenches();
  }
}

function showFailures() {
  const body = document.querySelector("#failures tbody");
  body.replaceChildren(...line.failures.map((failure) => {
    const row = element("tr");
    row.append(element("td", null, clockText(failure.endedAt)),
               element("td", null, failure.station),
               element("td", null, failure.place || ""),
               element("td", null, failure.serial || ""),
               element("td", "failure", "✘ " + (failure.failure || T.failed)));
    return row;
  }));
  document.getElementById("failures").hidden = line.failures.length === 0;
  document.getElementById("no-failures").hidden = line.failures.length > 0;
}

function showTexts() {
  document.documentElement.lang = LANGUAGE;
  document.title = T.title;
  document.getElementById("title").textContent = T.title;
  document.getElementById("failures-title").textContent = T.lastFailures;
  document.getElementById("no-failures").textContent = T.noFailures;
  document.getElementById("no-benches").textContent = T.noBenches;
  document.getElementById("benches").setAttribute("aria-label", T.benches);
  for (const heading of document.querySelectorAll("[data-text]")) {
    heading.textContent = T[heading.dataset.text];
  }
}

function onEvent(kind, data) {
  switch (kind) {
    case "snapshot":
      line.stations = new Map(data.stations.map((station) => [station.station, station]));
      line.failures = data.failures;
      line.broker = data.broker;
      showBenches();
      showFailures();
      break;
    case "station":
      line.stations.set(data.station, data);
      showBench(data.station);
      break;
    case "place": {
      const station = line.stations.get(data.station);
      if (!station) return;
      const index = station.places.findIndex((place) => place.place === data.place);
      if (index >= 0) station.places[index] = data;
      else station.places.push(data), station.places.sort((a, b) => (a.place < b.place ? -1 : 1));
      showBench(data.station);
      break;
    }
    case "failures":
      line.failures = data;
      showFailures();
      break;
    case "broker":
      line.broker = data;
      break;
  }
  showConnection();
}

function heard() {
  clearTimeout(silence);
  silence = setTimeout(lost, SILENCE_MS);
}

function lost() {
  clearTimeout(silence);
  streamUp = false;
  showConnection();
  if (stream) stream.close();
  stream = null;
  setTimeout(connect, RETRY_MS);
}

function connect() {
  if (stream) return;
  stream = new EventSource("events");
  heard();
  for (const kind of ["snapshot", "station", "place", "failures", "broker", "alive"]) {
    stream.addEventListener(kind, (event) => {
      heard();
      if (kind === "snapshot") streamUp = true;
      if (kind === "alive") return;
      onEvent(kind, JSON.parse(event.data));
    });
  }
  stream.onerror = lost;
}

showTexts();
showBenches();
showFailures();
showConnection();
connect();

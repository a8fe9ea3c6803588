// The live market: a candlestick chart of one-second candles that scrolls with the
// clock and is drawn at every animation frame, and (on the terminal page) a 2x20 order
// book and a 50-row trade tape rebuilt at every message of the feed.
//
// What the page measures, for tests and benchmarks (reported to the site, below):
//   frames: animation frames run;
//   lateness: for each message, the time of the animation frame that first drew it
//   less its send time (the feed stamps it; same machine, same clock), and less the
//   time the page's script received it.
// Prices are formatted without Intl: the page must draw under any locale.
"use strict";
(() => {
  const feedUrl = document.querySelector('meta[name="live-feed"]').content;
  const canvas = document.getElementById("chart");
  const context = canvas.getContext("2d");
  const bookBody = document.getElementById("book");
  const tapeBody = document.getElementById("tape");
  const lastText = document.getElementById("last");
  const changeText = document.getElementById("change");
  const statText = document.getElementById("stat");

  const CANDLE_STEP = 6;   // px per candle
  const AXIS_WIDTH = 70;
  const OVERVIEW_HEIGHT = 44;
  const TAPE_ROWS = 50;
  const COLOURS = { bg: "#0b1220", grid: "#1a2538", text: "#8b98ad", up: "#2fbf71", down: "#e5484d",
                    line: "#a98a41", overview: "#3b82c4", window: "rgba(255,255,255,0.08)" };

  let candles = [];
  let trades = [];
  // Messages received and not drawn yet: [sent, received] (Date.now() clock).
  let pending = [];

  // --- measuring -------------------------------------------------------------
  // Counters since the page's start, and each message's lateness since the last report.
  // About once a second, from an animation frame, the page sends them to the site
  // (/__e2e/live-report, a beacon): the tests and benchmarks read them there, so that
  // measuring asks nothing of a page whose main thread has fallen behind its messages.
  const stats = {
    frames: 0,
    messages: 0,
    drawMs: 0,         // script time drawing the chart, summed
    messageMs: 0,      // script time handling messages (book and tape included), summed
    lateness: [],      // drawn - sent, per message since the last report
    afterArrival: [],  // drawn - received, per message since the last report
    errors: [],
    connects: 0,
  };
  const pageId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const median = (values) => {
    if (!values.length) return null;
    const sorted = [...values].sort((x, y) => x - y);
    return sorted[sorted.length >> 1];
  };
  let reportedAt = performance.now();
  let reportedFrames = 0;
  function report(now) {
    const at = performance.now();
    if (at - reportedAt < 1000) return;
    const fps = ((stats.frames - reportedFrames) * 1000) / (at - reportedAt);
    statText.textContent = `${fps.toFixed(0)} fps · late ${median(stats.lateness) ?? "–"} ms`;
    navigator.sendBeacon("/__e2e/live-report", JSON.stringify({
      page: pageId, href: location.href, at, sentAt: now, frames: stats.frames, messages: stats.messages,
      drawMs: stats.drawMs, messageMs: stats.messageMs, lateness: stats.lateness,
      afterArrival: stats.afterArrival, errors: stats.errors.slice(0, 5), connects: stats.connects,
      candles: candles.length, hidden: document.hidden,
    }));
    stats.lateness = [];
    stats.afterArrival = [];
    reportedAt = at;
    reportedFrames = stats.frames;
  }
  const noteError = (error) => {
    if (stats.errors.length < 50) stats.errors.push(String(error && error.message ? error.message : error));
  };

  // --- the feed --------------------------------------------------------------
  function connect() {
    const socket = new WebSocket(feedUrl);
    socket.onopen = () => { stats.connects += 1; };
    socket.onmessage = (event) => {
      const received = Date.now();
      const started = performance.now();
      try {
        const message = JSON.parse(event.data);
        if (message.type === "snapshot") {
          candles = message.candles;
          trades = message.trades.slice(-TAPE_ROWS);
        } else {
          applyUpdate(message);
          stats.messages += 1;
          pending.push([message.t, received]);
          if (pending.length > 1000) pending = pending.slice(-1000);  // no frames while hidden
        }
        renderBook(message.book);
        renderTape();
        renderTicker();
        stats.messageMs += performance.now() - started;
      } catch (error) {
        noteError(error);
      }
    };
    socket.onclose = () => setTimeout(connect, 1000);
  }

  function applyUpdate(message) {
    const candle = message.candle;
    const last = candles[candles.length - 1];
    if (last && last[0] === candle[0]) {
      candles[candles.length - 1] = candle;
    } else {
      candles.push(candle);
      if (candles.length > 5000) candles.shift();
    }
    trades = trades.concat(message.trades).slice(-TAPE_ROWS);
  }

  // --- text ------------------------------------------------------------------
  const price = (value) => value.toFixed(2);
  const two = (n) => (n < 10 ? "0" : "") + n;
  const clock = (ms, withMillis) => {
    const d = new Date(ms);
    const text = `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    return withMillis ? `${text}.${String(d.getMilliseconds()).padStart(3, "0")}` : text;
  };

  function renderBook(book) {
    if (!bookBody || !book) return;
    const most = Math.max(...book.bids.map((b) => b[1]), ...book.asks.map((a) => a[1]));
    let rows = "";
    for (let i = 0; i < book.bids.length; i++) {
      const [bid, bidSize] = book.bids[i];
      const [ask, askSize] = book.asks[i];
      rows += `<tr><td>${bidSize.toFixed(4)}</td><td class="bid" style="--depth:${(100 * bidSize / most).toFixed(1)}%">`
        + `${price(bid)}</td><td class="ask" style="--depth:${(100 * askSize / most).toFixed(1)}%">${price(ask)}</td>`
        + `<td>${askSize.toFixed(4)}</td></tr>`;
    }
    bookBody.innerHTML = rows;
  }

  function renderTape() {
    if (!tapeBody) return;
    let rows = "";
    for (let i = trades.length - 1; i >= 0; i--) {
      const [time, tradePrice, size, side] = trades[i];
      rows += `<tr class="${side}"><td>${clock(time, true)}</td><td>${price(tradePrice)}</td><td>${size.toFixed(4)}</td></tr>`;
    }
    tapeBody.innerHTML = rows;
  }

  function renderTicker() {
    if (!candles.length) return;
    const close = candles[candles.length - 1][4];
    const change = close - candles[0][1];
    lastText.textContent = price(close);
    changeText.textContent = (change >= 0 ? "+" : "") + price(change);
    changeText.className = change >= 0 ? "up" : "down";
  }

  // --- the chart -------------------------------------------------------------
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    return [canvas.clientWidth, canvas.clientHeight];
  }

  function drawChart(now) {
    const [width, height] = fitCanvas();
    context.fillStyle = COLOURS.bg;
    context.fillRect(0, 0, width, height);
    if (!candles.length) return;
    const plotWidth = width - AXIS_WIDTH;
    const priceHeight = (height - OVERVIEW_HEIGHT) * 0.8;
    const volumeTop = priceHeight;
    const volumeHeight = (height - OVERVIEW_HEIGHT) * 0.2;

    // The chart scrolls with the clock: the newest candle's second has passed this far.
    const newest = candles[candles.length - 1][0];
    const shift = Math.min(1, Math.max(0, now / 1000 - newest)) * CANDLE_STEP;
    const count = Math.min(candles.length, Math.ceil(plotWidth / CANDLE_STEP) + 1);
    const first = candles.length - count;
    let low = Infinity;
    let high = -Infinity;
    let volume = 0;
    for (let i = first; i < candles.length; i++) {
      low = Math.min(low, candles[i][3]);
      high = Math.max(high, candles[i][2]);
      volume = Math.max(volume, candles[i][5]);
    }
    const pad = (high - low) * 0.08 || 1;
    low -= pad;
    high += pad;
    const y = (value) => ((high - value) / (high - low)) * priceHeight;
    const xOf = (i) => plotWidth - CANDLE_STEP * (candles.length - i) + CANDLE_STEP / 2 - shift;

    // Grid and price axis.
    context.strokeStyle = COLOURS.grid;
    context.lineWidth = 1;
    context.fillStyle = COLOURS.text;
    context.font = "11px 'DejaVu Sans Mono', monospace";
    context.textBaseline = "middle";
    context.beginPath();
    for (let step = 0; step <= 6; step++) {
      const value = low + ((high - low) * step) / 6;
      const at = Math.round(y(value)) + 0.5;
      context.moveTo(0, at);
      context.lineTo(plotWidth, at);
      context.fillText(price(value), plotWidth + 6, at);
    }
    for (let i = first; i < candles.length; i++) {
      if (candles[i][0] % 30 === 0) {
        const at = Math.round(xOf(i)) + 0.5;
        context.moveTo(at, 0);
        context.lineTo(at, priceHeight + volumeHeight);
        context.fillText(clock(candles[i][0] * 1000), at + 3, priceHeight - 8);
      }
    }
    context.stroke();

    // Candles and volume, one path per colour.
    for (const rising of [true, false]) {
      context.strokeStyle = context.fillStyle = rising ? COLOURS.up : COLOURS.down;
      context.beginPath();
      for (let i = first; i < candles.length; i++) {
        const [, open, top, bottom, close, size] = candles[i];
        if ((close >= open) !== rising) continue;
        const x = xOf(i);
        context.moveTo(Math.round(x) + 0.5, y(top));
        context.lineTo(Math.round(x) + 0.5, y(bottom));
        const bodyTop = y(Math.max(open, close));
        context.rect(x - 2, bodyTop, 4, Math.max(1, y(Math.min(open, close)) - bodyTop));
        const bar = (size / volume) * volumeHeight;
        context.rect(x - 2, volumeTop + volumeHeight - bar, 4, bar);
      }
      context.stroke();
      context.globalAlpha = 0.85;
      context.fill();
      context.globalAlpha = 1;
    }

    // The last price.
    const close = candles[candles.length - 1][4];
    const at = Math.round(y(close)) + 0.5;
    context.strokeStyle = COLOURS.line;
    context.setLineDash([4, 3]);
    context.beginPath();
    context.moveTo(0, at);
    context.lineTo(plotWidth, at);
    context.stroke();
    context.setLineDash([]);
    context.fillStyle = COLOURS.line;
    context.fillRect(plotWidth, at - 8, AXIS_WIDTH, 16);
    context.fillStyle = COLOURS.bg;
    context.fillText(price(close), plotWidth + 6, at);

    // The overview: every candle's close, drawn again only when a candle has been added
    // (as charting libraries cache what does not move), and where the main plot is.
    const overviewTop = height - OVERVIEW_HEIGHT;
    drawOverview(width);
    context.drawImage(overview, 0, overviewTop, width, OVERVIEW_HEIGHT);
    const stepX = width / candles.length;
    context.fillStyle = COLOURS.window;
    context.fillRect(first * stepX, overviewTop, count * stepX, OVERVIEW_HEIGHT);
  }

  const overview = document.createElement("canvas");
  let overviewOf = "";
  function drawOverview(width) {
    const ratio = window.devicePixelRatio || 1;
    const key = `${candles[candles.length - 1][0]} ${candles.length} ${width} ${ratio}`;
    if (key === overviewOf) return;
    overviewOf = key;
    overview.width = Math.max(1, Math.round(width * ratio));
    overview.height = Math.round(OVERVIEW_HEIGHT * ratio);
    const draw = overview.getContext("2d");
    draw.setTransform(ratio, 0, 0, ratio, 0, 0);
    draw.clearRect(0, 0, width, OVERVIEW_HEIGHT);
    let low = Infinity;
    let high = -Infinity;
    for (const candle of candles) {
      low = Math.min(low, candle[4]);
      high = Math.max(high, candle[4]);
    }
    const span = high - low || 1;
    const stepX = width / candles.length;
    draw.strokeStyle = COLOURS.overview;
    draw.beginPath();
    for (let i = 0; i < candles.length; i++) {
      const y = 4 + (1 - (candles[i][4] - low) / span) * (OVERVIEW_HEIGHT - 8);
      if (i === 0) draw.moveTo(0, y);
      else draw.lineTo(i * stepX, y);
    }
    draw.stroke();
  }

  // --- frames ----------------------------------------------------------------
  function frame() {
    requestAnimationFrame(frame);
    try {
      const now = Date.now();
      const started = performance.now();
      drawChart(now);
      stats.drawMs += performance.now() - started;
      stats.frames += 1;
      for (const [sent, received] of pending) {
        stats.lateness.push(now - sent);
        stats.afterArrival.push(now - received);
      }
      pending = [];
      report(now);
    } catch (error) {
      noteError(error);
    }
  }

  connect();
  requestAnimationFrame(frame);
})();

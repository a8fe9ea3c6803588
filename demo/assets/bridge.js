// Talks to the desktop program through window.corvan.invoke(name, args), which
// resolves with the command's result or rejects with its plain error text.
"use strict";

const Bridge = {
  available() {
    return typeof window.corvan === "object" && typeof window.corvan.invoke === "function";
  },

  // Always resolves: {ok: true, value} or {ok: false, error}.
  async call(name, args) {
    if (!Bridge.available()) return { ok: false, error: "not running inside Corvan Desktop" };
    try {
      return { ok: true, value: await window.corvan.invoke(name, args) };
    } catch (error) {
      return { ok: false, error: typeof error === "string" ? error : String(error && error.message || error) };
    }
  },

  // Appends one call and its outcome to a <pre> element.
  log(pre, name, args, outcome) {
    const line = document.createElement("div");
    const shown = outcome.ok ? JSON.stringify(outcome.value) : outcome.error;
    line.className = outcome.ok ? "ok" : "err";
    line.textContent = `${name} ${JSON.stringify(args)}\n  ${outcome.ok ? "→" : "✕"} ${shown}`;
    pre.prepend(line);
  },

  showBadge(element) {
    const desktop = navigator.userAgent.includes("CorvanDesktop/");
    element.textContent = desktop ? "Corvan Desktop" : "Browser";
    element.classList.toggle("on", desktop);
  },
};

// Fake market data, the same for every page, so the demo looks alive without a backend.
const Market = {
  mid: 64250.5,
  book(levels) {
    const rows = [];
    for (let i = levels; i >= 1; i--) rows.push({ side: "sell", price: Market.mid + i * 0.5, size: ((i * 37) % 19) / 10 + 0.1 });
    for (let i = 1; i <= levels; i++) rows.push({ side: "buy", price: Market.mid - i * 0.5, size: ((i * 53) % 23) / 10 + 0.1 });
    return rows;
  },
  renderBook(table, levels) {
    table.innerHTML = "<tr><th>Price</th><th>Size</th></tr>";
    for (const row of Market.book(levels)) {
      const tr = table.insertRow();
      tr.className = row.side;
      tr.insertCell().textContent = row.price.toFixed(1);
      tr.insertCell().textContent = row.size.toFixed(3);
    }
  },
};

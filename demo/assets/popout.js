// Shared by the pop-out pages: a strip of desktop controls for the window itself.
// The page learns its pop-out key from the "key" query parameter, else from its path.
"use strict";

function popoutKey() {
  const fromQuery = new URLSearchParams(location.search).get("key");
  if (fromQuery) return fromQuery;
  const name = location.pathname.split("/").filter(Boolean).pop();
  return name === "popout" ? "popout" : name;
}

const POPOUT_PAGES = [
  { key: "orderbook", path: "/terminal/popout/orderbook", title: "Order book", w: 360, h: 520 },
  { key: "chart", path: "/terminal/popout/chart", title: "Chart", w: 720, h: 420 },
  { key: "trades", path: "/terminal/popout/trades", title: "Trades", w: 360, h: 480 },
];

document.addEventListener("DOMContentLoaded", () => {
  const key = popoutKey();
  const log = document.getElementById("log");
  const run = async (name, args) => Bridge.log(log, name, args, await Bridge.call(name, args));

  Bridge.showBadge(document.getElementById("badge"));
  document.getElementById("key").textContent = key;

  document.getElementById("on-top").addEventListener("change", (event) =>
    run("set_popout_on_top", { key, onTop: event.target.checked }));
  document.getElementById("list").addEventListener("click", () => run("list_popouts", {}));
  document.getElementById("icon").addEventListener("click", () => run("get_app_icon", {}));

  const others = document.getElementById("others");
  for (const page of POPOUT_PAGES.filter((p) => p.key !== key)) {
    const button = document.createElement("button");
    button.textContent = `Open ${page.title.toLowerCase()}`;
    button.addEventListener("click", () => run("open_popout", page));
    others.append(button);
  }
});

// The sign-in hand-off page: shows every query parameter it was given, in order.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
  Bridge.showBadge(document.getElementById("badge"));
  const params = new URLSearchParams(location.search);
  const list = document.getElementById("params");
  let count = 0;
  for (const [name, value] of params) {
    const dt = document.createElement("dt");
    const dd = document.createElement("dd");
    dt.textContent = name;
    dd.textContent = value;
    list.append(dt, dd);
    count++;
  }
  document.getElementById("raw").textContent = location.search || "(none)";
  document.getElementById("summary").textContent =
    count === 0 ? "No parameters arrived." : `${count} parameter${count === 1 ? "" : "s"} arrived.`;
  // Only a path inside the terminal is followed, as the program itself vets it.
  const next = params.get("next");
  if (next && next.startsWith("/terminal") && !next.startsWith("//")) {
    document.getElementById("continue").href = next;
  }
});

// Draws a fixed pseudo-random price line; no data feed behind it.
"use strict";
document.addEventListener("DOMContentLoaded", () => {
  const svg = document.getElementById("chart");
  let price = 110;
  let state = 7;
  const points = [];
  for (let x = 0; x <= 600; x += 6) {
    state = (state * 16807) % 2147483647;
    price = Math.min(200, Math.max(20, price + ((state % 21) - 10)));
    points.push(`${x},${220 - price}`);
  }
  const line = document.createElementNS("http://www.w3.org/2000/svg", "polyline");
  line.setAttribute("points", points.join(" "));
  line.setAttribute("fill", "none");
  line.setAttribute("stroke", "#a98a41");
  line.setAttribute("stroke-width", "2");
  svg.append(line);
});

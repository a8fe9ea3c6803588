"use strict";
document.addEventListener("DOMContentLoaded", () => {
  const table = document.getElementById("trades");
  table.innerHTML = "<tr><th>Time</th><th>Price</th><th>Size</th></tr>";
  for (let i = 0; i < 20; i++) {
    const tr = table.insertRow();
    tr.className = i % 3 === 0 ? "sell" : "buy";
    tr.insertCell().textContent = `12:${String(59 - i).padStart(2, "0")}:0${i % 10}`;
    tr.insertCell().textContent = (Market.mid + ((i * 7) % 11) / 2 - 2.5).toFixed(1);
    tr.insertCell().textContent = (((i * 13) % 17) / 10 + 0.05).toFixed(3);
  }
});

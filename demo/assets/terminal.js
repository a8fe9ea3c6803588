// The terminal page: one form per desktop command; every outcome goes to the log.
"use strict";

// Reads a form into the arguments object: empty fields are left out, numbers and
// booleans are sent as JSON numbers and booleans.
function formArguments(form) {
  const args = {};
  for (const field of form.elements) {
    if (!field.name || field.value === "") continue;
    if (field.type === "number") args[field.name] = Number(field.value);
    else if (field.tagName === "SELECT") args[field.name] = field.value === "true";
    else args[field.name] = field.value;
  }
  return args;
}

document.addEventListener("DOMContentLoaded", () => {
  const log = document.getElementById("log");
  Bridge.showBadge(document.getElementById("badge"));
  document.getElementById("mid").textContent = Market.mid.toFixed(1);
  Market.renderBook(document.getElementById("book"), 12);

  for (const form of document.querySelectorAll("form.cmd")) {
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
      const name = form.dataset.command;
      const args = formArguments(form);
      Bridge.log(log, name, args, await Bridge.call(name, args));
    });
  }
});

"use strict";
document.addEventListener("DOMContentLoaded", () => Market.renderBook(document.getElementById("book"), 15));

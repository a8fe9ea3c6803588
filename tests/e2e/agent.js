// Served into every page of the test site. It asks the test server for scripts to
// run in this page, runs each as the body of an async function, and posts back the
// outcome. Polls are short (the server holds each for a fraction of a second), so
// that no page keeps a connection of the browser's small per-host pool for long.
(function () {
  "use strict";
  if (window.__e2eAgent) return;
  const id = Math.random().toString(36).slice(2) + Date.now().toString(36);
  window.__e2eAgent = id;
  const top = window === window.top ? 1 : 0;
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

  // When the page's first two animation frames came (Date.now()), asked for as soon as
  // the page runs script. The engine runs the second only once it has taken the first:
  // on its GPU path, once the window has drawn it. A page drawn late shows here.
  window.__e2eFrames = [];
  const noteFrame = () => requestAnimationFrame(() => {
    window.__e2eFrames.push(Date.now());
    if (window.__e2eFrames.length < 2) noteFrame();
  });
  noteFrame();

  function describe(error) {
    if (typeof error === "string") return error;
    if (error && error.message !== undefined) return String(error.message);
    return String(error);
  }

  async function post(body) {
    for (let attempt = 0; attempt < 20; attempt++) {
      try {
        const response = await fetch("/__e2e/result", { method: "POST", body: JSON.stringify(body) });
        if (response.ok) return;
      } catch (ignored) {}
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  async function run(job) {
    let outcome;
    try {
      const value = await new AsyncFunction(job.code)();
      outcome = { ok: true, value: value === undefined ? null : value };
      JSON.stringify(outcome);
    } catch (error) {
      outcome = { ok: false, error: describe(error), errorType: typeof error };
    }
    await post({ agent: id, job: job.id, ...outcome });
  }

  // The last job received: the server hands a job again that no poll received (the
  // engine cancels a page's requests when a navigation of the window starts).
  let received = 0;

  async function loop() {
    for (;;) {
      try {
        const query = `agent=${id}&top=${top}&received=${received}&href=${encodeURIComponent(location.href)}`;
        const response = await fetch(`/__e2e/poll?${query}`, { cache: "no-store" });
        if (response.status === 200) {
          const job = await response.json();
          received = job.id;
          run(job);
          continue;
        }
      } catch (ignored) {}
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  loop();
})();

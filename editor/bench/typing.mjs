// Typing a title into a book of 100 template pages (title, copyright, "belongs to" and lined), in
// Chromium against the built page: the longest main-thread task while 20 characters are typed, and
// the time from the last keystroke until every thumbnail near the screen has the picture for the
// new text (and the ones on screen have drawn it). Prints figures; never fails on them.
import { closeBrowser } from "../e2e/browser.mjs";
import { openProject, withPage } from "../e2e/helpers.mjs";

const kinds = ["title", "copyright", "belongs", "lined"];
const pages = Array.from({ length: 100 }, (_, i) => ({ id: `p${i}`, kind: "template", name: kinds[i % 4], template: kinds[i % 4] }));
const typed = "Meadow Moth Club Two";
const keyDelayMs = Number(process.env.PELMORA_KEY_DELAY_MS ?? 60);

await withPage({}, async (page) => {
  await openProject(page, { version: 1, title: "", trim: "8.5x11", pages });
  await page.waitForFunction(
    () => document.querySelector(".count")?.textContent === "100 pages" && document.querySelector(".grid .thumb img") && !document.querySelector(".thumb-loading"),
  );
  const title = page.getByRole("textbox", { name: "Title", exact: true });
  await title.click();
  await page.evaluate(() => {
    // Long tasks come from the browser; gaps of a 4 ms interval catch shorter blocking too.
    window.__bench = { longest: 0, longTasks: [] };
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.__bench.longTasks.push(e.duration)))
      .observe({ type: "longtask", buffered: false });
    let last = performance.now();
    window.__bench.probe = setInterval(() => {
      const now = performance.now();
      window.__bench.longest = Math.max(window.__bench.longest, now - last - 4);
      last = now;
    }, 4);
  });
  await title.pressSequentially(typed.slice(0, -1), { delay: keyDelayMs });
  const before = await page.$$eval(".grid .thumb img", (imgs) => imgs.map((i) => i.src));
  const started = await page.evaluate(() => performance.now());
  await title.press(typed.at(-1));
  const settled = await page.evaluate(
    ({ before, started }) =>
      new Promise((resolve) => {
        let allNew;
        const check = () => {
          const imgs = [...document.querySelectorAll(".grid .thumb img")];
          if (allNew === undefined && imgs.every((img, i) => img.src !== before[i])) allNew = performance.now() - started;
          const onScreen = imgs.filter((img) => img.getBoundingClientRect().top < innerHeight);
          if (allNew !== undefined && onScreen.every((img) => img.complete && img.naturalWidth > 0))
            Promise.all(onScreen.map((img) => img.decode())).then(() => resolve({ allNew, drawn: performance.now() - started }));
          else requestAnimationFrame(check);
        };
        check();
      }),
    { before, started },
  );
  const b = await page.evaluate(() => {
    clearInterval(window.__bench.probe);
    return window.__bench;
  });
  const longTask = b.longTasks.length ? `${Math.max(...b.longTasks).toFixed(0)} ms (${b.longTasks.length} tasks over 50 ms)` : "none over 50 ms";
  console.log(`editor typing, 100 template pages, ${typed.length} characters ${keyDelayMs} ms apart (Chromium):`);
  console.log(`  longest main-thread task ${longTask}; longest gap of a 4 ms timer ${b.longest.toFixed(1)} ms (target: none over 50 ms)`);
  console.log(`  last keystroke to every thumbnail near the screen on the new text ${settled.allNew.toFixed(0)} ms, drawn on screen ${settled.drawn.toFixed(0)} ms (target: 300 ms)`);
});
await closeBrowser();

// Serves dist/ on a loopback port and opens it in Debian's Chromium, headless, with a fake native
// side placed before the page loads.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { fakeNative } from "./fake-native.mjs";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

let shared;

// One browser and one server for a test file; each openPage gets a fresh page.
async function start() {
  const server = createServer(async (req, res) => {
    const file = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^\/+/, "") || "index.html";
    try {
      const body = await readFile(join(dist, file));
      res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  return { server, browser };
}

export async function closeBrowser() {
  if (!shared) return;
  const { server, browser } = await shared;
  shared = undefined;
  await browser.close();
  server.close();
}

// options: viewport {width, height}, colorScheme "light" | "dark", deviceScaleFactor (pixels a point).
export async function openPage(options = {}) {
  shared ??= start();
  const { server, browser } = await shared;
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 820 },
    colorScheme: options.colorScheme ?? "light",
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  const page = await context.newPage();
  page.setDefaultTimeout(20_000);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.addInitScript(fakeNative);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.locator(".app").waitFor();
  const close = () => context.close();
  return { page, errors, close };
}

// Image files made by the tests: real PNG bytes, and JPEGs encoded by the node engine.
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { makePng } = require("../../engine/tests/png.cjs");
let engine;

async function nodeEngine() {
  engine ??= await require("../../build/engine/node.cjs")();
  return engine;
}

// A picture of w × h pixels with a soft gradient and a band of the given colour.
export function png(w, h, [r, g, b] = [40, 90, 200]) {
  return makePng(w, h, (x, y) => (y > h / 3 && y < (2 * h) / 3 ? [r, g, b, 255] : [255 - (x % 64), 200, (y * 3) % 256, 255]));
}

export async function jpeg(w, h, color) {
  const e = await nodeEngine();
  return e.assetBytes(e.importImageBytes("/fixture.png", png(w, h, color)));
}

// Puts files into the page's fake file system.
export async function putFiles(page, files) {
  const encoded = Object.entries(files).map(([path, bytes]) => [path, Buffer.from(bytes).toString("base64")]);
  await page.evaluate((list) => list.forEach(([path, b64]) => window.__fake.put(path, b64)), encoded);
}

export async function answerDialogs(page, ...answers) {
  await page.evaluate((a) => window.__fake.answers.push(...a), answers);
}

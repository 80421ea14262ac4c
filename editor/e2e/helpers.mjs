// Steps the page tests share: a fresh page per test, and the user's usual moves.
import assert from "node:assert/strict";
import { openPage } from "./browser.mjs";
import { answerDialogs, putFiles } from "./fixtures.mjs";

// Runs body with a fresh page; page errors fail the test.
export async function withPage(options, body) {
  const { page, errors, close } = await openPage(options);
  try {
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
}

export const specs = (page) =>
  page.$$eval(".specs dl > div", (rows) => rows.map((r) => [r.querySelector("dt").textContent, r.querySelector("dd").textContent]));
export const checks = (page) => page.$$eval(".warnings li", (items) => items.map((i) => [i.className, i.textContent]));
export const names = (page) => page.$$eval(".grid .name", (cells) => cells.map((c) => c.textContent));
export const button = (page, name) => page.getByRole("button", { name, exact: true });

// Waits until the toast shows a text that starts with `start`.
export const toastStarting = (page, start) =>
  page.waitForFunction((s) => document.querySelector(".toast")?.textContent.startsWith(s), start);

export async function importFiles(page, files) {
  await putFiles(page, files);
  await answerDialogs(page, Object.keys(files));
  await button(page, "Import images\u2026").click();
  await toastStarting(page, "Added ");
}

export async function addTemplate(page, label) {
  await page.locator(".menu").hover();
  await button(page, label).click();
}

// Opens a project file made by the test, through the Open button.
export async function openProject(page, project) {
  await putFiles(page, { "/home/ann/test.pelmora": new TextEncoder().encode(JSON.stringify(project)) });
  await answerDialogs(page, "/home/ann/test.pelmora");
  await button(page, "Open\u2026").click();
  await page.waitForFunction(() => /^(Project opened|Opened )/.test(document.querySelector(".toast")?.textContent ?? ""));
}

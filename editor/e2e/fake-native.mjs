// A fake native side for the page, placed before the page loads: window.__pelmoraInvoke answers
// the dialog and file commands as the shell does, from scripted dialog answers and an in-memory
// file system. The test drives it through window.__fake:
//   __fake.answers        dialog answers, taken in order (null = cancelled; none left = cancelled)
//   __fake.files          path -> Uint8Array
//   __fake.writes         [{path, bytes}] in the order written
//   __fake.asked          [{command, options}] of every dialog
//   __fake.hold(path)     makes reads of path wait until __fake.release(path)
export function fakeNative() {
  const fake = {
    answers: [],
    files: new Map(),
    writes: [],
    asked: [],
    held: new Map(),
    hold(path) {
      let release;
      const gate = new Promise((r) => (release = r));
      fake.held.set(path, { gate, release });
    },
    release(path) {
      fake.held.get(path)?.release();
      fake.held.delete(path);
    },
    put(path, base64) {
      fake.files.set(path, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    },
  };
  async function invoke(command, body, headers) {
    await Promise.resolve();
    switch (command) {
      case "dialog:open":
      case "dialog:save":
        fake.asked.push({ command, options: body.options });
        return fake.answers.length ? fake.answers.shift() : null;
      case "file:read_file":
      case "file:read_text_file": {
        await fake.held.get(body.path)?.gate;
        const bytes = fake.files.get(body.path);
        if (!bytes) throw `No such file or directory (os error 2): ${body.path}`;
        return bytes.slice();
      }
      case "file:write_file":
      case "file:write_text_file": {
        const path = decodeURIComponent(headers.path);
        const bytes = new Uint8Array(body);
        fake.files.set(path, bytes);
        fake.writes.push({ path, bytes });
        return null;
      }
      default:
        throw `Command ${command} not found`;
    }
  }
  Object.defineProperty(window, "__pelmoraInvoke", { value: invoke });
  Object.defineProperty(window, "__fake", { value: fake });
}

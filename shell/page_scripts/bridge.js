// The page end of the bridge's transport, placed by the shell at the start of every page load.
// Everything else in the page (callNative, the scripts below) sends its calls through
// window.__pelmoraInvoke(command, body, headers):
//   command  "<service>:<command>"
//   body     a JSON-ready value, or a Uint8Array / ArrayBuffer sent unchanged as raw bytes
//   headers  extra named headers, text values
// It resolves with the parsed JSON result or, for a raw result, a Uint8Array; it rejects with the
// native error text. A read of more than 4 MiB may answer an array on a resizable ArrayBuffer, whose
// memory is reserved for it alone and need not be zeroed first: hand it to a worker or read it in
// place; TextDecoder refuses a view of such a buffer, and WebKit's Blob and fetch take one as its
// text ("66,73,…"), so give them an ordinary copy (slice).
//
// A raw body larger than one part goes in parts (the shell's bridge/body_parts.h says why): every
// part but the last is deposited first, a few side by side, each naming its call and carrying the
// call's headers, and the call itself carries the last.
//
// Whole-file reads and large writes take the page channel when the web process offers it (the
// shell's transport/page_channel.h): a read's bytes arrive in the page's own array in one piece,
// and a write's bytes go from the page's array into the new file in one piece. The page leaves a
// write's bytes as they are until the write answers. A call the channel gives back (the file
// changed while it was read, a read or a write failed) is made again over the call scheme, which
// answers with the file service's texts.
(() => {
  const callKey = __PELMORA_CALL_KEY__;
  const endpoint = "pelmora-ipc://localhost/";
  const channel = window.__pelmoraPageChannel;
  if (channel) delete window.__pelmoraPageChannel;
  const channelledReads = new Set(["file:read_file", "file:read_text_file"]);
  const channelledWrites = new Set(["file:write_file", "file:write_text_file"]);

  // Answers the call's result, or null when the channel gives it back.
  function viaChannel(command, body, headers, bytes) {
    const texts = Object.fromEntries(Object.entries(headers ?? {}).map(([name, value]) => [name, String(value)]));
    return new Promise((resolve, reject) =>
      channel(callKey, command, JSON.stringify(body), JSON.stringify(texts), bytes,
        (value) => resolve({ value }), reject, () => resolve(null)));
  }
  const partBytes = 1 << 20;
  const partsInFlight = 32;
  // Body ids differ from one page load to the next: a part of the page before may still be on its way.
  const pageLoad = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  let bodies = 0;

  // Raw bytes as fetch takes them: WebKit's fetch sends a resizable ArrayBuffer, or a view of one,
  // as text, so such bytes go as an ordinary copy.
  const sendable = (bytes) => ((bytes.buffer ?? bytes).resizable ? bytes.slice() : bytes);

  async function post(path, headers, body) {
    const response = await fetch(endpoint + path, { method: "POST", headers, body });
    if (!response.ok) throw await response.text();
    return response;
  }

  // Deposits all of `bytes` before `last` in parts, for the call `command` with the headers
  // `sent`, and answers the header the call then carries. The first refusal stops the sending.
  async function depositParts(command, sent, bytes, last) {
    const id = `${pageLoad}-${++bodies}`;
    const header = (offset) => `${id} ${offset} ${bytes.byteLength}`;
    let next = 0;
    let refused = false;
    const sender = async () => {
      while (next < last && !refused) {
        const offset = next;
        next += partBytes;
        try {
          await post("body-part", { ...sent, "Pelmora-Body-Call": command, "Pelmora-Body-Part": header(offset) },
            sendable(bytes.subarray(offset, Math.min(offset + partBytes, last))));
        } catch (error) {
          refused = true;
          throw error;
        }
      }
    };
    await Promise.all(Array.from({ length: partsInFlight }, sender));
    return header(last);
  }

  async function invoke(command, body, headers) {
    const raw = body instanceof Uint8Array || body instanceof ArrayBuffer;
    if (channel && !raw && headers === undefined && channelledReads.has(command)) {
      const answered = await viaChannel(command, body === undefined ? {} : body, {}, null);
      if (answered) return answered.value;
    }
    if (channel && raw && body.byteLength > partBytes && channelledWrites.has(command)) {
      const bytes = body instanceof Uint8Array ? body : new Uint8Array(body);
      const answered = await viaChannel(command, {}, headers, bytes);
      if (answered) return answered.value;
    }
    return viaScheme(command, body, headers, raw);
  }

  async function viaScheme(command, body, headers, raw) {
    const sent = {
      "Content-Type": raw ? "application/octet-stream" : "application/json",
      "Pelmora-Call-Key": callKey,
    };
    for (const [name, value] of Object.entries(headers ?? {})) sent["Pelmora-Header-" + name] = String(value);
    let payload = raw ? body : JSON.stringify(body === undefined ? {} : body);
    if (raw && payload.byteLength > partBytes) {
      const bytes = payload instanceof Uint8Array ? payload : new Uint8Array(payload);
      const last = Math.floor((bytes.byteLength - 1) / partBytes) * partBytes;
      sent["Pelmora-Body-Part"] = await depositParts(command, sent, bytes, last);
      payload = bytes.subarray(last);
    }
    const response = await post(encodeURIComponent(command), sent, raw ? sendable(payload) : payload);
    if ((response.headers.get("Content-Type") ?? "").startsWith("application/octet-stream"))
      return new Uint8Array(await response.arrayBuffer());
    return response.json();
  }

  Object.defineProperty(window, "__pelmoraInvoke", { value: invoke });
})();

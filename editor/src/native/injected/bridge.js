// The page end of the bridge's transport, placed by the shell at the start of every page load.
// Everything else in the page (callNative, the scripts below) sends its calls through
// window.__pelmoraInvoke(command, body, headers):
//   command  "<service>:<command>"
//   body     a JSON-ready value, or a Uint8Array / ArrayBuffer sent unchanged as raw bytes
//   headers  extra named headers, text values
// It resolves with the parsed JSON result or, for a raw result, a Uint8Array; it rejects with the
// native error text.
(() => {
  const callKey = __PELMORA_CALL_KEY__;
  const endpoint = "pelmora-ipc://localhost/";

  async function invoke(command, body, headers) {
    const raw = body instanceof Uint8Array || body instanceof ArrayBuffer;
    const sent = {
      "Content-Type": raw ? "application/octet-stream" : "application/json",
      "Pelmora-Call-Key": callKey,
    };
    for (const [name, value] of Object.entries(headers ?? {})) sent["Pelmora-Header-" + name] = String(value);
    const response = await fetch(endpoint + encodeURIComponent(command), {
      method: "POST",
      headers: sent,
      body: raw ? body : JSON.stringify(body === undefined ? {} : body),
    });
    if (!response.ok) throw await response.text();
    if ((response.headers.get("Content-Type") ?? "").startsWith("application/octet-stream"))
      return new Uint8Array(await response.arrayBuffer());
    return response.json();
  }

  Object.defineProperty(window, "__pelmoraInvoke", { value: invoke });
})();

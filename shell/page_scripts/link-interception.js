// The opener service's page script: links that ask for a new window (target "_blank", or a click
// with Ctrl or Shift) on the web's own protocols open in the system's default handler instead of
// the web view.
(() => {
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.nodeName === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    window.__pelmoraInvoke("opener:open_url", { url: url.href }).catch(() => {});
  });
})();

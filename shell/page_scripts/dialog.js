// The dialog service's page script: alert shows a native message box and returns at once; confirm
// asks for a command nobody grants, so it always fails with the refusal.
(() => {
  window.alert = function alert(message) {
    const text = arguments.length === 0 ? "" : String(message);
    window.__pelmoraInvoke("dialog:message", { message: text }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    const text = arguments.length === 0 ? "" : String(message);
    return window.__pelmoraInvoke("dialog:confirm", { message: text });
  };
})();

"""Drives the automation test build of Pelmora through WebKitWebDriver, the way a test or a
benchmark needs it: launch through a wrapper that records the launch time, standard error and
the exit code, run page scripts, close the window. Standard library only."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class AppSession:
    def __init__(self, app: str, args=()):
        self.dir = Path(tempfile.mkdtemp(prefix="pelmora-app-"))
        self.home = self.dir / "home"
        self.home.mkdir()
        self.dialog_script = self.dir / "dialogs.json"
        self.dialog_script.write_text("[]")
        wrapper = self.dir / "launch.sh"
        wrapper.write_text(
            "#!/bin/sh\n"
            f"date +%s%N > '{self.dir}/launched'\n"
            f"HOME='{self.home}' PELMORA_DIALOG_SCRIPT='{self.dialog_script}' '{app}' \"$@\" 2>'{self.dir}/stderr'\n"
            f"echo $? > '{self.dir}/exit'\n")
        wrapper.chmod(0o755)
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._wait_for_driver()
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(wrapper), "args": list(args)}}}}
        self.session = self._call("POST", "/session", caps)["sessionId"]

    def _wait_for_driver(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("WebKitWebDriver did not start")

    def _call(self, method, path, body=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError(json.loads(error.read())["value"]) from None

    def get(self, what):
        return self._call("GET", f"/session/{self.session}/{what}")

    def run(self, script, *args):
        """Runs an async page script: the last argument it receives is the callback for its result."""
        return self._call("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)})

    def run_sync(self, script, *args):
        return self._call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def set_window_size(self, width, height):
        return self._call("POST", f"/session/{self.session}/window/rect", {"width": width, "height": height})

    def wait_loaded(self):
        while self.run_sync("return document.readyState") != "complete":
            time.sleep(0.02)

    def launched_ns(self) -> int:
        return int((self.dir / "launched").read_text())

    def stderr(self) -> str:
        path = self.dir / "stderr"
        return path.read_text() if path.exists() else ""

    def close_window(self, timeout=20):
        """Closes the window and waits for the process to end: its exit code."""
        self._call("DELETE", f"/session/{self.session}/window")
        deadline = time.time() + timeout
        while not (self.dir / "exit").exists():
            if time.time() > deadline:
                raise RuntimeError("the application did not end after its window closed")
            time.sleep(0.05)
        time.sleep(0.05)
        return int((self.dir / "exit").read_text())

    def descendants(self):
        """Every process the driver started for this session, and theirs."""
        parent = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    parent[int(entry)] = int(Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        found, frontier = [], [self.driver.pid]
        while frontier:
            node = frontier.pop()
            kids = [pid for pid, pp in parent.items() if pp == node]
            found += kids
            frontier += kids
        return found

    def web_processes(self):
        found = []
        for pid in self.descendants():
            try:
                if Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces"):
                    found.append(pid)
            except OSError:
                pass
        return found

    def end(self):
        try:
            self._call("DELETE", f"/session/{self.session}")
        except Exception:
            pass
        left = self.descendants()
        self.driver.terminate()
        try:
            self.driver.wait(timeout=5)
        except subprocess.TimeoutExpired:  # a driver whose page crashed may not heed SIGTERM
            self.driver.kill()
            self.driver.wait()
        for pid in left:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


def app_path() -> str:
    path = os.environ.get("PELMORA_TEST_APP")
    if not path:
        raise SystemExit("set PELMORA_TEST_APP to the automation test build")
    return path

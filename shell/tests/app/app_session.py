"""Drives the automation test build of Pelmora through WebKitWebDriver, the way a test or a
benchmark needs it: launch through a wrapper that records the launch time, standard error and
the exit code, run page scripts, close the window. Standard library only.

A failure says why: a call that fails, times out or outlives the application carries the last
lines of the application's (and the driver's) standard error, and `main()` adds them under every
failing test case."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


TAIL_LINES = 30
# Seconds a call may still wait for its answer once the application has ended (closing the window
# ends it while the driver answers).
ANSWER_AFTER_EXIT = 5

_sessions = []  # every session of this process, newest last: what a failure report looks at


class AppSession:
    def __init__(self, app: str, args=(), watch_main_loop=False, env=None):
        """watch_main_loop: the application logs its main-loop stalls to `main_loop_log`; env: more
        environment variables for the application."""
        self.dir = Path(tempfile.mkdtemp(prefix="pelmora-app-"))
        self.main_loop_log = self.dir / "main-loop.log"
        self.ended_at = None
        self._kept = {}
        self.session = None
        _sessions.append(self)
        self.home = self.dir / "home"
        self.home.mkdir()
        self.dialog_script = self.dir / "dialogs.json"
        self.dialog_script.write_text("[]")
        wrapper = self.dir / "launch.sh"
        watch = f"PELMORA_MAIN_LOOP_LOG='{self.main_loop_log}' " if watch_main_loop else ""
        watch += "".join(f"{name}='{value}' " for name, value in (env or {}).items())
        wrapper.write_text(
            "#!/bin/sh\n"
            f"date +%s%N > '{self.dir}/launched'\n"
            f"HOME='{self.home}' PELMORA_DIALOG_SCRIPT='{self.dialog_script}' {watch}'{app}' \"$@\" 2>'{self.dir}/stderr'\n"
            f"echo $? > '{self.dir}/exit'\n")
        wrapper.chmod(0o755)
        self.port = free_port()
        with open(self.dir / "driver-stderr", "wb") as driver_stderr:
            self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                           stdout=subprocess.DEVNULL, stderr=driver_stderr)
        try:
            self._wait_for_driver()
            caps = {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": str(wrapper), "args": list(args)}}}}
            self.session = self._call("POST", "/session", caps)["sessionId"]
        except BaseException:
            self.end()
            raise

    def _wait_for_driver(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("WebKitWebDriver did not start" + self.tail())

    def _request(self, request, answer):
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                answer["value"] = json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            body = error.read()
            try:
                answer["error"] = str(json.loads(body)["value"])
            except (ValueError, KeyError, TypeError):
                answer["error"] = f"{method_path(request)}: HTTP {error.code} {body[:200]!r}"
        except Exception as error:  # a time-out or a refused connection
            answer["error"] = f"{method_path(request)}: {error!r}"

    def _call(self, method, path, body=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        # The request runs beside a watch on the application: one that ended (a crash, a failed
        # start) stops the wait instead of leaving it to the driver's time-out.
        answer = {}
        caller = threading.Thread(target=self._request, args=(request, answer), daemon=True)
        caller.start()
        exited_at = None
        while caller.is_alive():
            caller.join(0.1)
            if exited_at is None and self.exit_code() is not None:
                exited_at = time.monotonic()
            if exited_at is not None and time.monotonic() - exited_at > ANSWER_AFTER_EXIT and caller.is_alive():
                raise RuntimeError(f"{method_path(request)}: the application ended with exit code "
                                   f"{self.exit_code()} and no answer came" + self.tail())
        if "error" in answer:
            raise RuntimeError(answer["error"] + self.tail())
        return answer["value"]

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

    def wait_editor(self, timeout=30):
        """Waits for the page to have drawn the editor, which it does once its engine has loaded."""
        self.wait_loaded()
        deadline = time.time() + timeout
        while not self.run_sync("return !!document.querySelector('.app')") and time.time() < deadline:
            time.sleep(0.05)

    def launched_ns(self) -> int:
        return int((self.dir / "launched").read_text())

    def _text(self, name) -> str:
        path = self.dir / name
        if path.exists():
            return path.read_text(errors="replace")
        return self._kept.get(name, "")

    def stderr(self) -> str:
        return self._text("stderr")

    def exit_code(self):
        text = self._text("exit").strip()
        return int(text) if text else None

    def tail(self, lines=TAIL_LINES) -> str:
        """The last lines of the application's and the driver's standard error, as a report."""
        report = ""
        for name, who in (("stderr", "the application"), ("driver-stderr", "WebKitWebDriver")):
            text = self._text(name).rstrip()
            if text:
                last = text.splitlines()[-lines:]
                report += f"\n---- last {len(last)} lines of the standard error of {who} ----\n" + "\n".join(last)
        code = self.exit_code()
        if code is not None:
            report += f"\n---- the application ended with exit code {code} ----"
        return report or "\n---- the application and the driver wrote nothing to standard error ----"

    def close_window(self, timeout=20):
        """Closes the window and waits for the process to end: its exit code."""
        self._call("DELETE", f"/session/{self.session}/window")
        deadline = time.time() + timeout
        while not (self.dir / "exit").exists():
            if time.time() > deadline:
                raise RuntimeError("the application did not end after its window closed" + self.tail())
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
        if self.ended_at is not None:
            return
        if self.session is not None:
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
        # A report after the end still has the texts.
        self._kept = {name: self._text(name) for name in ("stderr", "driver-stderr", "exit")}
        self.ended_at = time.monotonic()
        shutil.rmtree(self.dir, ignore_errors=True)


def method_path(request) -> str:
    return f"{request.get_method()} {urllib.parse.urlsplit(request.full_url).path}"


class _ReportingResult(unittest.TextTestResult):
    """Adds, under each failing case, the standard error of the sessions it may have seen: those
    still running and those that ended since the case began."""

    def startTest(self, test):
        self._since = time.monotonic()
        super().startTest(test)

    def _with_tails(self, entries):
        since = getattr(self, "_since", 0)
        test, text = entries[-1]
        for n, session in enumerate(_sessions):
            tail = session.tail()
            if (session.ended_at is None or session.ended_at >= since) and tail not in text:
                text += f"\n==== application session {n + 1} ====" + tail
        entries[-1] = (test, text)

    def addError(self, test, err):
        super().addError(test, err)
        self._with_tails(self.errors)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._with_tails(self.failures)


def main():
    """unittest.main, with the applications' standard error under each failing case."""
    unittest.main(testRunner=unittest.TextTestRunner(verbosity=2, resultclass=_ReportingResult))


def app_path() -> str:
    path = os.environ.get("PELMORA_TEST_APP")
    if not path:
        raise SystemExit("set PELMORA_TEST_APP to the automation test build")
    return path

#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1, opens one of its pages in headless Chromium and prints what
the page's `window.results` promise resolves to, read over the DevTools protocol (through a pipe,
so no port of the browser is opened).

    devtools_page.py DIRECTORY PAGE SECONDS

Exits 0 after printing the results, 1 with a message on stderr when the browser fails or the
results take longer than SECONDS.
"""
import functools
import http.server
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class DevTools:
    """Commands and their answers over --remote-debugging-pipe: JSON messages ended by NUL,
    written to the browser's descriptor 3 and read from its descriptor 4."""

    def __init__(self, to_browser, from_browser):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.pending = b""
        self.last_id = 0

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed the DevTools pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")

    def call(self, method, params=None, session=None):
        self.send(method, params, session)
        while True:
            answer = self.receive()
            if answer.get("id") == self.last_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer["result"]

    def wait_for_event(self, method):
        while self.receive().get("method") != method:
            pass


def start_browser(profile):
    to_read, to_write = os.pipe()
    from_read, from_write = os.pipe()
    args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
            "--autoplay-policy=no-user-gesture-required", "--mute-audio", "--remote-debugging-pipe"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox

    def pipes_as_3_and_4():
        # Copies first: either pipe end may itself be descriptor 3 or 4.
        read_copy, write_copy = os.dup(to_read), os.dup(from_write)
        os.dup2(read_copy, 3)
        os.dup2(write_copy, 4)

    browser = subprocess.Popen(args + ["about:blank"], pass_fds=(3, 4), preexec_fn=pipes_as_3_and_4,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(to_read)
    os.close(from_write)
    return browser, DevTools(to_write, from_read)


def close(browser, devtools):
    """Asks the browser to quit, so that it ends its helper processes itself; kills it when it
    does not."""
    try:
        devtools.send("Browser.close")
        browser.wait(timeout=5)
    except (OSError, subprocess.TimeoutExpired):
        browser.kill()
        browser.wait()


def results_of(devtools, url):
    target = devtools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = devtools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    devtools.call("Page.enable", session=session)
    devtools.call("Page.navigate", {"url": url}, session=session)
    devtools.wait_for_event("Page.loadEventFired")
    answer = devtools.call("Runtime.evaluate", {"expression": "window.results", "awaitPromise": True,
                                                "returnByValue": True}, session=session)
    if "exceptionDetails" in answer:
        raise RuntimeError("the page failed: " + json.dumps(answer["exceptionDetails"]))
    return answer["result"].get("value")


def main():
    directory, page, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])

    def too_late(*_):
        raise TimeoutError("no results after %d s" % seconds)

    signal.signal(signal.SIGALRM, too_late)
    signal.alarm(seconds)
    with tempfile.TemporaryDirectory() as profile:
        browser = server = None
        try:
            # The browser first: starting a process is safe only before the server's thread runs.
            browser, devtools = start_browser(profile)
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(QuietHandler, directory=directory))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            print(results_of(devtools, "http://127.0.0.1:%d/%s" % (server.server_address[1], page)))
            return 0
        except (RuntimeError, TimeoutError, OSError, ValueError) as error:
            print(error, file=sys.stderr)
            return 1
        finally:
            signal.alarm(0)
            if browser:
                close(browser, devtools)
            if server:
                server.shutdown()

if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Screenshots of local web pages as a browser draws them while scrolling, for the join tests.

    shoot.py OUT_DIR PAGES_DIR [NAME PAGE WIDTH HEIGHT RATIO FIRST STEP COUNT]

Runs headless Chromium once and drives it over the DevTools protocol on a pipe. For each case
below it loads a page from PAGES_DIR at a window size and pixel ratio, scrolls to each offset and
takes a screenshot (OUT_DIR/<case>-<n>.png), then renders the whole page in one tall view
(OUT_DIR/<case>-full.png) as the truth a join must reproduce. OUT_DIR/cases.txt lists, one case a
line: name, pixel ratio, view height (points), then the offset each shot was taken at (points).
With a case on the command line, only that one is shot, without the whole-page truth cache.
Exit status 77 when Chromium cannot be started, with the reason on stderr.
"""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

# name, page, width, height (points), pixel ratio, first offset, step, count; the offsets are
# clamped by the browser at the end of the page, and a case stops at the first repeat.
CASES = [
    ("sticky-pagedown", "sticky.html", 1280, 800, 1, 0, 700, 6),
    ("sticky-pagedown-2x", "sticky.html", 1280, 800, 2, 0, 700, 5),
    ("sticky-footer-pagedown", "stickyfooter.html", 1280, 800, 1, 0, 630, 8),
    ("gallery", "gallery.html", 1280, 800, 1, 0, 300, 8),
    ("gallery-2x", "gallery.html", 1280, 800, 2, 0, 300, 6),
    ("article-2x-late", "article.html", 1280, 800, 2, 2600, 550, 5),
    ("article-wheel", "article.html", 1280, 800, 1, 0, 120, 6),
    ("repeated-text", "repeated.html", 1280, 800, 1, 0, 500, 7),
    ("tables-code", "tables.html", 1280, 800, 1, 0, 560, 7),
    ("tables-code-2x", "tables.html", 1280, 800, 2, 400, 640, 5),
]


class Browser:
    def __init__(self):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise OSError("chromium is not installed")
        self.profile = tempfile.mkdtemp(prefix="vimbrel-shoot-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        args = [exe, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--hide-scrollbars", "--remote-debugging-pipe", "--force-color-profile=srgb",
                "--user-data-dir=" + self.profile, "about:blank"]
        self.proc = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=fds,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise OSError("chromium closed its DevTools pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise OSError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, name, session):
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == name and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self.read_message())


def evaluate(browser, session, expression):
    result = browser.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                               "returnByValue": True}, session)
    return result.get("result", {}).get("value")


SETTLE = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(0))))"


def shoot(browser, out, pages, case):
    name, page, width, height, ratio, first, step, count = case
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
        "sessionId"]
    browser.send("Page.enable", session=session)
    metrics = {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False}
    browser.send("Emulation.setDeviceMetricsOverride", metrics, session)
    browser.send("Page.navigate", {"url": "file://" + os.path.join(pages, page)}, session)
    browser.wait_event("Page.loadEventFired", session)
    evaluate(browser, session, "document.fonts.ready.then(() => 0)")
    offsets = []
    for n in range(count):
        y = evaluate(browser, session,
                     "window.scrollTo(0, %d); %s.then(() => window.scrollY)" % (first + n * step,
                                                                                SETTLE))
        if offsets and y == offsets[-1]:
            break
        shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
        with open(os.path.join(out, "%s-%d.png" % (name, n)), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        offsets.append(y)
    # The truth: the whole page in one view tall enough to hold it.
    evaluate(browser, session, "window.scrollTo(0, 0); " + SETTLE)
    total = evaluate(browser, session, "document.documentElement.scrollHeight")
    browser.send("Emulation.setDeviceMetricsOverride", dict(metrics, height=total), session)
    evaluate(browser, session, SETTLE)
    shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
    with open(os.path.join(out, "%s-full.png" % name), "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    browser.send("Target.closeTarget", {"targetId": target})
    return "%s %d %d %s\n" % (name, ratio, height, " ".join(str(y) for y in offsets))


def fingerprint(pages):
    """What the screenshots are made from: this script and every page file."""
    digest = hashlib.sha256(open(__file__, "rb").read())
    for name in sorted(os.listdir(pages)):
        path = os.path.join(pages, name)
        if os.path.isfile(path):
            digest.update(name.encode() + b"\0" + open(path, "rb").read())
    return digest.hexdigest()


def main():
    out, pages = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    cases = CASES
    if len(sys.argv) == 11:
        # One case given on the command line (for the benchmarks): always shot afresh.
        name, page = sys.argv[3], sys.argv[4]
        cases = [(name, page) + tuple(int(v) for v in sys.argv[5:])]
        return run(out, pages, cases)
    # Made once per build directory, again only when a page or this script changes.
    stamp = os.path.join(out, "stamp")
    made_from = fingerprint(pages)
    if os.path.exists(stamp) and open(stamp).read() == made_from:
        return 0
    status = run(out, pages, cases)
    if status == 0:
        with open(stamp, "w") as f:
            f.write(made_from)
    return status


def run(out, pages, cases):
    try:
        browser = Browser()
        browser.send("Target.getTargets")
    except OSError as e:
        print("chromium cannot run: %s" % e, file=sys.stderr)
        return 77
    try:
        lines = [shoot(browser, out, pages, case) for case in cases]
    finally:
        browser.close()
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())

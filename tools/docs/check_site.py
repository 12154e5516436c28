#!/usr/bin/env python3
"""Checks the built documentation site (out/docs).

  check_site.py links SITE            every internal link and anchor of every page resolves
  check_site.py browser SITE SHOTS    headless Chromium loads every page without console errors,
                                      failed requests or exceptions, and takes two screenshots
                                      (the landing page and one reference page) into SHOTS

The browser is Debian's chromium, found as KX_CHROMIUM or `chromium` on PATH, driven over its
DevTools pipe. Each page counts as loaded once its load event has fired and no request is still
pending; a page that gets there in no more than a minute fails with what it was waiting for.
"""
import base64
import select
import functools
import html.parser
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# Pages whose screenshot is taken: the landing page and one C# reference page.
SCREENSHOTS = {"index.html": "landing.png", "api/kx.cs.graphics.TrackData_cs.html": "reference.png"}
PAGE_LIMIT_SECONDS = 60


class PageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []  # (tag, attribute value)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("id", "name" if tag == "a" else None):
            if key and a.get(key):
                self.anchors.add(a[key])
        for key in ("href", "src"):
            if a.get(key) is not None and tag in ("a", "link", "img", "script", "iframe"):
                self.links.append((tag, a[key]))


def pages(site):
    for root, _, files in os.walk(site):
        for f in sorted(files):
            if f.endswith(".html"):
                yield os.path.relpath(os.path.join(root, f), site)


@functools.lru_cache(maxsize=None)
def parse(path):
    parser = PageParser()
    with open(path, encoding="utf-8", errors="replace") as f:
        parser.feed(f.read())
    return parser


def check_links(site):
    problems, checked = [], 0
    for page in pages(site):
        path = os.path.join(site, page)
        for tag, link in parse(path).links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc or link.startswith(("mailto:", "javascript:")):
                continue
            checked += 1
            target = path
            if parts.path:
                target = os.path.normpath(os.path.join(os.path.dirname(path),
                                                       urllib.parse.unquote(parts.path)))
                if os.path.isdir(target):
                    target = os.path.join(target, "index.html")
                if not os.path.realpath(target).startswith(os.path.realpath(site) + os.sep):
                    problems.append(f"{page}: {link} leads out of the site")
                    continue
                if not os.path.isfile(target):
                    problems.append(f"{page}: {link} names a missing file")
                    continue
            fragment = urllib.parse.unquote(parts.fragment)
            if fragment and target.endswith(".html") and fragment not in parse(target).anchors:
                problems.append(f"{page}: {link} names a missing anchor")
    for p in problems:
        print(p)
    print(f"links: {checked} internal links checked, {len(problems)} broken")
    return not problems


class Browser:
    """Chromium over --remote-debugging-pipe: JSON messages ended by a 0 byte, in on fd 3, out on fd 4."""

    def __init__(self, binary, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        args = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--remote-debugging-pipe", "--hide-scrollbars"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.process = subprocess.Popen(args + ["about:blank"], preexec_fn=wire, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError

            ready, _, _ = select.select([self.from_browser], [], [], 1.0)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=None, seconds=PAGE_LIMIT_SECONDS):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + seconds
        while True:
            message = self.receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def close(self):
        try:
            self.send("Browser.close")
            self.process.wait(timeout=30)
        except Exception:
            self.process.kill()
            self.process.wait()


def load(browser, session, url):
    """Navigates and waits for the load event and no pending request; returns the errors seen."""
    errors, pending, loaded = [], set(), False
    browser.events.clear()
    browser.call("Page.navigate", {"url": url}, session)
    deadline = time.monotonic() + PAGE_LIMIT_SECONDS
    while True:
        while browser.events:
            m = browser.events.pop(0)
            if m.get("sessionId") != session:
                continue
            method, p = m.get("method"), m.get("params", {})
            if method == "Page.loadEventFired":
                loaded = True
            elif method == "Network.requestWillBeSent":
                pending.add(p["requestId"])
            elif method == "Network.loadingFinished":
                pending.discard(p["requestId"])
            elif method == "Network.loadingFailed":
                pending.discard(p["requestId"])
                if not p.get("canceled"):
                    errors.append(f"request failed: {p.get('errorText')}")
            elif method == "Network.responseReceived" and p["response"]["status"] >= 400:
                errors.append(f"{p['response']['status']} for {p['response']['url']}")
            elif method == "Runtime.exceptionThrown":
                d = p["exceptionDetails"]
                errors.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and p["type"] in ("error", "assert"):
                errors.append("console: " + " ".join(str(a.get("value", a.get("description", "")))
                                                     for a in p.get("args", [])))
            elif method == "Log.entryAdded" and p["entry"]["level"] == "error":
                errors.append("log: " + p["entry"]["text"])
        if loaded and not pending:
            # One round trip through the page's own event loop: whatever its scripts queued on
            # load has run (and reported) once this returns.
            browser.call("Runtime.evaluate", {"expression": "new Promise(r => setTimeout(r))",
                                              "awaitPromise": True}, session)
            if not browser.events:
                return errors
            continue
        try:
            browser.events.append(browser.receive(deadline))
        except TimeoutError:
            return errors + [f"not loaded in {PAGE_LIMIT_SECONDS} s (load event: {loaded}, "
                             f"{len(pending)} requests pending)"]


def check_browser(site, shots):
    binary = os.environ.get("KX_CHROMIUM") or shutil.which("chromium")
    if not binary:
        print("browser: no chromium (install Debian's chromium or set KX_CHROMIUM)")
        return False
    handler = functools.partial(Quiet, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    os.makedirs(shots, exist_ok=True)
    failed, count = [], 0
    with tempfile.TemporaryDirectory(prefix="kx-docs-chromium-") as profile:
        browser = Browser(binary, profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget",
                                   {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                browser.call(domain + ".enable", {}, session)
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False},
                         session)
            for page in pages(site):
                count += 1
                errors = load(browser, session, base + urllib.parse.quote(page))
                if errors:
                    failed.append(page)
                    for e in errors:
                        print(f"{page}: {e}")
                if page in SCREENSHOTS:
                    data = browser.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
                    with open(os.path.join(shots, SCREENSHOTS[page]), "wb") as f:
                        f.write(base64.b64decode(data))
        finally:
            browser.close()
            server.shutdown()
    missing = [p for p in SCREENSHOTS if not os.path.isfile(os.path.join(site, p))]
    for p in missing:
        print(f"browser: {p} is not in the site, so it has no screenshot")
    print(f"browser: {count} pages loaded, {len(failed)} with errors; screenshots in {shots}")
    return not failed and not missing and count > 0


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "links":
        return 0 if check_links(sys.argv[2]) else 1
    if len(sys.argv) >= 4 and sys.argv[1] == "browser":
        return 0 if check_browser(sys.argv[2], sys.argv[3]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

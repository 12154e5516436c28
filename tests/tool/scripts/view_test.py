#!/usr/bin/env python3
"""kxtool view in a real window under Xvfb: the sample drawn and moving, Right and Left changing the
motion (Left at the first wrapping to the last), Escape ending the program with 0, imported models
and their temporary folder, a mesh alone, the viewer ended by a signal while it shows a model and
while it imports one, and the cause given without a display.

usage: view_test.py KXTOOL WORK [TESTDATA]
"""
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import time

KXTOOL, WORK = sys.argv[1], os.path.abspath(sys.argv[2])
TESTDATA = sys.argv[3] if len(sys.argv) > 3 else ""
BACKGROUND = (46, 51, 61)  # the clear colour, 0.18 0.2 0.24
# Generous bounds for things that happen at once on any machine; the test never measures speed.
DEADLINE = 60

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def die_with_parent():
    # Xvfb goes when this script goes, even when it is killed without a chance to clean up.
    libc = ctypes.CDLL(None)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number.decode()


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bpp, = struct.unpack_from("<H", data, 28)
    assert bpp in (24, 32), bpp
    size = bpp // 8
    stride = (width * size + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        row = data[start:start + width * size]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, len(row), size)])
    if height > 0:
        rows.reverse()  # top row first
    return rows


def middle(rows):
    """The box around the view's centre, clear of the panels and the status bar."""
    h, w = len(rows), len(rows[0])
    return [row[w * 2 // 5:w * 3 // 5] for row in rows[h // 5:h * 4 // 5]]


def drawn_pixels(box):
    return sum(1 for row in box for p in row if max(abs(a - b) for a, b in zip(p, BACKGROUND)) > 24)


def changed_pixels(a, b):
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)


def view(env, model, *args):
    return subprocess.run([KXTOOL, "view", model, *args], env=env, cwd=WORK, capture_output=True,
                          text=True, timeout=DEADLINE * 2)


def screenshot(env, model, name, frames):
    out = os.path.join(WORK, name + ".bmp")
    result = view(env, model, "--screenshot", out, "--frames", str(frames))
    check(result.returncode == 0 and os.path.exists(out),
          f"{name}: frame {frames} saved (exit {result.returncode}: {result.stderr.strip()})")
    return middle(read_bmp(out)) if os.path.exists(out) else None


def draws_and_moves(env, model, name):
    first = screenshot(env, model, name + "_a", 3)
    second = screenshot(env, model, name + "_b", 18)
    if first is None or second is None:
        return
    area = len(first) * len(first[0])
    check(drawn_pixels(first) > area // 10, f"{name}: the character fills the middle of the view")
    check(changed_pixels(first, second) > 0, f"{name}: frames 3 and 18 differ")


def marker_pixels(rows):
    """The rig's marker is the only bright green in the view."""
    return sum(1 for row in rows for r, g, b in row if g > 200 and r < 120 and b < 160)


def rig_shown(env):
    """--rig: the arm reaches for the marker, drawn in green, and the picture is not the plain one."""
    pictures = {}
    for name, args in (("rig", ["--rig"]), ("no_rig", [])):
        out = os.path.join(WORK, name + ".bmp")
        result = view(env, "sample/hero.km3", *args, "--screenshot", out, "--frames", "6")
        check(result.returncode == 0 and os.path.exists(out),
              f"{name}: saved (exit {result.returncode}: {result.stderr.strip()})")
        pictures[name] = read_bmp(out) if os.path.exists(out) else None
    if pictures["rig"] is None or pictures["no_rig"] is None:
        return
    check(marker_pixels(pictures["rig"]) > 20, "rig: the marker is drawn")
    check(marker_pixels(pictures["no_rig"]) == 0, "without --rig: no marker")


def read_line_with(process, text):
    """Waits for a line of the viewer's stdout holding text, up to the deadline."""
    deadline = time.monotonic() + DEADLINE
    pending = ""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 1.0)
        if not ready:
            continue
        chunk = os.read(process.stdout.fileno(), 4096).decode()
        if not chunk:
            return False
        pending += chunk
        if text in pending:
            return True
    return False


def keys_change_motion_and_quit(env):
    viewer = subprocess.Popen([KXTOOL, "view", "sample/hero.km3"], env=env, cwd=WORK,
                              stdout=subprocess.PIPE)
    try:
        check(read_line_with(viewer, "idle: motion 0 'idle'"), "keys: the viewer starts idle")
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "kxtool view"], env=env, capture_output=True, text=True,
                                timeout=DEADLINE).stdout.split()
        check(bool(window), "keys: the window is found")
        if not window:
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env, timeout=DEADLINE)
        subprocess.run(["xdotool", "key", "Right"], env=env, timeout=DEADLINE)
        check(read_line_with(viewer, "idle: motion 1 'walk'"), "keys: Right plays the next motion")
        subprocess.run(["xdotool", "key", "Left"], env=env, timeout=DEADLINE)
        check(read_line_with(viewer, "idle: motion 0 'idle'"), "keys: Left plays the previous motion")
        subprocess.run(["xdotool", "key", "Left"], env=env, timeout=DEADLINE)
        check(read_line_with(viewer, "idle: motion 3 'wave'"),
              "keys: Left at the first motion wraps to the last")
        subprocess.run(["xdotool", "key", "Escape"], env=env, timeout=DEADLINE)
        check(viewer.wait(timeout=DEADLINE) == 0, "keys: Escape ends the viewer with 0")
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def gone(pids):
    """Whether every process of pids has ended, waiting up to the deadline."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        alive = []
        for pid in pids:
            try:
                os.kill(pid, 0)
                alive.append(pid)
            except ProcessLookupError:
                pass
        if not alive:
            return True
        time.sleep(0.1)
    return False


def import_under_way(viewer):
    """The viewer's import and its reader, once both run; empty after the deadline."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline and viewer.poll() is None:
        tool = children(viewer.pid)
        reader = children(tool[0]) if tool else []
        if reader:
            return tool + reader
        time.sleep(0.1)
    return []


def ended_by(env, signal_number, model, name, ready):
    """The viewer of model ended by signal_number once ready(viewer) gives the processes that must
    go with it (None: not ready): it ends by that signal, leaves no folder and no process behind."""
    tmp = env["TMPDIR"]
    label = f"{signal.Signals(signal_number).name} {name}"
    viewer = subprocess.Popen([KXTOOL, "view", model], env=env, cwd=WORK, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        others = ready(viewer)
        check(others is not None, f"{label}: the viewer is ready")
        check(any(n.startswith("kxtool-view-") for n in os.listdir(tmp)),
              f"{label}: the viewer's folder is there")
        viewer.send_signal(signal_number)
        check(viewer.wait(timeout=DEADLINE) == -signal_number,
              f"{label}: the viewer ends by the signal (exit {viewer.returncode})")
        check(os.listdir(tmp) == [], f"{label}: no folder is left in TMPDIR ({os.listdir(tmp)})")
        check(gone(others or []), f"{label}: the import and its reader end with the viewer")
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)


def ended_by_signals(env):
    gltf = "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf"
    showing = lambda viewer: [] if read_line_with(viewer, "idle: motion 0") else None
    importing = lambda viewer: import_under_way(viewer) or None
    for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        ended_by(env, signal_number, gltf, "showing an import", showing)
        # A file on which the reader spins: the viewer is ended while it waits for the import.
        if TESTDATA:
            ended_by(env, signal_number, os.path.join(TESTDATA, "hostile", "import_hang.smd"),
                     "during the import", importing)


def md2_skins(env):
    """An MD2 whose skin the engine does not find is refused as every command refuses it, and
    shown with the skin --skin names."""
    os.makedirs(os.path.join(WORK, "alone"), exist_ok=True)
    alone = os.path.join(WORK, "alone", "hero.md2")
    shutil.copy(os.path.join(WORK, "sample", "hero.md2"), alone)
    result = view(env, alone)
    check(result.returncode == 1 and "hero.md2: no skin found (looked for hero.bmp" in result.stderr
          and result.stderr.strip().endswith("; name the skin with --skin FILE"),
          f"md2 without a skin: exit 1 and the cause ({result.stderr.strip()})")
    out = os.path.join(WORK, "md2_given_skin.bmp")
    result = view(env, alone, "--skin", "sample/hero.bmp", "--screenshot", out, "--frames", "3")
    check(result.returncode == 0 and os.path.exists(out),
          f"md2 with --skin: drawn (exit {result.returncode}: {result.stderr.strip()})")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "tmp"))
    subprocess.run([KXTOOL, "sample", os.path.join(WORK, "sample")], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, TMPDIR=os.path.join(WORK, "tmp"), LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("WAYLAND_DISPLAY", None)

    headless = dict(env)
    headless.pop("DISPLAY", None)
    result = view(headless, "sample/hero.km3")
    check(result.returncode == 1 and "no display" in result.stderr,
          "without a display: exit 1 and the cause")
    result = view(headless, "sample/walk.km2")
    check(result.returncode == 1 and "is a motion, which has no mesh" in result.stderr,
          f"a motion alone: exit 1 and the cause ({result.stderr.strip()})")

    xvfb, display = start_xvfb()
    try:
        env["DISPLAY"] = display
        models = [("sample/hero.km3", "km3"), ("sample/hero.kv1", "kv1"),
                  ("sample/hero.md2", "md2"),
                  ("/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf", "gltf")]
        if TESTDATA:
            models.append((os.path.join(TESTDATA, "md2", "sydney.md2"), "sydney"))
        for model, name in models:
            if name == "gltf":
                # A small two-bone strip: drawn, though its motion may not cross the middle box.
                out = screenshot(env, model, name, 3)
                check(out is not None and drawn_pixels(out) > 0, "gltf: the import is drawn")
            else:
                draws_and_moves(env, model, name)
        # A mesh alone is opened as it is, with its texture found beside it.
        mesh = screenshot(env, "sample/hero.km1", "km1", 3)
        check(mesh is not None and drawn_pixels(mesh) > len(mesh) * len(mesh[0]) // 10,
              "km1: the mesh fills the middle of the view")
        check(os.listdir(env["TMPDIR"]) == [], "the imported model's folder is removed")
        md2_skins(env)
        rig_shown(env)
        keys_change_motion_and_quit(env)
        ended_by_signals(env)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

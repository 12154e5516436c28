#!/usr/bin/python3
"""Reads the JSON files that `./kx bench` has the benchmark programs write into one folder, prints
a short table of the engine's figures beside its peers' and writes it, with two charts, there:
summary.md, character.png (per-character bars) and crowd.png (crowd speed-up by cores).

Figures are wall times; where a program ran with repetitions, the median is taken. A benchmark
that did not run (a filter, a peer left out of the build, an error) leaves its row out and the
table says which."""

import glob
import json
import os
import re
import sys


POSE_CROWD = 10000  # the characters of Crowd/pose
FRAME_MS = 16.7  # one frame at 60 Hz


def load(folder):
    """Returns ({run name: seconds}, context) over every JSON file."""
    times, context = {}, {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    runs = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"summary: {os.path.basename(path)} unreadable ({e}); left out", file=sys.stderr)
            continue
        context = context or data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("error_occurred") or "real_time" not in b:
                continue
            name = b.get("run_name") or b.get("name", "")
            seconds = b["real_time"] * scale.get(b.get("time_unit", "ns"), 1e-9)
            entry = runs.setdefault(name, {"median": None, "runs": []})
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    entry["median"] = seconds
                continue
            entry["runs"].append(seconds)
    for name, entry in runs.items():
        if entry["median"] is not None:
            times[name] = entry["median"]
        elif entry["runs"]:
            r = sorted(entry["runs"])
            times[name] = r[len(r) // 2]
    return times, context


def fmt_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def fmt_ratio(peer, kx):
    """The peer's time over the engine's: above 1 the engine is that many times faster."""
    return f"{peer / kx:.2f}×"


class Table:
    def __init__(self):
        self.rows, self.missing = [], []

    def row(self, what, kx, peers):
        self.rows.append((what, kx, peers))

    def pair(self, what, times, kx_name, peers):
        """One row for kx_name with every peer present; a word in `missing` for what is absent."""
        kx = times.get(kx_name)
        if kx is None:
            self.missing.append(f"{kx_name} (not run)")
            return
        shown = []
        for label, name in peers:
            peer = times.get(name)
            if peer is None:
                self.missing.append(f"{name} (not run)")
            else:
                shown.append(f"{label} {fmt_time(peer)} ({fmt_ratio(peer, kx)})")
        if shown:
            self.row(what, fmt_time(kx), "; ".join(shown))

    def markdown(self, context):
        head = []
        if context:
            head.append(f"Run of {context.get('date', '?')} on {context.get('host_name', '?')}, "
                        f"{context.get('num_cpus', '?')} cores; wall time per round, the peer's "
                        "time over the engine's in brackets (above 1: the engine is faster).")
            head.append("")
        lines = ["| figure | kx | peers (peer ÷ kx) |", "|---|---|---|"]
        lines += [f"| {a} | {b} | {c} |" for a, b, c in self.rows]
        if self.missing:
            lines += ["", "Left out: " + ", ".join(self.missing) + "."]
        return "\n".join(head + lines) + "\n"


def cases(times, prefix, suffix):
    """The middle names of every `prefix/<case>/suffix` that ran, in first-seen order."""
    pattern = re.compile("^" + re.escape(prefix) + r"/(.+)/" + re.escape(suffix) + "$")
    return [m.group(1) for m in (pattern.match(n) for n in times) if m]


def crowd_series(times):
    """{kind: [(cores, seconds per frame)]} for every Crowd/<kind>/cores:N that ran."""
    series = {}
    for name, t in times.items():
        m = re.match(r"^Crowd/([^/]+)/cores:(\d+)(/real_time)?$", name)
        if m:
            series.setdefault(m.group(1), []).append((int(m.group(2)), t))
    return {k: sorted(v) for k, v in sorted(series.items())}


def cold_and_warm_loads(t, times):
    """Rows of loads into fresh memory (bench_cold_load's Cold/<case>/...) beside the same loads on
    a warm heap: its own Warm/<case>/..., else the steady-heap figure of bench_image_decode
    (Decode/<case>/...) or bench_vertex_animation (Md2/<model>/...). BMP decodes go beside
    stb_image, MD2 imports beside a memcpy of their key frames."""
    # bench_cold_load times its rounds by hand, which Google Benchmark marks in the name.
    times = {n.removesuffix("/manual_time"): s for n, s in times.items()}
    for case in cases(times, "Cold", "kx"):
        peer = "stb" if case.startswith("bmp") else "memcpy"
        warm_names = [f"Warm/{case}", f"Decode/{case}", f"Md2/{case.removeprefix('md2_')}"]
        for heap, base in (("cold", f"Cold/{case}"),
                           ("warm", next((n for n in warm_names if f"{n}/kx" in times), None))):
            if base is None:
                t.missing.append(f"{case} on a warm heap (not run)")
                continue
            # The memcpy's buffers stay mapped; bench_cold_load measures it once, under Cold.
            peer_name = f"Cold/{case}/{peer}" if peer == "memcpy" else f"{base}/{peer}"
            t.pair(f"{case}, {heap} load", times, f"{base}/kx", [(peer, peer_name)])


def build_table(times):
    t = Table()
    character = [("ozz", "Character/ozz"), ("Cal3D", "Character/cal3d")]
    t.pair("character-frame, 1 bone per vertex", times, "Character/kx", character)
    t.pair("character-frame, 4 weighted bones", times, "WeightedCharacter/kx",
           [("Cal3D", "WeightedCharacter/cal3d")])
    t.pair("pose alone (no skin)", times, "CharacterPose/kx", [("ozz", "CharacterPose/ozz")])
    t.pair("character-frame with one two-bone IK chain and a socket", times, "IkCharacter/kx",
           [("without", "Character/kx")])
    if "ScatteredCharacter/kx" in times:
        t.pair("character-frame, vertices scattered among the bones", times,
               "ScatteredCharacter/kx", [("grouped kx", "Character/kx")])
    # The skin alone beside the AVX2 floor over the engine's own matrices: kx's time over the
    # floor's, which the engine aims to keep within 1.3.
    for what, kx_name, floor_name in (("grouped", "Skin/kx", "Skin/floor"),
                                      ("scattered", "Skin/kx_scattered", "Skin/floor_scattered")):
        kx, floor = times.get(kx_name), times.get(floor_name)
        if kx is None or floor is None:
            t.missing.append(f"{kx_name} vs {floor_name} (not run)")
            continue
        t.row(f"skin alone vs its AVX2 floor, {what}", fmt_time(kx),
              f"floor {fmt_time(floor)}; kx takes {kx / floor:.2f}× the floor (goal ≤ 1.3×)")
    crowd = crowd_series(times)
    if not crowd:
        t.missing.append("Crowd/* (not run)")
    for kind, points in crowd.items():
        one = dict(points).get(1)
        if one is None:
            t.missing.append(f"Crowd/{kind} speed-up (no one-core run)")
            continue
        cores = " / ".join(str(c) for c, _ in points)
        speedup = " / ".join(f"{one / s:.3g}" for _, s in points)
        t.row(f"Crowd/{kind} speed-up on {cores} cores", speedup,
              f"{fmt_time(points[-1][1])} per frame on {points[-1][0]} cores")
    # The crowd that only poses: its frame against the 16.7 ms of one 60 Hz frame.
    pose = crowd.get("pose")
    if pose:
        per_core = " / ".join(f"{c}: {fmt_time(s)}" for c, s in pose)
        cores, last = pose[-1]
        t.row(f"Crowd/pose, {POSE_CROWD:,} characters posed (no skin), per frame by cores",
              per_core, f"{last * 1e3 / FRAME_MS:.0%} of a 60 Hz frame ({FRAME_MS} ms) on "
              f"{cores} cores: {'within' if last * 1e3 <= FRAME_MS else 'over'} budget")
    # One row per image format: the spread of stb's time over the engine's across its files.
    formats = {}
    for case in cases(times, "Decode", "kx"):
        peer = times.get(f"Decode/{case}/stb")
        if peer is None:
            t.missing.append(f"Decode/{case}/stb (not run)")
            continue
        formats.setdefault(case.split("_")[0], []).append(peer / times[f"Decode/{case}/kx"])
    for fmt, ratios in formats.items():
        ratios.sort()
        t.row(f"Decode, {len(ratios)} {fmt.upper()} file{'s' if len(ratios) > 1 else ''}", "",
              f"stb {ratios[0]:.2f}× to {ratios[-1]:.2f}×, median {ratios[len(ratios) // 2]:.2f}×")
    for case in cases(times, "Md2", "kx"):
        t.pair(f"Md2/{case}", times, f"Md2/{case}/kx",
               [("assimp, all frames", f"Md2/{case}/assimp_all"),
                ("memcpy", f"Md2/{case}/memcpy")])
    for case in cases(times, "Kv1", "kx"):
        t.pair(f"Kv1/{case}", times, f"Kv1/{case}/kx", [("memcpy", f"Kv1/{case}/memcpy")])
    for case in cases(times, "Update", "kx"):
        t.pair(f"Update/{case}", times, f"Update/{case}/kx", [("memcpy", f"Update/{case}/memcpy")])
    cold_and_warm_loads(t, times)
    return t


def save(fig, ax, plt, path):
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def charts(times, context, folder):
    # A chart that this run has no figures for goes, rather than stay from an earlier run.
    for name in ("character.png", "crowd.png"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("summary: matplotlib is missing (python3-matplotlib); no charts", file=sys.stderr)
        return
    stamp = f"{context.get('date', '')[:10]}, {context.get('num_cpus', '?')} cores"

    groups = [("pose alone", "CharacterPose"), ("pose + skin\n1 bone per vertex", "Character"),
              ("pose + skin\n4 weighted bones", "WeightedCharacter"),
              ("pose + skin\nscattered vertices", "ScatteredCharacter")]
    engines = [("kx", "kx", "#2a6fb0"), ("ozz", "ozz", "#e08a1e"), ("Cal3D", "cal3d", "#6a9a3a")]
    groups = [g for g in groups if any(f"{g[1]}/{e[1]}" in times for e in engines)]
    if groups:
        fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=100)
        width = 0.8 / len(engines)
        for i, (label, suffix, colour) in enumerate(engines):
            xs, ys = [], []
            for g, (_, prefix) in enumerate(groups):
                t = times.get(f"{prefix}/{suffix}")
                if t is not None:
                    xs.append(g + (i - (len(engines) - 1) / 2) * width)
                    ys.append(t * 1e6)
            if xs:
                bars = ax.bar(xs, ys, width, label=label, color=colour)
                ax.bar_label(bars, fmt="%.1f", fontsize=7, padding=2)
        ax.set_xticks(range(len(groups)), [g[0] for g in groups], fontsize=8)
        ax.set_ylabel("µs per character-frame")
        ax.set_title(f"60 bones, 5000 vertices: one character-frame ({stamp})", fontsize=9)
        ax.margins(y=0.15)
        save(fig, ax, plt, os.path.join(folder, "character.png"))

    crowd = crowd_series(times)
    crowd = {k: v for k, v in crowd.items() if dict(v).get(1) is not None}
    if crowd:
        fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=100)
        top = max(c for v in crowd.values() for c, _ in v)
        ax.plot([1, top], [1, top], ls="--", color="#999999", lw=1, label="ideal")
        for kind, points in crowd.items():
            one = dict(points)[1]
            xs = [c for c, _ in points]
            ys = [one / s for _, s in points]
            # The frame time goes in the legend: end-of-line labels of close lines overlap.
            ax.plot(xs, ys, marker="o",
                    label=f"Crowd/{kind}: {points[-1][1] * 1e3:.2f} ms/frame on {xs[-1]} cores")
        ax.set_xlabel("cores")
        ax.set_ylabel("speed-up over one core")
        ax.set_xticks(sorted({c for v in crowd.values() for c, _ in v}))
        ax.set_title(f"Crowd update, one UpdateAll per frame ({stamp})", fontsize=9)
        ax.grid(alpha=0.3)
        save(fig, ax, plt, os.path.join(folder, "crowd.png"))


def main(argv):
    folder = argv[1] if len(argv) > 1 else "out/bench"
    times, context = load(folder)
    if not times:
        print(f"summary: no benchmark figures in {folder}", file=sys.stderr)
        return 0
    text = build_table(times).markdown(context)
    print(text, end="")
    with open(os.path.join(folder, "summary.md"), "w", encoding="utf-8") as f:
        f.write(text)
    charts(times, context, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

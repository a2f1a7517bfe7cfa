#!/usr/bin/env python3
"""Whole jobs side by side: `livevp run` against ffmpeg and gst-launch-1.0 doing the same work.

Each job converts one generated input (format, size, rate, jittered or regular times) into a
constant-rate output of another format and size. The peers read the same frames with the same
times, drop or repeat to the same rate, point-sample to the same size with black bars for the
aspect, and write raw frames. Rounds are interleaved (every tool once per round, the order
turning from round to round) on pinned cores; the medians of wall time, CPU time (user + sys)
and peak resident memory are printed with the ratios ours/peer, then a check of the outputs:
frame counts and PSNR of every frame against the peer. See README.md beside this file.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from fractions import Fraction

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_LIVEVP = os.path.join(REPO, "build", "native", "tools", "livevp", "livevp")
PACKAGES = ["ffmpeg", "gstreamer1.0-tools", "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good"]

# Our format name -> (ffmpeg pix_fmt, GStreamer format, bytes of a frame for w, h).
FORMATS = {
    "YUY2": ("yuyv422", "YUY2", lambda w, h: w * h * 2),
    "RGB32": ("bgr0", "BGRx", lambda w, h: w * h * 4),
    "RGB24": ("bgr24", "BGR", lambda w, h: w * h * 3),
    "I420": ("yuv420p", "I420", lambda w, h: w * h * 3 // 2),
    "NV12": ("nv12", "NV12", lambda w, h: w * h * 3 // 2),
}
# The planar form the PSNR is taken in: the same samples, unpacked.
PSNR_FORMAT = {"I420": "yuv420p", "NV12": "yuv420p", "YUY2": "yuv422p"}


class Job:
    def __init__(self, key, title, src, size, rate, frames, quick_frames, dst, out_size, out_rate,
                 jitter_ms=0, gst_order="scale-first"):
        self.key, self.title = key, title
        self.src, self.dst = src, dst
        self.w, self.h = size
        self.ow, self.oh = out_size
        self.rate, self.out_rate = Fraction(rate), Fraction(out_rate)
        self.frames, self.quick_frames = frames, quick_frames
        self.jitter_ms = jitter_ms
        self.gst_order = gst_order  # GStreamer scales first where that makes the conversion smaller

    def boxed(self):
        return self.w * self.oh != self.h * self.ow


JOBS = [
    Job("1080p60j", "YUY2 1920x1080 ~60 fps jittered -> I420 1280x720 at 30000/1001",
        "YUY2", (1920, 1080), 60, 300, 60, "I420", (1280, 720), Fraction(30000, 1001), jitter_ms=6),
    Job("rgb32nv12", "RGB32 1920x1080 30 fps -> NV12 1920x1080 30 fps",
        "RGB32", (1920, 1080), 30, 150, 30, "NV12", (1920, 1080), 30),
    Job("480p25j", "YUY2 640x480 25 fps jittered -> I420 1280x720 pillarboxed",
        "YUY2", (640, 480), 25, 250, 50, "I420", (1280, 720), Fraction(30000, 1001), jitter_ms=10,
        gst_order="convert-first"),
    Job("rgb24yuy2", "RGB24 1280x720 50 fps -> YUY2 720x576 25 fps letterboxed",
        "RGB24", (1280, 720), 50, 250, 50, "YUY2", (720, 576), 25),
    Job("4k", "YUY2 3840x2160 -> I420 1920x1080, 120 frames",
        "YUY2", (3840, 2160), 30, 120, 30, "I420", (1920, 1080), 30),
]

TOOLS = ["ours", "ffmpeg-1t", "ffmpeg", "gst"]
TOOL_TITLES = {"ours": "livevp run", "ffmpeg-1t": "ffmpeg, 1 thread", "ffmpeg": "ffmpeg, default threads",
               "gst": "GStreamer, n-threads=1"}


def rate_text(r):
    return f"{r.numerator}/{r.denominator}"


def frame_duration_100ns(rate):
    # As livevp computes a frame duration from a rate: rounded to 100 ns.
    return round(Fraction(10_000_000) / rate)


def jitter_ms(job, n):
    # A fixed sequence in [-j, j] ms, 0 for the first frame: the same integers in ffmpeg's
    # expression below and in the time file.
    j = job.jitter_ms
    return (n * 7919 + j) % (2 * j + 1) - j


def nominal_ms(job, n):
    # round(n * 1000 / rate) in integers, halves up.
    return (2 * n * 1000 * job.rate.denominator + job.rate.numerator) // (2 * job.rate.numerator)


def input_times_100ns(job, count):
    if job.jitter_ms:
        return [(nominal_ms(job, n) + jitter_ms(job, n)) * 10000 for n in range(count)]
    d = frame_duration_100ns(job.rate)
    return [n * d for n in range(count)]


def ffmpeg_pts_expr(job):
    """The input times in 100 ns as an ffmpeg expression of the frame number N, less 1.

    Our filter gives grid point g the newest frame at or before g + d/2; ffmpeg's fps filter
    (round=near) the newest whose time rounds to g, halves away from zero, which is the one
    before g + d/2. One unit less makes the ties go our way: at 50 -> 25 fps every other input
    falls on g + d/2 exactly.
    """
    if job.jitter_ms:
        num, den = job.rate.numerator, job.rate.denominator
        j = job.jitter_ms
        nominal = f"floor((2*N*1000*{den}+{num})/(2*{num}))"
        jit = f"(mod(N*7919+{j}\\,{2 * j + 1})-{j})"
        return f"({nominal}+{jit})*10000-1"
    return f"N*{frame_duration_100ns(job.rate)}-1"


# ---------------------------------------------------------------------------------------------
# Commands


def livevp_cmd(args, job, inp, times_file, out, frames):
    cmd = [args.livevp, "run", "-i", inp, "--in-format", job.src, "--in-size", f"{job.w}x{job.h}",
           "--frames", str(frames), "-o", out, "--out-format", job.dst, "--out-size", f"{job.ow}x{job.oh}",
           "--out-rate", rate_text(job.out_rate)]
    if job.jitter_ms:
        cmd += ["--in-timestamps", times_file]
    else:
        cmd += ["--in-rate", rate_text(job.rate)]
    return cmd


def ffmpeg_cmd(job, inp, out, one_thread):
    src_fmt = FORMATS[job.src][0]
    dst_fmt = FORMATS[job.dst][0]
    chain = ["settb=1/10000000", f"setpts={ffmpeg_pts_expr(job)}", f"fps={rate_text(job.out_rate)}"]
    if job.boxed():
        # YUY2 has no drawing in ffmpeg's pad: pad in its planar form, then pack.
        pad_fmt = "yuv422p" if job.dst == "YUY2" else dst_fmt
        chain += [f"scale={job.ow}:{job.oh}:force_original_aspect_ratio=decrease:flags=neighbor",
                  f"format={pad_fmt}", f"pad={job.ow}:{job.oh}:(ow-iw)/2:(oh-ih)/2:black"]
        if pad_fmt != dst_fmt:
            chain.append(f"format={dst_fmt}")
    else:
        chain += [f"scale={job.ow}:{job.oh}:flags=neighbor", f"format={dst_fmt}"]
    threads = ["-threads", "1"] if one_thread else []
    cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"]
    if one_thread:
        cmd += ["-filter_threads", "1"]
    cmd += threads + ["-f", "rawvideo", "-pix_fmt", src_fmt, "-video_size", f"{job.w}x{job.h}",
                      "-framerate", rate_text(job.rate), "-i", inp]
    cmd += ["-vf", ",".join(chain), "-sws_flags", "neighbor", "-fps_mode", "passthrough"] + threads
    cmd += ["-f", "rawvideo", "-y", out]
    return cmd


def gst_cmd(job, inp, mkv, out):
    src_fmt = FORMATS[job.src][1]
    dst_fmt = FORMATS[job.dst][1]
    if job.jitter_ms:
        # rawvideoparse knows only a constant rate: the jittered times come from a Matroska
        # file of the same frames.
        source = ["filesrc", f"location={mkv}", "!", "matroskademux"]
    else:
        size = FORMATS[job.src][2](job.w, job.h)
        source = ["filesrc", f"location={inp}", f"blocksize={size}", "!", "rawvideoparse",
                  f"format={src_fmt.lower()}", f"width={job.w}", f"height={job.h}",
                  f"framerate={rate_text(job.rate)}"]
    rate = ["!", "videorate", "!", f"video/x-raw,framerate={rate_text(job.out_rate)}"]
    scale = ["!", "videoscale", "method=nearest-neighbour", "n-threads=1", "add-borders=true", "!",
             f"video/x-raw,width={job.ow},height={job.oh},pixel-aspect-ratio=1/1"]
    convert = ["!", "videoconvert", "n-threads=1", "!", f"video/x-raw,format={dst_fmt}"]
    if job.src.startswith("RGB"):
        convert[-1] += ",colorimetry=bt601"  # our RGB to YUV is BT.601, studio range
    stages = scale + convert if job.gst_order == "scale-first" else convert + scale
    if (job.w, job.h) == (job.ow, job.oh):
        stages = convert
    if out == "-":
        sink = ["!", "fdsink", "fd=1"]
    else:
        sink = ["!", "filesink", f"location={out}"]
    return ["gst-launch-1.0", "-q"] + source + rate + stages + sink


def tool_cmd(tool, args, job, files, out):
    if tool == "ours":
        return livevp_cmd(args, job, files["raw"], files["times"], out, files["frames"])
    if tool.startswith("ffmpeg"):
        return ffmpeg_cmd(job, files["raw"], "pipe:1" if out == "-" else out, tool == "ffmpeg-1t")
    return gst_cmd(job, files["raw"], files["mkv"], out)


# ---------------------------------------------------------------------------------------------
# Running


def pinned(cores):
    def pin():
        os.sched_setaffinity(0, cores)
    return pin


def timed_run(cmd, cores, stdout=subprocess.DEVNULL):
    """Wall seconds, CPU seconds (user + sys), peak resident MB of one run; exits on failure."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.PIPE, preexec_fn=pinned(cores))
    # wait4 gives the child's own resource use, its waited-for descendants included.
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {' '.join(cmd)}\n{err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def check_output(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw).stdout.decode()


def generate_input(job, frames, work, cores):
    """Moving, spatially smooth pictures: testsrc2 at an eighth of the size, enlarged bicubically,
    its hue turned 47 degrees a frame. Smooth, so that point sampling at another phase costs
    little PSNR; changing every frame, so that a frame taken for another shows."""
    raw = os.path.join(work, f"{job.key}.{job.src.lower()}")
    small = f"{max(job.w // 8, 32)}x{max(job.h // 8, 32)}"
    vf = f"scale={job.w}:{job.h}:flags=bicubic,hue=h=n*47,format={FORMATS[job.src][0]}"
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size={small}:rate={rate_text(job.rate)}", "-vf", vf, "-frames:v", str(frames),
                    "-f", "rawvideo", "-y", raw], check=True, preexec_fn=pinned(cores))
    times = os.path.join(work, f"{job.key}.times.txt")
    mkv = None
    if job.jitter_ms:
        with open(times, "w") as f:
            f.write("# timestamp format v2\n")
            for t in input_times_100ns(job, frames):
                f.write(f"{t // 10000}\n")
        # The same frames and times for GStreamer, times in milliseconds.
        mkv = os.path.join(work, f"{job.key}.mkv")
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "rawvideo",
                        "-pix_fmt", FORMATS[job.src][0], "-video_size", f"{job.w}x{job.h}",
                        "-framerate", rate_text(job.rate), "-i", raw, "-vf",
                        f"settb=1/1000,setpts=({ffmpeg_pts_expr(job)}+1)/10000", "-fps_mode", "passthrough",
                        "-enc_time_base", "1/1000", "-c:v", "rawvideo", "-y", mkv],
                       check=True, preexec_fn=pinned(cores))
        got = [int(x) for x in check_output(["ffprobe", "-loglevel", "error", "-show_entries", "packet=pts",
                                             "-of", "csv=p=0", mkv]).split()]
        want = [t // 10000 for t in input_times_100ns(job, frames)]
        if got != want:
            sys.exit(f"{mkv}: its times are not those of {times}")
    return {"raw": raw, "times": times, "mkv": mkv, "frames": frames}


# Which input frame each tool shows at output slot k, from the input times alone.


def ours_choice(job, frames):
    """The filter's rule: the held (newest) frame goes out for grid point g once an input time
    passes g + d/2; the grid starts at the first input and steps by the output duration in
    100 ns; what is held at the end of the stream is not sent."""
    times = input_times_100ns(job, frames)
    d = frame_duration_100ns(job.out_rate)
    out, g, held = [], times[0], None
    for i, t in enumerate(times):
        while held is not None and t > g + d // 2:
            out.append(held)
            g += d
        held = i
    return out


def ffmpeg_choice(job, frames, slots):
    """fps, round=near: a frame goes to the slot its time rounds to (halves away from zero);
    a slot shows the newest frame at or before it. Our times less 100 ns, as ffmpeg gets them."""
    d = Fraction(10_000_000) / job.out_rate
    slot_of = []
    for t in input_times_100ns(job, frames):
        x = Fraction(t - 1) / d
        slot_of.append(int(x + Fraction(1, 2)) if x >= 0 else -int(-x + Fraction(1, 2)))
    out, i = [], 0
    for n in range(slots):
        while i + 1 < frames and slot_of[i + 1] <= n:
            i += 1
        out.append(i)
    return out


def gst_choice(job, frames, slots):
    """videorate: a slot shows the frame nearest to it, the earlier one on a tie."""
    if job.jitter_ms:
        times = [Fraction(t, 10_000_000) for t in input_times_100ns(job, frames)]
    else:
        times = [n / job.rate for n in range(frames)]
    out = []
    for n in range(slots):
        g = n / job.out_rate
        out.append(min(range(frames), key=lambda i: (abs(times[i] - g), i)))
    return out


def psnr_frames(job, a, b, count, cores):
    """Per frame (psnr_y, psnr_u, psnr_v) of b against a, over the first count frames."""
    fmt = FORMATS[job.dst][0]
    plane = PSNR_FORMAT[job.dst]
    stats = a + ".psnr.txt"
    size = f"{job.ow}x{job.oh}"
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                    "-f", "rawvideo", "-pix_fmt", fmt, "-video_size", size, "-i", a,
                    "-f", "rawvideo", "-pix_fmt", fmt, "-video_size", size, "-i", b,
                    "-lavfi", f"[0:v]format={plane}[a];[1:v]format={plane}[b];[a][b]psnr=stats_file={stats}",
                    "-frames:v", str(count), "-f", "null", "-"], check=True, preexec_fn=pinned(cores))
    out = []
    with open(stats) as f:
        for line in f:
            fields = dict(re.findall(r"(\w+):(\S+)", line))
            out.append(tuple(float(fields[k]) for k in ("psnr_y", "psnr_u", "psnr_v")))
    os.remove(stats)
    return out


def frame_count(job, path):
    return os.path.getsize(path) // FORMATS[job.dst][2](job.ow, job.oh)


def verify(args, job, files, work, cores):
    """Runs each tool once into a file; returns the check rows and warms the caches."""
    outs = {}
    for tool in ["ours", "ffmpeg-1t", "gst"]:
        out = os.path.join(work, f"{job.key}.{tool}.{job.dst.lower()}")
        timed_run(tool_cmd(tool, args, job, files, out), cores)
        outs[tool] = out
    rows = []
    n_ours = frame_count(job, outs["ours"])
    ours = ours_choice(job, files["frames"])
    for peer, choice in (("ffmpeg-1t", ffmpeg_choice), ("gst", gst_choice)):
        n_peer = frame_count(job, outs[peer])
        common = min(n_ours, n_peer)
        per = psnr_frames(job, outs["ours"], outs[peer], common, cores) if common else []
        worst = [min(p) for p in per]
        below = [i for i, v in enumerate(worst) if v < args.threshold]
        theirs = choice(job, files["frames"], common)
        expected = [k for k in range(common) if k >= len(ours) or ours[k] != theirs[k]]
        # The picture is judged on the slots where both show the same input frame.
        same = [per[k] for k in range(common) if k not in expected]
        finite = lambda vals: [v for v in vals if v != float("inf")] or [float("inf")]
        mean = [statistics.mean(finite([p[c] for p in same])) for c in range(3)] if same else None
        rows.append({"peer": peer, "ours": n_ours, "theirs": n_peer, "common": common, "mean": mean,
                     "min": min(min(p) for p in same) if same else None, "below": below, "expected": expected,
                     "rule": len(ours)})
    if not args.keep:
        for path in outs.values():
            os.remove(path)
    return rows


def measure(args, job, files, cores):
    samples = {t: [] for t in TOOLS}
    for r in range(args.rounds):
        order = TOOLS[r % len(TOOLS):] + TOOLS[:r % len(TOOLS)]
        for tool in order:
            samples[tool].append(timed_run(tool_cmd(tool, args, job, files, "-"), cores))
    return {t: tuple(statistics.median(s[i] for s in samples[t]) for i in range(3)) for t in TOOLS}


# ---------------------------------------------------------------------------------------------
# Setup and report


def ensure_peers():
    missing = [p for p in PACKAGES if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], stdout=subprocess.PIPE,
                                                     stderr=subprocess.DEVNULL).stdout.decode().find("install ok installed") < 0]
    if not missing or (shutil.which("ffmpeg") and shutil.which("gst-launch-1.0") and not any("plugins" in m for m in missing)):
        return
    command = f"apt-get update && apt-get install -y {' '.join(missing)}"
    if os.geteuid() != 0:
        sys.exit(f"missing packages: {' '.join(missing)}\nrun as root:\n  {command}")
    print(f"installing: {' '.join(missing)}", file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-q"], check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y", "-q"] + missing, check=True, env=env, stdout=subprocess.DEVNULL)


def ensure_livevp(args):
    if os.access(args.livevp, os.X_OK):
        return
    if args.livevp != DEFAULT_LIVEVP:
        sys.exit(f"{args.livevp}: not an executable")
    print("building livevp (native preset)", file=sys.stderr)
    try:
        if not os.path.isdir(os.path.join(REPO, "build", "native")):
            subprocess.run(["cmake", "--preset", "native"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "native", "--target", "livevp", "-j", "6"], cwd=REPO,
                       check=True, stdout=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"cannot build livevp ({e}); scripts/ensure-deps installs the build tools")


def machine_line(cores):
    cpu = platform.processor()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{cpu}, {os.cpu_count()} CPUs, pinned to {','.join(map(str, sorted(cores)))}"


def versions():
    ff = check_output(["ffmpeg", "-hide_banner", "-version"]).splitlines()[0]
    gst = check_output(["gst-launch-1.0", "--version"]).splitlines()[0]
    return f"{ff}; {gst}"


def ratio(a, b):
    return f"{a / b:.2f}" if b > 0 else "-"


def print_report(results, checks, args):
    print("\nMedians over %d interleaved rounds (wall s, CPU s = user + sys, peak resident MB):\n" % args.rounds)
    print(f"{'job':<11} {'tool':<24} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
    for key, med in results:
        for tool in TOOLS:
            w, c, m = med[tool]
            print(f"{key:<11} {TOOL_TITLES[tool]:<24} {w:8.3f} {c:8.3f} {m:8.1f}")
    print("\nRatios ours / peer (below 1: ours is faster or smaller):\n")
    print("| job | ours / ffmpeg, 1 thread | ours / ffmpeg, default | ours / GStreamer |")
    print("|---|---|---|---|")
    titles = {j.key: j.title for j in JOBS}
    for key, med in results:
        o = med["ours"]
        cells = []
        for peer in ["ffmpeg-1t", "ffmpeg", "gst"]:
            p = med[peer]
            cells.append(f"wall {ratio(o[0], p[0])}, CPU {ratio(o[1], p[1])}, mem {ratio(o[2], p[2])}")
        print(f"| {titles[key]} | " + " | ".join(cells) + " |")
    print(f"\nOutputs: ours against each peer. A slot shows the same input frame in both where the "
          f"tools' rules agree (predicted from the input times); there the PSNR (dB) of Y, U and V must "
          f"reach {args.threshold:g}, and everywhere else fall below it.\n")
    print(f"{'job':<11} {'peer':<10} {'frames ours/peer':>17} {'other':>6} {'mean Y':>7} {'mean U':>7} "
          f"{'mean V':>7} {'worst':>7}  result")
    failed = False
    for key, rows in checks:
        for r in rows:
            notes, ok = [], True
            if r["ours"] != r["rule"]:
                notes.append(f"ours sent {r['ours']} frames, its rule says {r['rule']}")
                ok = False
            if abs(r["ours"] - r["theirs"]) > args.count_slack:
                notes.append(f"frame counts differ by {r['theirs'] - r['ours']:+d}")
                ok = False
            elif r["ours"] != r["theirs"]:
                notes.append(f"peer {r['theirs'] - r['ours']:+d} at the end of the stream")
            if set(r["below"]) != set(r["expected"]):
                wrong = sorted(set(r["below"]) ^ set(r["expected"]))
                shown = ", ".join(map(str, wrong[:6])) + (", ..." if len(wrong) > 6 else "")
                notes.append(f"{len(wrong)} slots unlike the prediction (slots {shown})")
                ok = False
            elif r["expected"]:
                notes.append(f"{len(r['expected'])} slots show another input frame, as predicted")
            if r["min"] is None:
                notes.append("no slot shows the same input frame in both: pictures not compared")
            failed |= not ok
            peer = "ffmpeg" if r["peer"] == "ffmpeg-1t" else "GStreamer"
            db = [f"{v:7.2f}" for v in r["mean"] + [r["min"]]] if r["mean"] else [f"{'-':>7}"] * 4
            print(f"{key:<11} {peer:<10} {r['ours']:>8}/{r['theirs']:<8} {len(r['expected']):>6} {' '.join(db)}"
                  f"  {'match' if ok else 'DIFFERENT'}"
                  + (f"; {'; '.join(notes)}" if notes else ""))
    return failed


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--rounds", type=int, help="interleaved rounds (default 7, --quick 3)")
    p.add_argument("--cores", default="13,14", help="CPUs to pin every run to, e.g. 13,14 or 2-3 (default 13,14)")
    p.add_argument("--quick", action="store_true", help="fewer frames and rounds")
    p.add_argument("--jobs", default="all", help="comma-separated job keys or numbers 1-5 (default all): "
                   + ", ".join(f"{i + 1}={j.key}" for i, j in enumerate(JOBS)))
    p.add_argument("--frames", type=int, help="input frames of every job (default: the job's own)")
    p.add_argument("--threshold", type=float, default=30.0, help="PSNR in dB a frame must reach (default 30)")
    p.add_argument("--count-slack", type=int, default=2,
                   help="frames the counts may differ by at the end of the stream (default 2)")
    p.add_argument("--livevp", default=DEFAULT_LIVEVP, help="the livevp binary (default: the native build)")
    p.add_argument("--work", help="directory for the inputs and outputs (default: a new one under /tmp)")
    p.add_argument("--keep", action="store_true", help="keep the inputs and the checked outputs")
    p.add_argument("--no-check", action="store_true", help="skip the output check (the first run still warms up)")
    args = p.parse_args()
    if args.rounds is None:
        args.rounds = 3 if args.quick else 7
    cores = set()
    for part in args.cores.split(","):
        lo, _, hi = part.partition("-")
        cores.update(range(int(lo), int(hi or lo) + 1))
    args.core_set = cores
    if args.jobs == "all":
        args.selected = JOBS
    else:
        by_key = {j.key: j for j in JOBS}
        by_key.update({str(i + 1): j for i, j in enumerate(JOBS)})
        try:
            args.selected = [by_key[k.strip()] for k in args.jobs.split(",")]
        except KeyError as e:
            p.error(f"unknown job {e}; jobs: {', '.join(by_key)}")
    return args


def main():
    args = parse_args()
    ensure_peers()
    ensure_livevp(args)
    work = args.work or tempfile.mkdtemp(prefix="livevp-jobs-")
    os.makedirs(work, exist_ok=True)
    cores = args.core_set
    print(f"machine: {machine_line(cores)}; load average {os.getloadavg()[0]:.1f} at the start")
    print(f"peers: {versions()}")
    print("GStreamer reads the jittered inputs from a Matroska copy (times in ms, as in the time file); "
          "ours and ffmpeg read the raw file.")
    results, checks = [], []
    try:
        for job in args.selected:
            frames = args.frames or (job.quick_frames if args.quick else job.frames)
            print(f"{job.key}: {job.title}, {frames} input frames", flush=True)
            files = generate_input(job, frames, work, cores)
            if args.no_check:
                timed_run(tool_cmd("ours", args, job, files, "-"), cores)
            else:
                checks.append((job.key, verify(args, job, files, work, cores)))
            results.append((job.key, measure(args, job, files, cores)))
            if not args.keep:
                for k in ("raw", "mkv"):
                    if files[k]:
                        os.remove(files[k])
                if job.jitter_ms:
                    os.remove(files["times"])
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
    failed = print_report(results, checks, args)
    print(f"\nload average {os.getloadavg()[0]:.1f} at the end: on a shared machine the ratios move by "
          f"run; compare runs made one after the other on the same idle cores.")
    if failed:
        sys.exit("the outputs differ where they should match (see above)")


if __name__ == "__main__":
    main()

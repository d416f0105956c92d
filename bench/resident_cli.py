#!/usr/bin/env python3
"""Start-up and command-line figures of a vorozo binary, in a private home
under the X display in $DISPLAY (bench/latency.sh's Xvfb, say):

  ready:  process start -> "watching input" logged, with N records in common
  add:    `vorozo add --to common TEXT` through the running program
  copy:   Ctrl+C typed (xdotool), then xclip takes the clipboard -> the
          text is in history.plist
  list:   `vorozo list` of a common of M records: time and peak memory

Usage: bench/resident_cli.py BINARY [ROUNDS] [RECORDS] [LIST_RECORDS]
Run two binaries one after the other to compare them."""
import os, plistlib, resource, select, shutil, statistics, subprocess, sys, tempfile, time


def write_common(home, count):
    data = os.path.join(home, "ZedovaDaze")
    os.makedirs(data, exist_ok=True)
    items = [{"Type": 1, "Title": "記録 %d: some text to paste" % i} for i in range(count)]
    root = {"Title": "共通", "BandleID": "common", "Type": 16, "MenuItems": items}
    with open(os.path.join(data, "common.plist"), "wb") as f:
        plistlib.dump(root, f)


def env_of(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_RUNTIME_DIR=home + "/run", QT_LOGGING_RULES="vorozo.*=true")
    os.makedirs(home + "/run", mode=0o700, exist_ok=True)
    return env


def new_home(binary, records):
    home = tempfile.mkdtemp(prefix="vorozo-bench-")
    subprocess.run([binary, "list"], env=env_of(home), capture_output=True, timeout=60)  # first run
    write_common(home, records)
    return home


def start_resident(binary, home):
    """Starts the program; returns (process, ms to "watching input")."""
    start = time.monotonic()
    p = subprocess.Popen([binary], env=env_of(home), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    buf = b""
    while b"watching input" not in buf:
        r, _, _ = select.select([p.stdout], [], [], 20)
        if not r:
            p.kill()
            raise SystemExit("no 'watching input' from " + binary)
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            raise SystemExit("ended early: " + buf.decode(errors="replace"))
        buf += chunk
    ready = (time.monotonic() - start) * 1000
    return p, ready


def stop(p):
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()


def median(samples):
    return "median %.1f ms  min %.1f  max %.1f  (n=%d)" % (statistics.median(samples), min(samples), max(samples),
                                                          len(samples))


def main():
    binary = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    list_records = int(sys.argv[4]) if len(sys.argv) > 4 else 100000

    home = new_home(binary, 10)
    copies = []
    p, _ = start_resident(binary, home)
    time.sleep(2)
    history = os.path.join(home, "ZedovaDaze", "history.plist")
    for i in range(rounds):
        text = "copied %d %f" % (i, time.time())
        t = time.monotonic()
        subprocess.run(["xdotool", "key", "ctrl+c"], check=True)
        xclip = subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xclip.communicate(text.encode())
        while time.monotonic() - t < 5:
            try:
                if text.encode() in open(history, "rb").read():
                    break
            except OSError:
                pass
            time.sleep(0.002)
        copies.append((time.monotonic() - t) * 1000)
        time.sleep(1.2)
    stop(p)
    shutil.rmtree(home, ignore_errors=True)
    print("%-44s %s" % ("Ctrl+C, xclip copies -> record in history", median(copies)))

    home = new_home(binary, records)
    readies, adds = [], []
    for i in range(rounds):
        p, ready = start_resident(binary, home)
        readies.append(ready)
        time.sleep(2.5)  # start-up work (the warm-up popup) done
        for j in range(3):
            t = time.monotonic()
            r = subprocess.run([binary, "add", "--to", "common", "added %d.%d" % (i, j)], env=env_of(home),
                               capture_output=True, timeout=60)
            adds.append((time.monotonic() - t) * 1000)
            if r.returncode != 0:
                print("add failed:", r.stderr.decode(errors="replace"))
        stop(p)
    shutil.rmtree(home, ignore_errors=True)
    print("%-44s %s" % ("start -> watching input, %d records" % records, median(readies)))
    print("%-44s %s" % ("vorozo add through the program, %d records" % records, median(adds)))

    home = new_home(binary, list_records)
    times, peaks = [], []
    for i in range(3):
        t = time.monotonic()
        p = subprocess.Popen([binary, "list"], env=env_of(home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        times.append((time.monotonic() - t) * 1000)
        peaks.append(usage.ru_maxrss / 1024)
    shutil.rmtree(home, ignore_errors=True)
    print("%-44s %s, peak RSS median %.0f MB" % ("vorozo list, %d records" % list_records, median(times),
                                                   statistics.median(peaks)))


main()

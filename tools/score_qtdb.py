#!/usr/bin/env python3
"""Compare the wave boundaries measured by `kalvo-analyze measure` with the manual boundaries of
the QT Database, beat by beat.

usage: score_qtdb.py --dir DATADIR --analyze PROGRAM [--method 0|1] [--annotator q1c|q2c]
                     [--records NAME,NAME,...] [--lead NAME] [--beats]

DATADIR holds NAME.csv (the workstation's CSV form: 12 ";"-separated columns, 500 samples per
second, the two recorded leads in their columns, the others 0) and NAME.ann (one annotation a line,
`pos500;symbol;lead;annotator;...`, "#" lines are comments). The annotator's marks (default
"q1c") give, for each selected beat, "(" and ")" around "p" (P onset and end), "N" (the QRS peak)
and "t" (the T end after it); the beat's label comes from annotator "atr" (the nearest label within
150 ms). Only beats labelled N, L, R, e or j are scored: the averaged complex represents the
dominant beats, not ectopic ones (a file without "atr" labels has every beat scored, so that
annotations of one lead such as LUDB's, annotator "ii" with --lead II, can be scored too).

The annotated beats are measured in fragments of 7500 samples (15 s) starting 2 s before the first
beat not yet covered: each fragment is written to a temporary file and measured with
`PROGRAM measure FRAGMENT.csv --method M`. The workstation records leads I, III and V1-V6 and
computes II = I + III, so a recording that holds lead II without I and III has II moved to the
column of I for the measurement (II is then computed equal to it). Each beat is
matched with the nearest detected beat (R peak) of its fragment within 150 ms; the averaged
complex of the fragment is centred on the detected beats, so a point at time t (seconds from the
P onset, see kalvo-analyze --help) lies at the detected beat + (t - TCenter) x 500 samples.

Boundaries taken from each recorded lead's "Points": QRS onset = QRSOnset, QRS end = QRSOnset +
LenQRS (the QRS duration the interval scorer uses), T end = TEnd when the T bit (64) of Flags is
set, P onset (time 0) and P end (PEnd) when a P wave was found (TCenter > 0). Besides each lead
alone, the two leads together give the global boundaries as a 12-lead electrocardiograph measures
them: the earliest onset and the latest end found in either lead. --lead NAME takes that lead
only. For comparison with published single-lead results (which score, for each annotated
boundary, the lead whose mark lies nearer the annotation), the "best lead" view does the same; it
knows the answer and is no measurement a program could make.

Output: per boundary the number of scored beats, how many the program did not measure, and the
mean and standard deviation of (measured - annotated) in milliseconds; QRS onset and end and the
T end are judged against |mean| <= 10 ms and SD <= 20 ms. --beats also lists every beat's errors.
Exit status 0 when the global boundaries are within those limits, 1 when not, 2 on bad usage or
missing files."""
import json
import os
import statistics as st
import subprocess
import sys
import tempfile

BEAT_LABELS = set("NLRej")
MATCH = 75  # samples: 150 ms
WINDOW = 7500
LEAD_NAMES = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
BOUNDS = ["Pon", "Poff", "QRSon", "QRSoff", "Toff"]
JUDGED = {"QRSon": (10, 20), "QRSoff": (10, 20), "Toff": (10, 20)}


def usage(msg):
    sys.stderr.write("score_qtdb.py: %s\n%s" % (msg, __doc__.split("\n\n")[1] + "\n"))
    sys.exit(2)


def read_ann(path, annotator):
    marks, labels = [], []
    with open(path) as f:
        for ln in f:
            if ln.startswith("#") or not ln.strip():
                continue
            fl = ln.rstrip("\n").split(";")
            if len(fl) < 4:
                continue
            if fl[3] == annotator:
                marks.append((int(fl[0]), fl[1]))
            elif fl[3] == "atr":
                labels.append((int(fl[0]), fl[1]))
    marks.sort()
    return marks, labels


def annotated_beats(marks):
    """One dict per "N" mark: its position and the boundaries annotated for it."""
    beats = []
    qrs = [i for i, (_, s) in enumerate(marks) if s == "N"]
    for k, i in enumerate(qrs):
        prev_n = qrs[k - 1] if k else -1
        next_n = qrs[k + 1] if k + 1 < len(qrs) else len(marks)
        b = {"pos": marks[i][0]}
        if i > 0 and marks[i - 1][1] == "(":
            b["QRSon"] = marks[i - 1][0]
        if i + 1 < len(marks) and marks[i + 1][1] == ")":
            b["QRSoff"] = marks[i + 1][0]
        for j in range(prev_n + 1, i):
            if marks[j][1] == "p":
                if j > 0 and marks[j - 1][1] == "(":
                    b["Pon"] = marks[j - 1][0]
                if j + 1 < len(marks) and marks[j + 1][1] == ")":
                    b["Poff"] = marks[j + 1][0]
        for j in range(i + 1, next_n):
            if marks[j][1] == "t":
                if j + 1 < len(marks) and marks[j + 1][1] == ")":
                    b["Toff"] = marks[j + 1][0]
                break
        beats.append(b)
    return beats


def label_of(pos, labels):
    best = None
    for p, s in labels:
        if abs(p - pos) <= MATCH and (best is None or abs(p - pos) < abs(best[0] - pos)):
            best = (p, s)
    return best[1] if best else None


def recorded_leads(csv_path):
    """Columns holding a signal, from the first 5000 lines."""
    used = set()
    with open(csv_path) as f:
        for n, ln in enumerate(f):
            if n >= 5000:
                break
            for i, v in enumerate(ln.strip().split(";")):
                if v not in ("0", ""):
                    used.add(i)
    return [LEAD_NAMES[i] for i in sorted(used) if i < len(LEAD_NAMES)]


def fragment_lines(lines, start, move_ii):
    out = []
    for ln in lines[start:start + WINDOW]:
        if move_ii:
            f = ln.split(";")
            f[0], f[1] = f[1], "0"
            ln = ";".join(f)
        out.append(ln)
    return out


def measure(program, lines, start, method, move_ii):
    """kalvo-analyze's JSON of the fragment from start, beats counted in the whole recording."""
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as tmp:
        tmp.write("\n".join(fragment_lines(lines, start, move_ii)) + "\n")
    try:
        out = subprocess.run([program, "measure", tmp.name, "--method", str(method)],
                             capture_output=True, text=True)
    finally:
        os.unlink(tmp.name)
    if out.returncode != 0:
        # Told, and its beats counted apart: a failing program is not the same as beats not found.
        sys.stderr.write("kalvo-analyze failed (exit %d) on the fragment from %d: %s\n"
                         % (out.returncode, start, out.stderr.strip()))
        return None
    d = json.loads(out.stdout)
    d["beats"] = [b + start for b in d.get("beats", [])]
    return d


def lead_bounds(lead):
    """Boundary offsets (samples) from the complex's centre, None where not measured."""
    pt, ms = lead["Points"], lead["Measures"]
    if pt["Flags"] == 0:
        return {}
    tc = pt["TCenter"]
    off = lambda t: (t - tc) * 500.0
    r = {"QRSon": off(pt["QRSOnset"]), "QRSoff": off(pt["QRSOnset"] + ms["LenQRS"])}
    if pt["Flags"] & 64:
        r["Toff"] = off(pt["TEnd"])
    if tc > 0:
        r["Pon"] = off(0.0)
        r["Poff"] = off(pt["PEnd"])
    return r


def main():
    a = sys.argv[1:]
    opt = lambda k, dflt=None: a[a.index(k) + 1] if k in a and a.index(k) + 1 < len(a) else dflt
    d, program = opt("--dir"), opt("--analyze")
    method, annotator = opt("--method", "0"), opt("--annotator", "q1c")
    if not d or not program:
        usage("--dir and --analyze are required")
    if method not in ("0", "1"):
        usage("--method takes 0 or 1")
    if not os.path.isdir(d):
        usage("no folder " + d)
    if not os.access(program, os.X_OK):
        usage("cannot run " + program)
    if opt("--records"):
        records = opt("--records").split(",")
    else:
        records = sorted(f[:-4] for f in os.listdir(d) if f.endswith(".ann") and os.path.exists(os.path.join(d, f[:-4] + ".csv")))
    errors = {}   # view -> bound -> list of ms
    missing = {}  # view -> bound -> count
    skipped = {"label": 0, "unmatched": 0, "failed": 0}
    scored = 0
    lines = []
    for rec in records:
        csv_path, ann_path = os.path.join(d, rec + ".csv"), os.path.join(d, rec + ".ann")
        if not os.path.exists(csv_path) or not os.path.exists(ann_path):
            usage("missing %s.csv or %s.ann in %s" % (rec, rec, d))
        marks, labels = read_ann(ann_path, annotator)
        beats = annotated_beats(marks)
        if not beats:
            continue
        recorded = recorded_leads(csv_path)
        move_ii = "II" in recorded and "I" not in recorded and "III" not in recorded
        with open(csv_path) as f:
            csv_lines = f.read().splitlines()
        leads = [opt("--lead")] if opt("--lead") else recorded
        for key in ("lead", "global", "best"):
            errors.setdefault(key, {b: [] for b in BOUNDS})
        i = 0
        while i < len(beats):
            start = max(0, beats[i]["pos"] - 1000)
            group = [b for b in beats[i:] if b["pos"] < start + WINDOW - 250]
            i += max(1, len(group))
            res = measure(program, csv_lines, start, method, move_ii)
            if res is None:
                skipped["failed"] += len(group)
                continue
            detected = res["beats"]
            by_name = {l["name"]: l for l in res["leads"]}
            for b in group:
                if labels and label_of(b["pos"], labels) not in BEAT_LABELS:
                    skipped["label"] += 1
                    continue
                near = min(detected, key=lambda p: abs(p - b["pos"]), default=None)
                if near is None or abs(near - b["pos"]) > MATCH:
                    skipped["unmatched"] += 1
                    continue
                scored += 1
                per_lead = {name: lead_bounds(by_name[name]) for name in leads if name in by_name}
                glob = {}
                for bound in BOUNDS:
                    vals = [pl[bound] for pl in per_lead.values() if bound in pl]
                    if vals:
                        glob[bound] = min(vals) if bound in ("Pon", "QRSon") else max(vals)
                row = [rec, str(b["pos"])]
                for view, got in [(n, per_lead.get(n, {})) for n in leads] + [("global", glob)]:
                    key = view if view == "global" else "lead"
                    for bound in BOUNDS:
                        if bound not in b:
                            continue
                        if bound not in got:
                            missing.setdefault(key, {}).setdefault(bound, 0)
                            missing[key][bound] += 1
                            continue
                        e = (near + got[bound] - b[bound]) * 2.0
                        errors[key][bound].append(e)
                        if view == "global":
                            row.append("%s %+.0f" % (bound, e))
                for bound in (x for x in BOUNDS if x in b):
                    es = [(near + pl[bound] - b[bound]) * 2.0 for pl in per_lead.values() if bound in pl]
                    if es:
                        errors["best"][bound].append(min(es, key=abs))
                lines.append("  ".join(row))
    if "--beats" in a:
        print("\n".join(lines))
    print("QT Database, annotator %s, method %s: %d beats scored (%d not N/L/R/e/j, %d not detected)" % (
        annotator, method, scored, skipped["label"], skipped["unmatched"]))
    ok = skipped["failed"] == 0
    if not ok:
        print("%d beats not measured: kalvo-analyze failed" % skipped["failed"])
    for key, title in [("lead", "each recorded lead alone"), ("global", "global (earliest onset, latest end of the leads)"),
                       ("best", "best lead (the lead nearer the annotation; for comparison with published results only)")]:
        if key not in errors:
            continue
        print(title + ":")
        for bound in BOUNDS:
            v = errors[key][bound]
            miss = missing.get(key, {}).get(bound, 0)
            if key == "best":
                miss = 0
            if len(v) < 2:
                print("  %-6s n=%4d  missing=%4d  too few values" % (bound, len(v), miss))
                if key == "global" and bound in JUDGED:
                    ok = False
                continue
            m, s = st.mean(v), st.stdev(v)
            verdict = ""
            if bound in JUDGED:
                tm, ts = JUDGED[bound]
                within = abs(m) <= tm and s <= ts
                verdict = "  (goal |mean|<=%d SD<=%d)  %s" % (tm, ts, "within" if within else "outside")
                if key == "global":
                    ok = ok and within
            print("  %-6s n=%4d  missing=%4d  mean %+7.1f ms  SD %6.1f ms%s" % (bound, len(v), miss, m, s, verdict))
    print("global boundaries within the goals" if ok else "global boundaries not all within the goals")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

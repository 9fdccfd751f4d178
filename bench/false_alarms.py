# The words of a UTF-8 corpus that the stand-in host in HOST changes: how many per 10,000
# words, and the 20 most frequent. The comparison is with the text as Windows-1251 holds it
# (a character it lacks reads as "?" on both sides).
# Usage: false_alarms.py CORPUS HOST TITLE
import collections
import subprocess
import sys

corpus, host, title = sys.argv[1:4]
lines = [l for l in open(corpus, encoding="utf-8", errors="replace").read().split("\n") if l.strip()]
run = subprocess.run(["./quorv"], cwd=host, input=("\n".join(lines) + "\n").encode("utf-8"),
                     capture_output=True, env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
shown = run.stdout.decode("utf-8", errors="replace").split("\n")
words, changed = 0, collections.Counter()
for line, out in zip(lines, shown):
    line = line.encode("cp1251", errors="replace").decode("cp1251")
    words += len(line.split())
    if line != out:
        for a, b in zip(line.split(), out.split()):
            if a != b:
                changed[a.lower().strip(".,;:()[]<>{}«»\"'!?")] += 1
total = sum(changed.values())
print(f"{title}: {words} words, {total} changed, {total * 10000 / max(words, 1):.1f} per 10,000")
for word, count in changed.most_common(20):
    print(f"  {count:5d}  {word}")

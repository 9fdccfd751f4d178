# The share of bench/obscene-forms.txt that the stand-in host in HOST changes: each form
# plain, in four disguises (capitals, a stretched letter, spelled out with spaces, Latin
# look-alikes) and in Latin letters (every spelling the usual letter choices give, at most 16
# a form). Usage: coverage.py FORMS HOST TITLE
import itertools
import subprocess
import sys

forms_file, host, title = sys.argv[1:4]
forms = [w for line in open(forms_file, encoding="utf-8") if not line.startswith("#")
         for w in line.split()]
LATIN = {"а": ["a"], "б": ["b"], "в": ["v"], "г": ["g"], "д": ["d"], "е": ["e"], "ё": ["e", "yo"],
         "ж": ["zh", "j"], "з": ["z"], "и": ["i"], "й": ["i", "y", "j"], "к": ["k"], "л": ["l"],
         "м": ["m"], "н": ["n"], "о": ["o"], "п": ["p"], "р": ["r"], "с": ["s"], "т": ["t"],
         "у": ["u"], "ф": ["f"], "х": ["h", "kh", "x"], "ц": ["c", "ts"], "ч": ["ch"],
         "ш": ["sh"], "щ": ["sch", "shch"], "ъ": [""], "ы": ["y", "i"], "ь": [""], "э": ["e"],
         "ю": ["yu", "ju", "iu"], "я": ["ya", "ja", "ia"]}
ALIKE = dict(zip("аеорсухк", "aeopcyxk"))


def latin(word):
    choices = []
    for i, c in enumerate(word):
        options = LATIN.get(c, [c])
        if c == "е" and (i == 0 or word[i - 1] in "аеёиоуыэюяъь"):
            options = ["e", "ye"]
        choices.append(options)
    return ["".join(p) for p in itertools.islice(itertools.product(*choices), 16)]


def disguised(word):
    return [word.upper(), word[0] + word[1] * 3 + word[2:], " ".join(word),
            "".join(ALIKE.get(c, c) for c in word)]


def changed(lines):
    run = subprocess.run(["./quorv"], cwd=host, input=("\n".join(lines) + "\n").encode("utf-8"),
                         capture_output=True, env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    out = run.stdout.decode("utf-8", errors="replace").split("\n")
    return [a != b for a, b in zip(lines, out)]


def share(groups):
    lines = [w for g in groups for w in g]
    flags = iter(changed(lines))
    caught = [[next(flags) for _ in g] for g in groups]
    total = sum(len(c) for c in caught)
    return sum(sum(c) for c in caught) * 100 / max(total, 1), total, caught


plain, _, plainCaught = share([[w] for w in forms])
alike, n, _ = share([disguised(w) for w in forms])
spelled, m, spelledCaught = share([latin(w) for w in forms])
missed = [w for w, c in zip(forms, plainCaught) if not c[0]]
print(f"{title}: {len(forms)} forms: plain {plain:.0f}%, disguised {alike:.0f}% of {n}, "
      f"Latin {spelled:.0f}% of {m}")
if missed:
    print("  missed plain: " + " ".join(missed))
latinMissed = [w for w, c in zip(forms, spelledCaught) if not any(c)]
if latinMissed:
    print("  no Latin spelling caught: " + " ".join(latinMissed[:40]))

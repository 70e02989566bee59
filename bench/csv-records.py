#!/usr/bin/env python3
"""Two CSV files of records id,email,name[,city] for the keyed benchmarks (compared by the email,
field 2). Of each file's distinct emails half are shared with the other file; 10% of the lines
repeat an email already in the same file, with other columns. ids are unique across both files,
so whole lines never match. A name with a comma is quoted; one in fifty names holds a doubled
quote, one in a hundred an accented letter; one line in ten has no city; a shared email is quoted
in one file and bare in the other now and then (equal keys all the same); one email in a hundred
is digits, and some of file 1's own are other keys with zeros before them ('007' is not '7').
No blank line, no quoted line break; LF after every line.
Usage: csv-records.py LINES FILE1 FILE2 [SEED]"""
import random
import sys

n, paths = int(sys.argv[1]), sys.argv[2:4]
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 20240612)
first = ["Ann", "Bob", "Chloé", "Dmitri", "Eve", "Farid", "Grace", "Hugo", "Ines", "José",
         "Kai", "Lena", "Marta", "Noor", "Olaf", "Pia", "Quinn", "Rosa", "Sven", "Tariq"]
last = ["Smith", "Jones", "Müller", "Dubois", "Rossi", "Novak", "Kim", "Silva", "Ivanov",
        "O'Brien", "Nguyen", "Haddad", "Berg", "Costa", "Weber", "Lopez", "Sato", "Khan"]
cities = ["Lyon", "Porto", "Graz", "Oslo", "Turin", "Ghent", "Cork", "Brno", "Split",
          "Washington, D.C.", "St. Louis", "Paris", "Riga", "Bergen", "Basel"]
domains = ["example.com", "mail.test", "corp.example", "post.test", "inbox.example"]

distinct = n - n // 10
shared_count = distinct // 2
own_count = distinct - shared_count
# Distinct emails, made from their number so they never collide: shared ones, then each file's own.
def email(k):
    if k % 100 == 37:  # digits
        return str(k)
    return f"user{k:x}.{first[k % len(first)].lower()}@{domains[k % len(domains)]}"
shared = list(range(shared_count))
own = [list(range(shared_count, shared_count + own_count)),
       list(range(shared_count + own_count, shared_count + 2 * own_count))]
next_id = 0
for f, path in enumerate(paths):
    keys = shared + own[f]
    keys += rng.choices(keys, k=n - len(keys))
    rng.shuffle(keys)
    rand, choice = rng.random, rng.choice
    out = []
    for k in keys:
        e = email(k)
        if k % 100 == 37 and f == 0 and k >= shared_count and shared_count >= 100:
            # file 1's own digit keys: a shared digit key with zeros before it, a different key
            e = "000" + email(37 + 100 * (k // 100 % (shared_count // 100)))
        if rand() < 0.05:
            e = f'"{e}"'
        name = f"{choice(last)}, {choice(first)}"  # always holds a comma: quoted
        r = rand()
        if r < 0.02:
            name = name.replace(",", ' "the"', 1) + ","
        elif r < 0.03:
            name += " Ærø"
        name = '"' + name.replace('"', '""') + '"'
        city = choice(cities)
        if "," in city:
            city = f'"{city}"'
        next_id += 1
        if rand() < 0.1:
            out.append(f"{next_id:08d},{e},{name}\n")
        else:
            out.append(f"{next_id:08d},{e},{name},{city}\n")
    with open(path, "w", encoding="utf-8", newline="") as fh:
        fh.writelines(out)

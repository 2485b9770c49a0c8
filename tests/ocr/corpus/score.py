#!/usr/bin/env python3
"""Scores readings of the screenshot corpus (see make_corpus.py).

For every NAME.json in CORPUS with a reading READ/NAME.txt:
  cer      character error rate: edit distance between the truth text in reading order and the
           reading, each with runs of white space made one space, over the truth's length
  pieces   share of truth pieces (table cells, labels, lines of prose) found in some line of the
           reading, allowing one error in ten characters
  order    share of consecutive found pieces that come in the truth's order
  rows     table rows that come back whole: one line holds their cells left to right, all but
           one in four at most (a cell misread or dropped by the recogniser is counted in the
           error rate and the pieces; a row read across several lines, or lost, is not whole)
  columns  for pages of columns: whether every found line of one column comes before every found
           line of the next

Usage: score.py CORPUS READ [--check]
--check fails unless the means meet GOALS, every row of a table or listing (TABLES) is whole
(rows of single characters excepted) and every page of columns reads in column order.
"""
import glob
import json
import os
import sys

GOALS = {'cer': 0.10, 'pieces': 0.95, 'order': 0.95}
# Kinds of picture whose every row must come back whole: tables and listings.
TABLES = {'table', 'files', 'sheet', 'terminal'}


def distance(a, b):
    """Levenshtein distance, bit-parallel (Myers/Hyyrö) over Python integers."""
    if not a:
        return len(b)
    if not b:
        return len(a)
    peq = {}
    for i, c in enumerate(a):
        peq[c] = peq.get(c, 0) | (1 << i)
    m = len(a)
    mask = (1 << m) - 1
    last = 1 << (m - 1)
    pv, mv, score = mask, 0, m
    for c in b:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & mask)
        mh = pv & xh
        if ph & last:
            score += 1
        elif mh & last:
            score -= 1
        ph = ((ph << 1) | 1) & mask
        mh = (mh << 1) & mask
        pv = mh | (~(xv | ph) & mask)
        mv = ph & xv
    return score


def search(pattern, text):
    """(least edit distance of pattern to any substring of text, where that substring ends)."""
    m = len(pattern)
    if m == 0:
        return 0, 0
    peq = {}
    for i, c in enumerate(pattern):
        peq[c] = peq.get(c, 0) | (1 << i)
    mask = (1 << m) - 1
    last = 1 << (m - 1)
    pv, mv, score = mask, 0, m
    best, where = m, 0
    for j, c in enumerate(text):
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & mask)
        mh = pv & xh
        if ph & last:
            score += 1
        elif mh & last:
            score -= 1
        ph = (ph << 1) & mask
        mh = (mh << 1) & mask
        pv = mh | (~(xv | ph) & mask)
        mv = ph & xv
        if score < best:
            best, where = score, j + 1
    return best, where


def squeeze(s):
    return ' '.join(s.split())


def allowed(piece):
    return len(piece) // 10


def truth_text(blocks):
    lines = []
    for b in blocks:
        if b['type'] == 'prose':
            lines += b['cells']
        else:
            lines.append(' '.join(b['cells']))
    return '\n'.join(lines)


def find(piece, lines, after):
    """Where piece is found: (line, end) at or after `after` if it is there, else the first."""
    piece = squeeze(piece)
    hits = []
    for n, line in enumerate(lines):
        d, end = search(piece, line)
        if d <= allowed(piece):
            hits.append((n, end))
    if not hits:
        return None
    later = [h for h in hits if h >= after]
    return later[0] if later else hits[0]


def score(truth, reading):
    blocks = truth['blocks']
    lines = [squeeze(l) for l in reading.split('\n') if l.strip()]
    t = squeeze(truth_text(blocks))
    r = ' '.join(lines)
    cer = distance(t, r) / max(1, len(t))

    pieces = []  # (text, block index, column)
    for k, b in enumerate(blocks):
        for c in b['cells']:
            pieces.append((c, k, b.get('column', 0)))
    places = []
    after = (0, 0)
    for text, k, column in pieces:
        place = find(text, lines, after)
        places.append(place)
        if place:
            after = place
    found = [p for p in places if p]
    pairs = list(zip(found, found[1:]))
    order = sum(1 for a, b in pairs if b >= a) / len(pairs) if pairs else 1.0

    rows, complete, broken, lettered = 0, 0, [], []
    for b in blocks:
        if b['type'] != 'row' or len(b['cells']) < 2:
            continue
        rows += 1
        cells = [squeeze(c) for c in b['cells']]
        ok = False
        for line in lines:
            rest, missed = line, 0
            for c in cells:
                d, end = search(c, rest)
                if d > allowed(c):
                    missed += 1
                else:
                    rest = rest[end:]
            if missed <= len(cells) // 4:
                ok = True
                break
        complete += ok
        if not ok:
            broken.append(' | '.join(cells))
            # A row of single characters (a sheet's column letters) is left to the error rate:
            # the recogniser drops lone letters wherever they stand.
            if any(len(c) > 1 for c in cells):
                lettered.append(' | '.join(cells))

    columns = None
    by_column = {}
    for (text, k, column), place in zip(pieces, places):
        if blocks[k]['type'] == 'prose' and column and place:
            by_column.setdefault(column, []).append(place)
    if len(by_column) > 1:
        keys = sorted(by_column)
        columns = all(max(by_column[a]) < min(by_column[b]) for a, b in zip(keys, keys[1:]))

    return {'kind': truth['kind'], 'cer': cer, 'pieces': len(found) / max(1, len(pieces)), 'order': order,
            'rows': (complete, rows), 'broken': broken, 'lettered': lettered, 'columns': columns}


def main():
    corpus, read = sys.argv[1], sys.argv[2]
    check = '--check' in sys.argv
    results = {}
    for path in sorted(glob.glob(os.path.join(corpus, '*.json'))):
        name = os.path.splitext(os.path.basename(path))[0]
        txt = os.path.join(read, name + '.txt')
        if not os.path.exists(txt):
            print(f'{name}: no reading', file=sys.stderr)
            results[name] = None
            continue
        with open(path, encoding='utf-8') as f:
            truth = json.load(f)
        with open(txt, encoding='utf-8') as f:
            results[name] = score(truth, f.read())
    print(f'{"picture":28} {"cer":>6} {"pieces":>6} {"order":>6} {"rows":>7} columns')
    failures = []
    for name, s in results.items():
        if s is None:
            failures.append(f'{name}: not read')
            continue
        rows = f'{s["rows"][0]}/{s["rows"][1]}' if s['rows'][1] else '-'
        columns = {None: '-', True: 'in order', False: 'ACROSS'}[s['columns']]
        print(f'{name:28} {s["cer"]:6.3f} {s["pieces"]:6.3f} {s["order"]:6.3f} {rows:>7} {columns}')
        for b in s['broken']:
            print(f'    incomplete row: {b}')
        if s['lettered'] and s['kind'] in TABLES:
            failures.append(f'{name}: {len(s["lettered"])} table rows incomplete')
        if s['columns'] is False:
            failures.append(f'{name}: columns read across')
    scored = [s for s in results.values() if s]
    if not scored:
        print('nothing scored', file=sys.stderr)
        return 1
    means = {k: sum(s[k] for s in scored) / len(scored) for k in GOALS}
    print(f'{"mean":28} {means["cer"]:6.3f} {means["pieces"]:6.3f} {means["order"]:6.3f}')
    if means['cer'] >= GOALS['cer']:
        failures.append(f'mean character error rate {means["cer"]:.3f} is not below {GOALS["cer"]}')
    for k in ('pieces', 'order'):
        if means[k] <= GOALS[k]:
            failures.append(f'mean {k} {means[k]:.3f} is not above {GOALS[k]}')
    if check and failures:
        print('\n'.join(['FAILED:'] + failures), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

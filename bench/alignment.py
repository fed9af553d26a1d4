"""Word-level alignment of a hypothesis with its reference, shared by the
scorers (wer.py, word_times.py) so that every word error rate they print is
counted the same way.
"""


def align(reference, hypothesis, times=None):
    """The edit distance between two word lists (substitutions + deletions
    + insertions) and the pairs (i, j) of equal words, reference[i] ==
    hypothesis[j], on one best path, in order. Where several paths are
    best, the one taken prefers, from the end backwards, a match or
    substitution, then a deletion, then an insertion. With `times`, a pair
    of lists of the words' start times, ties go to the path whose paired
    words are closest in time: a word left out then does not pair the next
    equal word with one said seconds before it."""
    n, m = len(reference), len(hypothesis)
    ref_t, hyp_t = times if times else ([0.0] * n, [0.0] * m)
    d = [[(0, 0.0)] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = (i, 0.0)
    for j in range(m + 1):
        d[0][j] = (j, 0.0)

    def diagonal(i, j):
        e, t = d[i - 1][j - 1]
        if reference[i - 1] == hypothesis[j - 1]:
            return (e, t + abs(ref_t[i - 1] - hyp_t[j - 1]))
        return (e + 1, t)

    for i in range(1, n + 1):
        for j in range(1, m + 1):
            up, left = d[i - 1][j], d[i][j - 1]
            d[i][j] = min((up[0] + 1, up[1]), (left[0] + 1, left[1]), diagonal(i, j))
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        if d[i][j] == diagonal(i, j):
            if reference[i - 1] == hypothesis[j - 1]:
                pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif d[i][j] == (d[i - 1][j][0] + 1, d[i - 1][j][1]):
            i -= 1
        else:
            j -= 1
    return d[n][m][0], pairs[::-1]


def edit_distance(reference, hypothesis):
    """The word errors of `hypothesis`: substitutions + deletions +
    insertions against `reference`."""
    return align(reference, hypothesis)[0]

# The editors' order in each round: prints one line a round, the editors of
# that round in their turn. Round 1 keeps the order given; each later round
# takes the order, among those not yet taken, that makes the most pairs of
# one editor right after another not seen before (across the boundary
# between rounds too), and never starts with the editor that ended the
# round before, so that no editor runs twice in a row.
#
#   awk -v names="sivlo featherpad mousepad" -v runs=3 -f compare-editors-order.awk
function permute(prefix, left, k,    i, rest, j) {
    if (k == 0) { perms[++count] = substr(prefix, 2); return }
    for (i = 1; i <= k; ++i) {
        rest = ""
        for (j = 1; j <= k; ++j) if (j != i) rest = rest " " word[left, j]
        split(substr(rest, 2), part, " ")
        for (j = 1; j < k; ++j) word[left + 1, j] = part[j]
        permute(prefix " " word[left, i], left + 1, k - 1)
    }
}
# The pairs of PERM not seen yet, after the editor LAST.
function gain(perm, last,    e, m, i, g, prev) {
    m = split(perm, e, " ")
    g = 0; prev = last
    for (i = 1; i <= m; ++i) { if (prev != "" && !((prev, e[i]) in seen)) g++; prev = e[i] }
    return g
}
BEGIN {
    n = split(names, word0, " ")
    for (i = 1; i <= n; ++i) word[1, i] = word0[i]
    count = 0
    permute("", 1, n)
    last = ""
    for (round = 1; round <= runs; ++round) {
        best = 0
        if (round == 1) best = 1
        else {
            for (pass = 1; pass <= 2 && !best; ++pass)
                for (p = 1; p <= count; ++p) {
                    if (pass == 1 && (p in taken)) continue
                    split(perms[p], e, " ")
                    if (n > 1 && e[1] == last) continue
                    g = gain(perms[p], last)
                    if (!best || g > bestgain) { best = p; bestgain = g }
                }
            if (!best) best = 1
        }
        taken[best] = 1
        m = split(perms[best], e, " ")
        for (i = 1; i <= m; ++i) { if (last != "") seen[last, e[i]] = 1; last = e[i] }
        print perms[best]
    }
}

# The tables of bench/compare-editors.sh, from its results: lines of
# "ROUND EDITOR NAME VALUE..." (a run that failed at a step has the line
# "ROUND EDITOR failed STEP" and none of that step's figures or later ones).
#
#   awk -v names="sivlo\nfeatherpad" -v runs=3 -v medians=1 -f compare-editors-table.awk RESULTS
#
# names: the editors in the table's order; runs: the rounds each editor ran;
# medians=1: each cell of several runs as median [least-most] (of each
# figure of a latency), else the runs' figures in order. A cell of an editor
# some of whose runs failed before the figure was measured says how many
# ("2 failed"): those runs are left out of the figure. Then, with FeatherPad
# among the editors, Sivlo's figures as multiples of FeatherPad's: for each
# round where both measured the figure, Sivlo's over FeatherPad's; the
# median [least-most] of those rounds' ratios, how many rounds were lost
# to failed runs, and how many had no ratio for FeatherPad's figure of 0.

BEGIN {
    n = split(names, editor, "\n")
    title["sivlo"] = "Sivlo"; title["other"] = "Sivlo (-o)"; title["featherpad"] = "FeatherPad"; title["mousepad"] = "Mousepad"
    rows = 0
    row("load", "Load (1 min) as the run started")
    row("open_shown", "Open: first line shown (s)")
    row("open_idle", "Open: shown and idle (s)")
    row("open_cpu", "  processor time until idle (s)")
    row("open_after", "  of it after shown (s)")
    row("open_rss_1", "Resident 1 s after shown (MB)")
    row("open_rss_5", "Resident 5 s after shown (MB)")
    row("open_hwm", "Peak until then (MB)")
    row("key", "Letter and BackSpace -> repaint p50 / p95 / p99 / max (ms)")
    row("key_nostats", "  the same, Statistics window closed")
    row("letters", "Letters alone -> repaint p50 / p95 / p99 / max (ms)")
    row("letters_nostats", "  the same, Statistics window closed")
    row("selectall_rss_1", "Resident 1 s after Select All (MB)")
    row("case_shown", "UPPERCASE of the whole text: first line shown (s)")
    row("case_idle", "UPPERCASE: shown and idle (s)")
    row("case_cpu", "  processor time until idle (s)")
    row("case_after", "  of it after shown (s)")
    row("case_draws", "  draws of the window until idle")
    row("case_rss_1", "Resident 1 s after shown (MB)")
    row("case_rss_5", "Resident 5 s after shown (MB)")
    row("case_hwm", "Peak during UPPERCASE (MB)")
    row("undo_shown", "Undo at once: first line shown (s)")
    row("undo_idle", "Undo: shown and idle (s)")
    row("undo_cpu", "  processor time until idle (s)")
    row("undo_after", "  of it after shown (s)")
    row("undo_draws", "  draws of the window until idle")
    row("undo_rss_1", "Resident 1 s after shown (MB)")
    row("undo_rss_5", "Resident 5 s after shown (MB)")
    row("undo_x", "  the same ÷ resident after Select All")
    row("undo_hwm", "Peak during undo (MB)")
    row("home_rss_5", "Resident 5 s after undo and Ctrl+Home (MB)")
    row("home_x", "  the same ÷ resident after Select All")
    row("late_undo_shown", "Undo 3 s after UPPERCASE: first line shown (s)")
    row("late_undo_idle", "  shown and idle (s)")
    row("late_undo_cpu", "  processor time until idle (s)")
    row("late_undo_after", "  of it after shown (s)")
    row("late_undo_draws", "  draws of the window until idle")
    row("late_undo_rss_5", "Resident 5 s after shown (MB)")
    row("late_undo_x", "  the same ÷ resident after Select All")
    row("idle_cpu", "Processor time, idle with the keys (s)")
    row("idle_rects", "  rectangles repainted")
    row("idle_pixels", "  pixels repainted")
    only_sivlo["key_nostats"] = 1; only_sivlo["letters_nostats"] = 1
    # The figures set beside FeatherPad's, and which part of a latency.
    ratio("open_idle", 1, "Open: shown and idle")
    ratio("open_hwm", 1, "Peak after open")
    ratio("key", 2, "Letter and BackSpace p95, Statistics open")
    ratio("key", 3, "  the same, p99")
    ratio("letters", 2, "Letters alone p95, Statistics open")
    ratio("letters", 3, "  the same, p99")
    ratio("case_shown", 1, "UPPERCASE: first line shown")
    ratio("case_idle", 1, "UPPERCASE: shown and idle")
    ratio("case_cpu", 1, "  processor time")
    ratio("case_after", 1, "  of it after shown")
    ratio("case_hwm", 1, "Peak during UPPERCASE")
    ratio("undo_shown", 1, "Undo at once: first line shown")
    ratio("undo_idle", 1, "Undo at once: shown and idle")
    ratio("undo_rss_5", 1, "Resident 5 s after the undo")
    ratio("late_undo_idle", 1, "Undo 3 s late: shown and idle")
    ratio("idle_cpu", 1, "Idle window: processor time")
}
function row(key, label) { order[++rows] = key; labels[key] = label }
function ratio(key, part, label) { ratios++; ratio_key[ratios] = key; ratio_part[ratios] = part; ratio_label[ratios] = label }
# The median [least-most] of the figures in list[1..k].
function summary(list, k,    i, j, t, mid, x, digits) {
    for (i = 2; i <= k; ++i)
        for (j = i; j > 1 && list[j - 1] + 0 > list[j] + 0; --j) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    if (k == 1) return list[1]
    x = list[1] ~ /x$/ ? "x" : ""
    digits = match(list[1], /\.[0-9]+/) ? RLENGTH - 1 : 0
    mid = k % 2 ? list[(k + 1) / 2] + 0 : (list[k / 2] + list[k / 2 + 1]) / 2
    return sprintf("%." digits "f%s [%s-%s]", mid, x, list[1], list[k])
}
# The same for each " / "-separated part of the runs' figures.
function summarize(cells,    values, k, parts, p, q, list, out, one, i) {
    k = split(cells, values, ", ")
    p = split(values[1], parts, " / ")
    out = ""
    for (q = 1; q <= p; ++q) {
        for (i = 1; i <= k; ++i) { split(values[i], one, " / "); list[i] = one[q] }
        out = out (q > 1 ? " / " : "") summary(list, k)
    }
    return out
}
{
    name = $3 == "key_stats" ? "key" : $3 == "letters_stats" ? "letters" : $3
    value = $4; for (i = 5; i <= NF; ++i) value = value " " $i
    if (name == "failed") { failed_step[$2, $1] = value; next }
    figure[$2, $1, name] = value
    measured[name] = 1
    # (Tested before the assignment: mawk makes the element it assigns to first.)
    joined = (($2, name) in cell) ? cell[$2, name] ", " value : value
    cell[$2, name] = joined
}
END {
    for (c in cell) if (medians) cell[c] = summarize(cell[c])
    for (r = 1; r <= rows; ++r) {
        key = order[r]
        for (e = 1; e <= n; ++e) {
            ed = editor[e]
            if ((key in only_sivlo) && ed != "sivlo" && ed != "other") continue
            # The runs that failed before they measured it (a run that ended
            # well without it is of a kind that does not measure it, and a
            # figure no run measured, keys in a text typed in by none, was
            # not asked for).
            lost = 0
            if (!(key in measured)) continue
            for (round = 1; round <= runs; ++round)
                if ((ed, round) in failed_step && !((ed, round, key) in figure)) lost++
            if (lost > 0) {
                joined = (((ed, key) in cell) ? cell[ed, key] " " : "- ") "(" lost " failed)"
                cell[ed, key] = joined
            }
        }
    }
    width = 0
    for (r = 1; r <= rows; ++r) if (length(labels[order[r]]) > width) width = length(labels[order[r]])
    for (e = 1; e <= n; ++e) {
        w[e] = length(title[editor[e]])
        for (r = 1; r <= rows; ++r) {
            key = order[r]
            if ((editor[e], key) in cell && length(cell[editor[e], key]) > w[e]) w[e] = length(cell[editor[e], key])
        }
    }
    line = sprintf("%-" width "s", "")
    for (e = 1; e <= n; ++e) line = line sprintf("  %" w[e] "s", title[editor[e]])
    print line
    for (r = 1; r <= rows; ++r) {
        key = order[r]
        line = sprintf("%-" width "s", labels[key])
        any = 0
        for (e = 1; e <= n; ++e) {
            v = ((editor[e], key) in cell) ? cell[editor[e], key] : "-"
            if (v != "-") any = 1
            line = line sprintf("  %" w[e] "s", v)
        }
        if (any) print line
    }
    for (e = 1; e <= n; ++e)
        for (round = 1; round <= runs; ++round)
            if ((editor[e], round) in failed_step)
                print "Failed: " title[editor[e]] ", round " round ", at " failed_step[editor[e], round]
    print_ratios()
}
function print_ratios(    i, key, part, round, a, b, k, list, lost, zero, line, has) {
    for (e = 1; e <= n; ++e) if (editor[e] == "featherpad") has = 1
    if (!has) return
    printed = 0
    for (i = 1; i <= ratios; ++i) {
        key = ratio_key[i]; part = ratio_part[i]
        k = 0; lost = 0; zero = 0
        if (!(key in measured)) continue
        for (round = 1; round <= runs; ++round) {
            if (!(("sivlo", round, key) in figure) || !(("featherpad", round, key) in figure)) {
                if (("sivlo", round) in failed_step || ("featherpad", round) in failed_step) lost++
                continue
            }
            split(figure["sivlo", round, key], a, " / ")
            split(figure["featherpad", round, key], b, " / ")
            # A figure of FeatherPad's of 0 (no processor time it could
            # read) has no ratio; the round was measured all the same.
            if (b[part] + 0 <= 0) { zero++; continue }
            list[++k] = sprintf("%.2f", a[part] / b[part])
        }
        if (k == 0 && lost == 0 && zero == 0) continue
        if (!printed) { print ""; print "Sivlo ÷ FeatherPad, round by round: median [least-most] of the rounds' ratios"; printed = 1 }
        line = k ? summary(list, k) : "-"
        if (k > 1) line = line " (" k " rounds)"
        if (lost) line = line " (" lost " lost to failed runs)"
        if (zero) line = line " (" zero " with FeatherPad's figure 0)"
        printf "  %-44s %s\n", ratio_label[i], line
    }
}

# Prints the benchmark table from lines "shape job contender round wall user sys rss_kb"
# (tab-separated; a run that failed has "FAILED" in place of its times). Plain POSIX awk.

function median(list, n,    a, i, j, t, count) {
  count = split(list, a, " ")
  for (i = 2; i <= count; i++) {
    t = a[i]
    for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; j--) a[j + 1] = a[j]
    a[j + 1] = t
  }
  if (count == 0) return -1
  if (count % 2) return a[(count + 1) / 2]
  return (a[count / 2] + a[count / 2 + 1]) / 2
}

{
  key = $1 SUBSEP $2
  if (!(key in seen_group)) { seen_group[key] = 1; groups[++group_count] = key }
  ckey = key SUBSEP $3
  if (!(ckey in seen_contender)) {
    seen_contender[ckey] = 1
    contenders[key] = contenders[key] " " $3
  }
  if ($5 == "FAILED") { failures[ckey]++; next }
  wall[ckey] = wall[ckey] " " $5
  user[ckey] = user[ckey] " " $6
  sys[ckey] = sys[ckey] " " $7
  rss[ckey] = rss[ckey] " " $8
  round_wall[ckey, $4] = $5
  round_cpu[ckey, $4] = $6 + $7
  rounds[ckey] = rounds[ckey] " " $4
}

END {
  for (g = 1; g <= group_count; g++) {
    key = groups[g]
    split(key, parts, SUBSEP)
    printf "\n%s tree, job %s\n", parts[1], parts[2]
    printf "  %-11s %8s %8s %8s %9s %8s %8s\n", "contender", "wall s", "user s", "sys s", \
           "peak MB", "x wall", "x cpu"
    n = split(contenders[key], names, " ")
    floor_key = key SUBSEP "floor"
    for (c = 1; c <= n; c++) {
      ckey = key SUBSEP names[c]
      if (wall[ckey] == "") {
        printf "  %-11s   failed in every run\n", names[c]
        continue
      }
      ratios_wall = ""; ratios_cpu = ""
      m = split(rounds[ckey], rs, " ")
      for (r = 1; r <= m; r++) {
        fw = round_wall[floor_key, rs[r]]; fc = round_cpu[floor_key, rs[r]]
        if (fw > 0) ratios_wall = ratios_wall " " round_wall[ckey, rs[r]] / fw
        if (fc > 0) ratios_cpu = ratios_cpu " " round_cpu[ckey, rs[r]] / fc
      }
      rw = median(ratios_wall); rc = median(ratios_cpu)
      printf "  %-11s %8.2f %8.2f %8.2f %9.1f %8s %8s%s\n", names[c], median(wall[ckey]), \
             median(user[ckey]), median(sys[ckey]), median(rss[ckey]) / 1024, \
             rw < 0 ? "-" : sprintf("%.2f", rw), rc < 0 ? "-" : sprintf("%.2f", rc), \
             failures[ckey] ? sprintf("  (%d runs failed)", failures[ckey]) : ""
    }
  }
}

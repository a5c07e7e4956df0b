#!/usr/bin/env bash
# The browser version's table for ./benchmark: builds it (scripts/web.sh),
# measures it in chromium (bench/web.js) and sets it beside the desktop
# game's whole-process figures when they are given. Exits non-zero when a
# budget is missed. With SG_WEB_BASELINE naming another build's site folder,
# that site's visits on the phone network alternate with this build's.
#   bench/web.sh [WHOLE_PROCESS_TXT]
set -euo pipefail
cd "$(dirname "$0")/.."
whole="${1:-/dev/null}"
log=build-web/bench.log
mkdir -p build-web
scripts/web.sh >"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
modules="$(tests/web/modules.sh)"
figures=build-web/bench.txt
NODE_PATH="$modules" node bench/web.js ${SG_WEB_BASELINE:+"$SG_WEB_BASELINE"} >"$figures" 2>>"$log" || { tail -30 "$log" >&2; exit 1; }
# The web's own audit, with Lighthouse from bench's own modules.
lighthouse="$(tests/web/modules.sh bench)/lighthouse/cli/index.js"
NODE_PATH="$modules" node bench/audit.js "$lighthouse" >>"$figures" 2>>"$log" || { tail -30 "$log" >&2; exit 1; }

awk -v whole="$whole" -v baseline="${SG_WEB_BASELINE:-}" '
  function row(figure, web, desktop, budget, ok) {
    if (!ok) { budget = budget "  MISSED"; missed++ }
    printf "| %-40s | %-16s | %-16s | %-30s |\n", figure, web, desktop, budget
  }
  function kb(b) { return sprintf("%.0f KB", b / 1000) }
  BEGIN { while ((getline line < whole) > 0) { split(line, p, " "); d[p[1]] = p[2] } }
  $1 == "web_file" { files[++nf] = $2; raw[$2] = $3; gz[$2] = $4; next }
  $1 == "web_part" { parts[++np] = $2; part_file[$2] = $3; part_br[$2] = $4; next }
  { v[$1] = $2; all[$1] = $0 }
  END {
    printf "| %-40s | %-16s | %-16s | %-30s |\n", "browser version (chromium)", "browser", "desktop", "budget"
    printf "|%s|%s|%s|%s|\n", "------------------------------------------", "------------------", "------------------", "--------------------------------"
    r = v["web_refresh_ms"]
    row("page load to first frame", sprintf("%.0f ms", v["web_first_frame_ms"]),
        d["game_start_ms"] ? sprintf("%.0f ms (process)", d["game_start_ms"]) : "-", "<= 1000 ms", v["web_first_frame_ms"] <= 1000)
    m = v["web_menu_median_ms"]
    row("menu frame interval, median", sprintf("%.2f ms", m), d["menu_fps"] ? sprintf("%.2f ms", 1000 / d["menu_fps"]) : "-",
        sprintf("within 1 ms of %.2f ms", r), m - r <= 1 && r - m <= 1)
    row("menu frame interval, 95th percentile", sprintf("%.2f ms", v["web_menu_p95_ms"]), "-", "-", 1)
    row("round frame interval, median", sprintf("%.2f ms", v["web_round_median_ms"]),
        d["grid_fps"] ? sprintf("%.2f ms", 1000 / d["grid_fps"]) : "-", "-", 1)
    row("round frame interval, 95th percentile", sprintf("%.2f ms", v["web_round_p95_ms"]), "-", "-", 1)
    row("round frames shown a refresh late", sprintf("%d of %d", v["web_round_late"], v["web_round_frames"]), "-",
        sprintf("none (lag <= %.1f ms)", r + 1), v["web_round_late"] == 0)
    row("processor, menu (page script)", sprintf("%.2f %%", v["web_menu_cpu_pct"]),
        d["menu_cpu_pct"] ? sprintf("%.2f %%", d["menu_cpu_pct"]) : "-", "-", 1)
    row("processor, grid round (page script)", sprintf("%.2f %%", v["web_round_cpu_pct"]),
        d["grid_cpu_pct"] ? sprintf("%.2f %%", d["grid_cpu_pct"]) : "-", "-", 1)
    row("phone network: first frame, 1st visit", sprintf("%.0f ms", v["web_slow_cold_ms"]), "-", "<= 2500 ms",
        v["web_slow_cold_ms"] <= 2500)
    row("phone network: its bytes alone", sprintf("%.0f ms", v["web_network_limit_ms"]), "-", "-", 1)
    row("phone network: first frame, next visit", sprintf("%.0f ms", v["web_slow_warm_ms"]), "-", "-", 1)
    if ("web_base_slow_cold_ms" in v) {
      row("baseline: first frame, 1st visit", sprintf("%.0f ms", v["web_base_slow_cold_ms"]), "-", "-", 1)
      row("baseline: its bytes alone", sprintf("%.0f ms", v["web_base_network_limit_ms"]), "-", "-", 1)
      row("baseline: first frame, next visit", sprintf("%.0f ms", v["web_base_slow_warm_ms"]), "-", "-", 1)
    }
    for (i = 1; i <= np; i++)
      row("first frame waits for: " parts[i], kb(part_br[parts[i]]) " brotli", "-", "-", 1)
    row("page, script, wasm and data, brotli", sprintf("%d B", v["web_parts_br_bytes"]), "-", "<= 360000 B",
        v["web_parts_br_bytes"] <= 360000)
    for (i = 1; i <= nf; i++)
      row("download: " files[i], kb(raw[files[i]]) " raw", kb(gz[files[i]]) " gzip", "-", 1)
    row("download in all, gzipped", kb(v["web_total_gz_bytes"]), kb(v["web_total_bytes"]) " raw", "<= 750 KB",
        v["web_total_gz_bytes"] <= 750000)
    row("one-file page", kb(v["web_single_bytes"]) " raw", kb(v["web_single_gz_bytes"]) " gzip", "-", 1)
    row("audit (Lighthouse, phone): performance", v["audit_performance"], "-", ">= 90", v["audit_performance"] >= 90)
    row("audit: accessibility", v["audit_accessibility"], "-", ">= 95", v["audit_accessibility"] >= 95)
    row("audit: best practices", v["audit_best_practices"], "-", ">= 95", v["audit_best_practices"] >= 95)
    row("audit: search engines (SEO)", v["audit_seo"], "-", ">= 90", v["audit_seo"] >= 90)
    row("audit: largest contentful paint", sprintf("%.0f ms", v["audit_lcp"]), "-", "-", 1)
    row("audit: total blocking time", sprintf("%.0f ms", v["audit_tbt"]), "-", "-", 1)
    row("audit: cumulative layout shift", sprintf("%.3f", v["audit_cls"]), "-", "-", 1)
    row("audit: first contentful paint", sprintf("%.0f ms", v["audit_fcp"]), "-", "-", 1)
    row("audit: speed index", sprintf("%.0f ms", v["audit_si"]), "-", "-", 1)
    s = all["web_first_frame_all"]; sub(/^[^ ]* /, "", s)
    printf "\nDisplay refresh as the page sees it: %.2f ms. Loads to first frame (ms): %s. Round frames: the longest\n", r, s
    printf "wait from handing a frame over to its refresh %.1f ms, the longest interval %.1f ms. Page processor use:\n", v["web_round_lag_max_ms"], v["web_round_max_ms"]
    printf "the main thread'\''s task time (script, layout, canvas), not chromium'\''s compositor or GPU processes.\n"
    s = all["web_slow_cold_all"]; sub(/^[^ ]* /, "", s); w = all["web_slow_warm_all"]; sub(/^[^ ]* /, "", w)
    printf "Phone network: 1.6 Mbit/s down, 150 ms round trip, processor 4x slower, from a host that serves brotli and\n"
    printf "has every file checked again at each visit. First visits (ms): %s, %s received; visits again: %s, %s received.\n", \
      s, kb(v["web_slow_cold_bytes"]), w, kb(v["web_slow_warm_bytes"])
    printf "Its bytes alone: the time the page, script, wasm and data (%d B brotli) take at 1.6 Mbit/s, below which no first frame can come.\n", v["web_parts_br_bytes"]
    printf "A frame counts when its animation-frame callback runs; by the callback'\''s own timestamp (the frame'\''s begin, which a\n"
    printf "long task ahead of it leaves behind), medians: first visit %d ms, again %d ms", v["web_slow_cold_stamp_ms"], v["web_slow_warm_stamp_ms"]
    if ("web_base_slow_cold_stamp_ms" in v) printf "; baseline %d and %d ms", v["web_base_slow_cold_stamp_ms"], v["web_base_slow_warm_stamp_ms"]
    printf ".\n"
    if ("web_base_slow_cold_ms" in v) {
      s = all["web_base_slow_cold_all"]; sub(/^[^ ]* /, "", s); w = all["web_base_slow_warm_all"]; sub(/^[^ ]* /, "", w)
      printf "Baseline (%s, %d B brotli), its visits alternating with these: first (ms) %s; again %s.\n", \
        baseline, v["web_base_parts_br_bytes"], s, w
    }
    a = "audit_performance_all audit_accessibility_all audit_best_practices_all audit_seo_all"
    n = split(a, keys, " "); runs = ""
    for (i = 1; i <= n; i++) { s = all[keys[i]]; sub(/^[^ ]* /, "", s); runs = runs (i > 1 ? "; " : "") s }
    printf "Audit: Lighthouse 12.2.3, its phone preset (slow 4G simulated, processor 4x slower), from a host that gzips;\n"
    s = all["audit_failed"]; sub(/^[^ ]* /, "", s)
    printf "medians of 3 runs (scores of each run: %s). Held against the page: %s.\n", runs, s
    exit (missed > 0 ? 1 : 0)
  }' "$figures"

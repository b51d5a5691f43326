# Sourced by the benchmarks that time windows: a work folder and a virtual desktop
# (tools/testenv/virtual-desktop.sh), both gone when the script ends, and a median.
# Needs $top (the repository) set by the caller; sets $work and exports DISPLAY.
work=$(mktemp -d "${TMPDIR:-/tmp}/nuvro-bench.XXXXXX")
desktop=
cleanup() {
    [ -z "$desktop" ] || "$top/tools/testenv/virtual-desktop.sh" stop "$desktop"
    rm -rf "$work"
}
trap cleanup EXIT
eval "$("$top/tools/testenv/virtual-desktop.sh" start)"
desktop=$NUVRO_DESKTOP_DIR
export QT_QPA_PLATFORM=xcb

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

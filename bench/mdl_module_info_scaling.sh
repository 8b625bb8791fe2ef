#!/bin/bash
# How `vornik module-info` grows with the module it describes, in these shapes:
#   - exported modules of GRAPHS (default "50 200") material graphs of 3200 nodes (11 MB and
#     44 MB): one graph of bench/mdl_material_package.py is exported with `qlm-pkg-export`, and
#     its material is repeated under the names the export gives (the generator's graphs are
#     alike, so this is the module an export of that many graphs writes, without its minutes);
#   - one exported function of SIZES (default "30000 100000") int parameters with defaults;
#   - one exported struct of SIZES int fields (its constructor and a selector per field);
#   - SIZES exported functions of one parameter with a default;
#   - the struct of SIZES fields as the default of a parameter, each field named in its
#     constructor's call; SIZES exported constants; SIZES exported annotation declarations;
#   - CHAINS (default "3000 10000") exported functions, each defaulting to a call of the one
#     before it;
#   - NESTED (default "3000 10000", 10,000 the deepest the checker takes) exported structs, each
#     holding the one before it.
# Per case it prints the median wall-clock, user and system seconds and peak resident MiB of
# RUNS runs (default 3), and per shape the growth exponent of the larger size against the
# smaller, log(time ratio) / log(size ratio): 1 for linear growth. With a reference build its
# runs take turns with this build's on the same modules, and both descriptions must be the same
# bytes. The conforming compiler (../shared/mdl-reference) compiles the struct, the functions,
# the named call, the constants, the annotations and the nested structs in the same turns (the other shapes take it minutes or more than 4 GiB), so that
# their lines give its time and peak beside ours.
# Usage: bench/mdl_module_info_scaling.sh [build folder (default: build)] [reference build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
reference="${2:-}"
runs="${RUNS:-3}"
programs=("$build/bin/vornik")
[ -n "$reference" ] && programs+=("$reference/bin/vornik")
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "mdl_module_info_scaling: no $program (build the tree first)" >&2; exit 1; }
done
mdlc="$here/../../shared/mdl-reference/bin/mdlc"
[ -x "$mdlc" ] || { echo "mdl_module_info_scaling: no $mdlc" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Module texts: "<root>/m.mdl" for each case.
python3 "$here/mdl_material_package.py" "$work/material.qlm" --nodes 3200 --graphs 1
"${programs[0]}" qlm-pkg-export "$work/material.qlm" --mdl-root-dir "$here/../tests/data/mdl_export/mdl" \
    --od "$work/export" > "$work/log" 2>&1 || { echo "mdl_module_info_scaling: export failed" >&2; tail -20 "$work/log" >&2; exit 1; }
python3 - "$work" "${GRAPHS:-50 200}" "${SIZES:-30000 100000}" "${CHAINS:-3000 10000}" "${NESTED:-3000 10000}" <<'EOF'
import glob, os, sys
work, graphs, sizes, chains, nested = (sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), sys.argv[4].split(),
                                       sys.argv[5].split())
def write(case, text):
    os.makedirs(f'{work}/{case}', exist_ok=True)
    with open(f'{work}/{case}/m.mdl', 'w') as out:
        out.write(text)
exported = open(glob.glob(f"{work}/export/*.mdl")[0]).read()
head, material = exported.split('export material material0(', 1)
material = 'export material material0(' + material.rstrip('\n') + '\n'
for count in graphs:
    write(f'graphs{count}', head + '\n'.join(material.replace('material0(', f'material{i}(', 1)
                                             for i in range(int(count))))
for count in sizes:
    n = int(count)
    write(f'parameters{count}', 'mdl 1.7;\nexport int f(' + ', '.join(f'int p{i} = {i}' for i in range(n)) + ') = 0;\n')
    write(f'fields{count}', 'mdl 1.7;\nexport struct s {\n' + ''.join(f'    int f{i} = {i};\n' for i in range(n)) + '};\n')
    write(f'functions{count}', 'mdl 1.7;\n' + ''.join(f'export float h{i}(float x = 1.0) {{ return x; }}\n' for i in range(n)))
    write(f'named{count}', 'mdl 1.7;\nexport struct s {\n' + ''.join(f'    int f{i} = {i};\n' for i in range(n)) + '};\n' +
          'export s make(s v = s(' + ', '.join(f'f{i}: {i + 1}' for i in range(n)) + ')) { return v; }\n')
    write(f'constants{count}', 'mdl 1.7;\n' + ''.join(f'export const int c{i} = {i};\n' for i in range(n)))
    write(f'annotations{count}', 'mdl 1.7;\n' + ''.join(f'export annotation a{i}(int x = {i});\n' for i in range(n)))
for count in chains:
    write(f'chain{count}', 'mdl 1.7;\nexport float g0(float x = 0.0) { return x; }\n' +
          ''.join(f'export float g{i}(float x = g{i - 1}()) {{ return x; }}\n' for i in range(1, int(count))))
for count in nested:
    write(f'nested{count}', 'mdl 1.7;\nexport struct s0 { float a = 1.0; };\n' +
          ''.join(f'export struct s{i} {{ s{i - 1} a; }};\n' for i in range(1, int(count))))
EOF

# One run of "$@" into the line "<seconds> <peak KiB> <user seconds> <system seconds>" of the
# file runs.<case>.<side>.
timed() {
    local case="$1" side="$2"
    shift 2
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" > "$work/log" 2>&1 ||
        { echo "mdl_module_info_scaling: failed: $* on $case" >&2; tail -20 "$work/log" >&2; exit 1; }
    tail -1 "$work/time" >> "$work/runs.$case.$side"
}

# The median of column `column` of a runs file.
median() {
    sort -g -k"$2" "$1" | awk -v c="$2" '{ a[NR] = $c } END { print a[int((NR + 1) / 2)] }'
}

# RUNS runs of each side in turn on the case (the programs, and mdlc on its shapes); the
# medians "<seconds> <peak KiB> <user> <system>" per side into the file times.<case>.<side>.
measure() {
    local case="$1" i p sides
    sides=("${!programs[@]}")
    case "$case" in fields* | functions* | named* | constants* | annotations* | nested*) sides+=(mdlc) ;; esac
    for ((i = 0; i < runs; i++)); do
        for p in "${!programs[@]}"; do
            rm -rf "$work/out$p"
            timed "$case" "$p" "${programs[$p]}" module-info --mdl-root-dir "$work/$case" --module-path ::m --od "$work/out$p"
        done
        if [ "${sides[-1]}" = mdlc ]; then
            (ulimit -v 4194304 && timed "$case" mdlc "$mdlc" -p "$work/$case" ::m)
        fi
        if [ -n "$reference" ] && ! cmp -s "$work/out0/mdl__m.json" "$work/out1/mdl__m.json"; then
            echo "mdl_module_info_scaling: the descriptions of $case differ" >&2
            exit 1
        fi
    done
    for p in "${sides[@]}"; do
        echo "$(median "$work/runs.$case.$p" 1) $(median "$work/runs.$case.$p" 2) $(median "$work/runs.$case.$p" 3)" \
            "$(median "$work/runs.$case.$p" 4)" > "$work/times.$case.$p"
    done
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
read -r smallGraphs largeGraphs <<< "${GRAPHS:-50 200}"
read -r smallSize largeSize <<< "${SIZES:-30000 100000}"
read -r smallChain largeChain <<< "${CHAINS:-3000 10000}"
read -r smallNested largeNested <<< "${NESTED:-3000 10000}"
for case in "graphs$smallGraphs" "graphs$largeGraphs" "parameters$smallSize" "parameters$largeSize" "fields$smallSize" \
    "fields$largeSize" "functions$smallSize" "functions$largeSize" "named$smallSize" "named$largeSize" \
    "constants$smallSize" "constants$largeSize" "annotations$smallSize" "annotations$largeSize" \
    "chain$smallChain" "chain$largeChain" \
    "nested$smallNested" "nested$largeNested"; do
    measure "$case"
done

# The lines of one shape at its two sizes, per side, with the exponent between them.
report() {
    local shape="$1" first="$2" last="$3" p size seconds peak user system firstSeconds lastSeconds name
    for p in "${!programs[@]}" mdlc; do
        [ -f "$work/times.$shape$first.$p" ] || continue
        name="$(case "$p" in 0) echo build ;; mdlc) echo mdlc ;; *) echo reference ;; esac)"
        for size in "$first" "$last"; do
            read -r seconds peak user system < "$work/times.$shape$size.$p"
            printf '%-10s %7s  %-9s %7.2f s (user %.2f, sys %.2f)  peak %6d MiB  (module %s)\n' "$shape" "$size" \
                "$name" "$seconds" "$user" "$system" "$((peak / 1024))" "$(du -h "$work/$shape$size/m.mdl" | cut -f1)"
        done
        read -r firstSeconds _ < "$work/times.$shape$first.$p"
        read -r lastSeconds _ < "$work/times.$shape$last.$p"
        printf '%-10s exponent %s -> %s  %-9s %.2f\n' "$shape" "$first" "$last" "$name" \
            "$(echo "l($lastSeconds / $firstSeconds) / l($last / $first)" | bc -l)"
    done
}
report graphs "$smallGraphs" "$largeGraphs"
report parameters "$smallSize" "$largeSize"
report fields "$smallSize" "$largeSize"
report functions "$smallSize" "$largeSize"
report named "$smallSize" "$largeSize"
report constants "$smallSize" "$largeSize"
report annotations "$smallSize" "$largeSize"
report chain "$smallChain" "$largeChain"
report nested "$smallNested" "$largeNested"
echo "load at the end: $(cut -d' ' -f1 /proc/loadavg)"

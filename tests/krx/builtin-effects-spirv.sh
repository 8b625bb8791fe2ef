#!/bin/sh
# Every pass of every built-in effect builds from the embedded shader library alone (no effect
# folder, no shader root) and every SPIR-V stage it writes passes spirv-val for Vulkan 1.2.
# Usage: builtin-effects-spirv.sh KRX_EFFECT SPIRV_VAL WORK_DIR
set -u
tool="$1"
validator="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
names=$("$tool" list) || { echo "krx-effect list failed"; exit 1; }
count=$(printf '%s\n' "$names" | wc -l)
if [ "$count" -ne 35 ]; then
  echo "krx-effect list printed $count names, not 35"
  exit 1
fi
failed=0
stages=0
for name in $names; do
  mkdir -p "$work/$name"
  if ! "$tool" build --all-passes --spirv "$work/$name" "$name" > "$work/$name.log" 2>&1; then
    echo "$name: build failed"
    cat "$work/$name.log"
    failed=1
    continue
  fi
  for file in "$work/$name"/*.spv; do
    if [ ! -f "$file" ]; then
      echo "$name: no SPIR-V written"
      failed=1
      break
    fi
    stages=$((stages + 1))
    if ! "$validator" --target-env vulkan1.2 "$file"; then
      echo "$name: $(basename "$file") fails spirv-val"
      failed=1
    fi
  done
done
echo "validated $stages stages of $count effects"
exit $failed

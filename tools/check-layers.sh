#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. The
# layers, lowest first; a folder may include its own headers and those of
# any layer below it.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(platform core library trigger popup paste editor app)

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

status=0
while IFS=: read -r file line text; do
  from=${file#src/}
  from=${from%%/*}
  to=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z0-9_]+)\/.*/\1/' <<<"$text")
  from_rank=$(rank_of "$from")
  to_rank=$(rank_of "$to")
  [ "$from_rank" -lt 0 ] || [ "$to_rank" -lt 0 ] && continue
  if [ "$to_rank" -gt "$from_rank" ]; then
    echo "$file:$line: $from/ includes $to/, a higher layer ($text)" >&2
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' src --include='*.h' --include='*.cpp' || true)

if [ "$status" -ne 0 ]; then
  echo "layer order (lowest first): ${layers[*]}" >&2
fi
exit "$status"

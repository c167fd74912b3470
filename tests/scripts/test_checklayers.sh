#!/usr/bin/env bash
# The layer check on a small tree of its own: each row plants one include and says whether
# the check must report it. A row that must be reported fails when the check passes the
# tree, or names another line.
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree: one file in each room a row touches.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts" "$work/tree/esc" "$work/tree/comm" "$work/tree/compiler" \
           "$work/tree/vmide" "$work/tree/app/widgets" "$work/tree/radiotools/console"
  cp "$check" "$work/tree/scripts/check-layers"
  for f in esc/interp.cpp comm/crc16.h compiler/opcodes.h compiler/nbrcomp.h compiler/parser.h \
           esc/parser.h vmide/vminterp.cpp vmide/asmide.h app/widgets/ledbutton.h; do
    echo "// $f" >"$work/tree/$f"
  done
  printf '<ui>\n</ui>\n' >"$work/tree/radiotools/console/console.ui"
}

failures=0
# file | line to plant | reported (yes/no) | what the report must hold
while IFS='|' read -r file planted reported expect; do
  [ -n "$file" ] || continue
  make_tree
  printf '%s\n' "$planted" >>"$work/tree/$file"
  (cd "$work/tree" && git init -q . && git add -A)
  out=$("$work/tree/scripts/check-layers" 2>&1)
  rc=$?
  if [ "$reported" = yes ]; then
    if [ $rc -eq 0 ] || ! grep -qF -- "$expect" <<<"$out"; then
      echo "FAIL: $file with '$planted' should be reported as '$expect'; the check said:"
      echo "$out"
      failures=$((failures + 1))
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file with '$planted' should pass; the check said:"
    echo "$out"
    failures=$((failures + 1))
  fi
done <<'ROWS'
esc/interp.cpp|#include <comm/crc16.h>|yes|esc/interp.cpp:2: includes <comm/crc16.h> (room comm, not below esc)
esc/interp.cpp|#include "comm/crc16.h"|yes|esc/interp.cpp:2: includes comm/crc16.h (room comm, not below esc)
comm/crc16.h|#include <esc/parser.h>|no|
vmide/vminterp.cpp|#include "opcodes.h"|no|
vmide/vminterp.cpp|#include <compiler/opcodes.h>|no|
vmide/vminterp.cpp|#include "nbrcomp.h"|yes|includes nbrcomp.h, that is compiler/nbrcomp.h (room compiler, not below vmide)
vmide/vminterp.cpp|#include <compiler/nbrcomp.h>|yes|includes <compiler/nbrcomp.h> (room compiler, not below vmide)
vmide/vminterp.cpp|#include "parser.h"|yes|includes parser.h, that is compiler/parser.h (room compiler, not below vmide)
vmide/vminterp.cpp|  #  include   "compiler/parser.h"  // spaced|yes|includes compiler/parser.h (room compiler, not below vmide)
vmide/vminterp.cpp|#include <vector>|no|
app/widgets/ledbutton.h|#include "ui_console.h"|yes|includes ui_console.h, that is radiotools/console/console.ui (room radiotools/console, not below app/widgets)
radiotools/console/console.ui|<customwidget><class>AsmIDE</class><header>vmide/asmide.h</header></customwidget>|yes|console.ui:3: includes vmide/asmide.h (room vmide, not below radiotools/console)
radiotools/console/console.ui|<customwidget><class>Led</class><header>app/widgets/ledbutton.h</header></customwidget>|no|
ROWS

[ $failures -eq 0 ] && echo "Every planted include was judged as expected."
exit $(( failures > 0 ))

#!/usr/bin/env bash
# The fault table: the headless runner plays a launch that flushes the record four times
# (the start-up measurements, then the sound switch three times) while a file call fails
# once or every time, the disk is full, the folder is read-only or vanishes. Whatever
# fails, the game must keep going (the script's checks pass), the file must hold the old
# record or a flushed one (never a broken one), no temporary file may be left, and the
# failure must be told once.
#
#   tests/reliability/faults.sh RUNNER SHIM
set -uo pipefail
run="$1" shim="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
script="$work/play.txt"
cat >"$script" <<'S'
until label title 60
click cm/cmwind_btn
tick 5
click title/myuBtn
tick 2
click title/myuBtn
tick 2
click title/myuBtn
expect record soundd true
S
failures=0

# The old record: a first launch.
fresh() {
  rm -rf "$1" && mkdir -p "$1"
  "$run" --record "$1/r.record" <<<'until label title 60' >/dev/null 2>&1
}

# check NAME DIR ERRFILE CODE WANT_CODE FILE_STATE(old|new|gone) WANT_MESSAGES PATTERN
check() {
  local name="$1" dir="$2" err="$3" code="$4" want="$5" state="$6" msgs="$7" pat="$8" why=""
  local told
  told=$(grep -c -- "$pat" "$err")
  [ "$code" = "$want" ] || why+=" exit $code (want $want);"
  [ "$told" = "$msgs" ] || why+=" told $told times (want $msgs);"
  if [ "$state" != gone ]; then
    if ! grep -q '^end ' "$dir/r.record"; then
      why+=" the record is broken;"
    elif [ "$state" = old ] && grep -q '^soundd ' "$dir/r.record"; then
      why+=" the old record was replaced;"
    elif [ "$state" = new ] && ! grep -q '^soundd bool true$' "$dir/r.record"; then
      why+=" the last flush is not on disk;"
    fi
    ls "$dir" | grep -q '\.tmp-' && why+=" a temporary file was left;"
    ls "$dir" | grep -q '\.corrupt-' && why+=" the record was set aside;"
  fi
  if [ -n "$why" ]; then
    echo "FAIL $name:$why"
    sed 's/^/    /' "$err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# name              fault          exit  file  messages  told as
rows="
open-once           open:once        0   new   1   save record not written
open-always         open:always      0   old   1   save record not written
write-once          write:once       0   new   1   save record not written
write-always        write:always     0   old   1   save record not written
fsync-once          fsync:once       0   new   1   save record not written
fsync-always        fsync:always     0   old   1   save record not written
rename-once         rename:once      0   new   1   save record not written
rename-always       rename:always    0   old   1   save record not written
close-once          close:once       0   new   1   save record not written
close-always        close:always     0   old   1   save record not written
read-error          read:always      2   old   1   cannot be read
vanishing-folder    vanish:once      0   gone  1   save record not written
"
while read -r name fault want state msgs pat; do
  [ -n "$name" ] || continue
  dir="$work/$name"
  fresh "$dir"
  # A read fails on the record itself; the others on the temporary file of a flush.
  match="$dir/r.record.tmp-"
  [ "${fault%%:*}" = read ] && match="$dir/r.record"
  LD_PRELOAD="$shim" MIRUDAN_FAULT="$fault" MIRUDAN_FAULT_MATCH="$match" \
    "$run" --record "$dir/r.record" "$script" >/dev/null 2>"$work/err"
  check "$name" "$dir" "$work/err" "$?" "$want" "$state" "$msgs" "$pat"
done <<<"$rows"

# A full disk and a read-only folder: a small tmpfs in a mount namespace of our own.
ns=()
if [ "$(id -u)" = 0 ]; then ns=(unshare -m); else ns=(unshare -rm); fi
if "${ns[@]}" true 2>/dev/null; then
  for name in full-disk read-only-folder; do
    dir="$work/$name"
    mkdir -p "$dir"
    "${ns[@]}" bash -c '
      dir="$1" run="$2" script="$3" name="$4"
      mount -t tmpfs -o size=64k tmpfs "$dir" || exit 99
      "$run" --record "$dir/r.record" <<<"until label title 60" >/dev/null 2>&1
      if [ "$name" = full-disk ]; then
        dd if=/dev/zero of="$dir/filler" bs=1k count=1000 2>/dev/null
      else
        mount -o remount,ro "$dir" || exit 99
      fi
      "$run" --record "$dir/r.record" "$script" >/dev/null 2>"$dir.err"
      echo $? >"$dir.code"
      cp "$dir/r.record" "$dir.record"
      ls "$dir" >"$dir.list"
    ' _ "$dir" "$run" "$script" "$name"
    if [ "$?" = 99 ]; then echo "skip $name: cannot mount a tmpfs here"; continue; fi
    # Judge the copies taken inside the namespace.
    view="$work/$name.view"
    mkdir -p "$view"
    cp "$dir.record" "$view/r.record"
    while read -r f; do [ "$f" = r.record ] || : >"$view/$f"; done <"$dir.list"
    check "$name" "$view" "$dir.err" "$(cat "$dir.code")" 0 old 1 "save record not written"
  done
else
  echo "skip full-disk, read-only-folder: no mount namespace here (unshare)"
fi

[ "$failures" = 0 ] || { echo "$failures fault case(s) failed"; exit 1; }

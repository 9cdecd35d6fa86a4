#!/usr/bin/env bash
# Where lumard-preview writes its image: through a new file of its own
# beside the target, renamed over it, so nothing planted in the output
# folder (a link under a name the program might use) redirects the image;
# a target that exists and is not a regular file is refused, untouched.
set -uo pipefail
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0
fail() { echo "FAIL: $*"; status=1; }

printf '# Title\n\nSome text.\n' >doc.md
printf 'precious\n' >victim
runs=(snapshot thumbnail)
run() {  # run MODE OUT
  if [ "$1" = snapshot ]; then
    env -u LUMARD_LOG "$program" --snapshot "$2" --first-screen doc.md
  else
    env -u LUMARD_LOG "$program" --thumbnail 128 doc.md "$2"
  fi
}

# Links planted at the names a run would have used if they followed from
# its process id: the image still goes to the target alone.
next=$(sh -c 'echo $$')
for mode in "${runs[@]}"; do
  for pid in $(seq $((next + 1)) $((next + 300))); do ln -sf "$tmp/victim" "out.png.tmp-$pid"; done
  rm -f out.png
  run "$mode" out.png 2>err || fail "$mode: status $?: $(cat err)"
  [ "$(cat victim)" = precious ] || fail "$mode: the image was written through a planted link"
  [ "$(head -c 4 out.png | tail -c 3)" = PNG ] || fail "$mode: out.png is not a PNG"
  rm -f out.png.tmp-*
done

# Targets that are not regular files: refused, left as they were. The
# device is a copy of /dev/full made here (only root may make one).
ln -s victim link.png
mkdir folder.png
mkfifo pipe.png
others=(link.png folder.png pipe.png)
[ "$(id -u)" -eq 0 ] && mknod full.png c 1 7 && others+=(full.png)
for mode in "${runs[@]}"; do
  for target in "${others[@]}"; do
    run "$mode" "$target" 2>err >/dev/null && fail "$mode $target: status 0"
    wanted="Preview failed: cannot write $target: it is not a regular file"
    [ "$(cat err)" = "$wanted" ] || fail "$mode $target: said '$(cat err)', not '$wanted'"
  done
  [ -L link.png ] && [ "$(cat victim)" = precious ] || fail "$mode: the link or its target changed"
  [ -d folder.png ] && [ -p pipe.png ] || fail "$mode: a folder or FIFO was replaced"
  [ "${#others[@]}" -eq 3 ] || [ -c full.png ] || fail "$mode: the device was replaced"
done

# A target whose name is as long as a folder allows: the temporary file's
# name is cut to fit beside it.
long=$(printf 'n%.0s' $(seq 251)).png
for mode in "${runs[@]}"; do
  rm -f "$long"
  run "$mode" "$long" 2>err || fail "$mode: a 255-byte name: status $?: $(cat err)"
  [ "$(head -c 4 "$long" | tail -c 3)" = PNG ] || fail "$mode: a 255-byte name got no image"
done
rm -f "$long"

# A run ended by a signal (a timeout, a closed terminal) leaves no
# half-written image: the page is large enough to be cut off while it is
# laid out. (A background job ignores SIGINT, and so does the program then.)
python3 -c 'print("A paragraph of some words.\n\n" * 400000)' >slow.md
for signal in TERM HUP; do
  env -u LUMARD_LOG "$program" --snapshot cut.png slow.md 2>/dev/null &
  pid=$!
  for _ in $(seq 500); do compgen -G 'cut.png.tmp-*' >/dev/null && break; sleep 0.01; done
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  compgen -G 'cut.png.tmp-*' >/dev/null && fail "SIG$signal left a temporary file"
  rm -f cut.png cut.png.tmp-*
done

# A target in a folder that cannot be written to: the reason is told.
mkdir locked && chmod 500 locked
if [ "$(id -u)" -ne 0 ]; then
  run snapshot locked/out.png 2>err >/dev/null && fail "a locked folder was written to"
  [ "$(cat err)" = "Preview failed: cannot write locked/out.png: Permission denied" ] ||
    fail "locked folder: said '$(cat err)'"
fi
chmod 700 locked
ls ./*.tmp-* locked/*.tmp-* >/dev/null 2>&1 && fail "a temporary file was left"
[ "$status" -eq 0 ] && echo "output files test passed"
exit "$status"

#!/usr/bin/env bash
# Times quindova-batch on an NTFS volume mounted through ntfs-3g (FUSE), as root: a nested
# tree of 10,000 entries (10 folders of 10 subfolders of 98 files), then the list job and the
# attribute job (the "_x" suffix, and Any accepted with Archive desired), once each. The
# folders get the word Windows gives a new folder (16): ntfs-3g gives them the archive flag
# as well, and a folder that carries it is listed but not entered.
#
#   bash bench/ntfs.sh        (after bash bench/run.sh has made build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
batch=$PWD/build/bench/app/quindova-batch
[ -x "$batch" ] || { echo "bench/ntfs.sh: no $batch; run bash bench/run.sh first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quindova-ntfs.XXXXXX")
trap 'umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
truncate -s 512M "$work/volume.img"
mkntfs -F -f -q "$work/volume.img" >/dev/null 2>&1
mkdir "$work/mnt"
ntfs-3g "$work/volume.img" "$work/mnt"
tree=$work/mnt/tree
python3 - "$tree" <<'PY'
import os, sys
def folder(path):
    os.mkdir(path)
    os.setxattr(path, "system.ntfs_attrib_be", (0x10).to_bytes(4, "big"))
root = sys.argv[1]
folder(root)
for a in range(10):
    for b in range(10):
        if b == 0: folder(f"{root}/folder{a}")
        folder(f"{root}/folder{a}/sub{b}")
        for c in range(98):
            open(f"{root}/folder{a}/sub{b}/file{c:03d}.txt", "w").close()
PY
# A profile: 18 flag bytes, then seven texts each ended by a byte 0 (as in bench/run.sh).
write_profile() {
  local flags=$2 i
  {
    for ((i = 0; i < 18; i++)); do printf "\\x0${flags:i:1}"; done
    printf '%s\0' "$3" "" "$4" "" 0 "" 0
  } >"$1"
}
write_profile "$work/list.profile" 000000000000000000 "$tree/*.*" ""
write_profile "$work/attrs.profile" 000000011110100000 "$tree/*.*" "_x"
sync
for job in list attrs; do
  /usr/bin/time -f "$job: %e s wall, %U s user, %S s sys" "$batch" "$work/$job.profile" >"$work/$job.log"
  echo "  $(wc -l <"$work/$job.log") log lines"
done

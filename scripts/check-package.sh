#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it: the files it installs and
# the dependencies computed for it, the desktop entry, the software centre metadata, the
# manual pages (they render without warnings and list the options --help lists), lintian,
# and then the package itself: installed with apt-get, its programs and completion run from
# the installed paths, removed again. Needs root for the install; the package is removed
# whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
installed_here=false

fail() {
  echo "check-package: $*" >&2
  exit 1
}

cleanup() {
  local status=$?
  if $installed_here; then
    echo "== removing the package"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -qq quindova ||
      status=1
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The options a --help text lists under its "OPTIONS" or "Options:" heading, one a line,
# sorted: the leading dashed words of each option line ("-h, --help" gives both).
help_options() {
  awk '
    /^(OPTIONS|Options:)$/ { inside = 1; next }
    /^[^ ]/ { inside = 0 }
    inside && match($0, /^ +-/) && RLENGTH <= 7 {
      sub(/^ +/, ""); sub(/  .*/, "")
      n = split($0, words, /[ ,|]+/)
      for (i = 1; i <= n; i++) if (words[i] ~ /^-/) print words[i]
    }' | sort -u
}

# The options a manual page's source lists in its OPTIONS section: the dashed words of each
# tag line (the line after .TP), one a line, sorted.
manual_options() {
  zcat -f "$1" | awk '
    /^\.SH / { inside = ($2 == "OPTIONS"); next }
    inside && tag { line = $0; gsub(/\\-/, "-", line); print line }
    { tag = inside && /^\.TP/ }' |
    grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[^-]+//' | sort -u
}

echo "== building the package"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/quindova_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/quindova_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one package, found: ${debs[*]}"
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "quindova_${version}_${arch}.deb" ] || fail "badly named: $deb"

echo "== inspecting $(basename "$deb")"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/quindova /usr/bin/quindova-batch /usr/share/applications/quindova.desktop \
  /usr/share/icons/hicolor/scalable/apps/quindova.svg /usr/share/man/man1/quindova.1.gz \
  /usr/share/man/man1/quindova-batch.1.gz /usr/share/bash-completion/completions/quindova-batch \
  /usr/share/doc/quindova/copyright /usr/share/doc/quindova/changelog.gz \
  /usr/share/kio/servicemenus/quindova-rename.desktop; do
  grep -qxF "$file" "$work/files" || fail "the package lacks $file"
done
metainfo=$(grep -E '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' "$work/files") ||
  fail "the package lacks its AppStream metadata"
! grep -q '^/usr/share/mime/' "$work/files" || fail "the package registers a MIME type"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libicu libqt6core6 libqt6widgets6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no long description"

root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== desktop entry and metadata"
desktop=$root/usr/share/applications/quindova.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $report"
[ -z "$report" ] || fail "desktop entry: $report"
grep -qx 'Exec=quindova %f' "$desktop" || fail "the desktop entry does not pass a file"
! grep -q '^MimeType=' "$desktop" || fail "the desktop entry claims a MIME type"
# Folders are offered through Dolphin's service menu alone.
menu=$root/usr/share/kio/servicemenus/quindova-rename.desktop
report=$(desktop-file-validate "$menu" 2>&1) || fail "service menu: $report"
[ -z "$report" ] || fail "service menu: $report"
grep -qx 'MimeType=inode/directory;' "$menu" || fail "the service menu is not offered on folders"
grep -qx 'Exec=quindova %f' "$menu" || fail "the service menu does not pass the folder"
# The license: the Debian copyright file carries the terms of LICENSE, and so does AppStream.
grep -qx 'License: Expat' "$root/usr/share/doc/quindova/copyright" || fail "copyright: no Expat license"
grep -qF "$(sed -n 's/^\(Permission is hereby.*\)/\1/p' LICENSE)" "$root/usr/share/doc/quindova/copyright" ||
  fail "the copyright file lacks the terms of LICENSE"
appstreamcli validate --no-net "$root$metainfo"
grep -qF '<project_license>MIT</project_license>' "$root$metainfo" || fail "the metadata's license is not MIT"
appstreamcli validate-tree --no-net "$root"  # the metadata together with the desktop entry
grep -qF '<launchable type="desktop-id">quindova.desktop</launchable>' "$root$metainfo" ||
  fail "the metadata does not launch quindova.desktop"
# The README's pictures of the Linux windows; those of the Windows build (docs/windows-*)
# show another program than this package holds.
for picture in $(grep -oE '\]\(docs/[^)]+\.png\)' README.md | tr -d '()]' | grep -v '^docs/windows-'); do
  grep -qF "/$picture</image>" "$root$metainfo" || fail "the metadata lacks the screenshot $picture"
done

echo "== manual pages"
for program in quindova quindova-batch; do
  page=$root/usr/share/man/man1/$program.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$program(1) renders with warnings: $warnings"
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help 2>/dev/null | help_options >"$work/help"
  manual_options "$page" >"$work/manual"
  [ -s "$work/help" ] || fail "no options found in $program --help"
  if ! diff -u --label "$program --help" --label "$program(1)" "$work/help" "$work/manual"; then
    fail "$program(1) and $program --help list different options (- only in --help, + only in the page)"
  fi
done

echo "== lintian"
lintian --fail-on error --display-level '>=warning' "$deb"

echo "== installing the package"
[ "$(id -u)" = 0 ] || fail "installing the package needs root"
# One check at a time installs the package, so that two runs on one machine do not remove
# it under each other.
exec 9>/tmp/quindova-package-check.lock
flock -w 1800 9 || fail "another package check holds the lock"
if dpkg-query -W -f='${Status}' quindova 2>/dev/null | grep -q 'install ok installed'; then
  fail "quindova is installed already; remove it first (apt-get remove quindova)"
fi
installed_here=true
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$deb"

echo "== running the installed programs"
[ "$(/usr/bin/quindova-batch --version)" = "quindova-batch $version" ] ||
  fail "quindova-batch --version: $(/usr/bin/quindova-batch --version)"
[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/quindova --version 2>/dev/null)" = "Quindova $version" ] ||
  fail "quindova --version failed"

# A dry run of a profile that gives every text file a prefix: 18 flags, of which "Modify
# name" and "Add prefix" are ticked, then the pattern, the prefix and five more texts.
tree=$work/tree
mkdir -p "$tree/sub.txt"
touch "$tree/a.txt" "$tree/b.log" "$tree/sub.txt/c.txt"
{
  printf '\0\0\0\0\0\0\0\0\0\0\1\1\0\0\0\0\0\0'
  printf '%s\0' "$tree/*.txt" "new-" "" "" "0" "" "0"
} >"$work/prefix.profile"
/usr/bin/quindova-batch --dry-run "$work/prefix.profile" >"$work/dry-run.log" 2>/dev/null ||
  fail "the dry run failed"
# One line for the file and one for the matching folder, which is not walked into.
cat "$work/dry-run.log"
[ "$(wc -l <"$work/dry-run.log")" = 2 ] && grep -q 'a\.txt.*new-a\.txt' "$work/dry-run.log" &&
  grep -q 'sub\.txt.*new-sub\.txt' "$work/dry-run.log" || fail "the dry run printed other lines"
[ -e "$tree/a.txt" ] && [ -e "$tree/sub.txt/c.txt" ] && [ ! -e "$tree/new-a.txt" ] ||
  fail "the dry run changed the tree"

echo "== completion"
mkdir -p "$work/completion/jobs"
touch "$work/completion/job.profile" "$work/completion/notes.txt"
completions=$(
  cd "$work/completion"
  bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion quindova-batch || exit 1
    complete_line() {
      COMP_LINE=$1 COMP_POINT=${#1}
      read -ra COMP_WORDS <<<"$1"
      [[ $1 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _quindova_batch quindova-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "
    }
    complete_line "quindova-batch --"
    complete_line "quindova-batch --case "
    complete_line "quindova-batch --dry-run "'
)
expected="$(/usr/bin/quindova-batch --help | help_options | paste -sd ' ')
-1 0 1 2 3 lower none title upper
job.profile jobs"
[ "$completions" = "$expected" ] ||
  fail "completion gave:"$'\n'"$completions"$'\n'"instead of:"$'\n'"$expected"

echo "== removing the package"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -qq quindova
installed_here=false
[ ! -e /usr/bin/quindova-batch ] && [ ! -e /usr/bin/quindova ] ||
  fail "the programs stayed after removal"
echo "== package check passed: $(basename "$deb")"

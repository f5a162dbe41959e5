#!/usr/bin/env bash
# Checks the Windows hand-outs of a built Windows build folder (the one scripts/windows-tests.sh
# builds): the version resources of both programs; the portable zip's files, and its programs
# run from where it was unpacked; then the setup program under Wine, in a fresh prefix of its
# own: a silent install, its files, shortcut and registry values, the installed programs (a
# small job, the main window with the null graphics driver, a folder given as Explorer's verb
# gives it), and a silent uninstall that leaves nothing of ours but the journals.
# Usage: scripts/check-windows-package.sh [BUILD-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:-build/test-windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
[ -n "$version" ] || { echo "check-windows-package: $dir is no configured build folder" >&2; exit 1; }
work=$(mktemp -d)
export WINEPREFIX=$dir/setup-prefix
# No menu entries or file types of the Wine prefix copied into the Linux desktop.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'

fail() {
  echo "check-windows-package: $*" >&2
  exit 1
}
cleanup() {
  local status=$?
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a Windows program; its output without carriage returns.
win() {
  wine "$@" </dev/null 2>/dev/null | tr -d '\r'
}
# The data of one registry value, "(Default)" the key's own ("" when it is not there).
reg_value() {
  local which=(/v "$2")
  [ "$2" = "(Default)" ] && which=(/ve)
  win reg query "$1" "${which[@]}" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quindova'
# The uninstaller runs on as a copy of itself, which removes its entry last.
wait_for_uninstall() {
  for ((tenth = 0; tenth < 600; tenth++)); do
    win reg query "$uninstall_key" >/dev/null || break
    sleep 0.1
  done
  sleep 1
}

echo "== building the setup program"
cmake --build "$dir" --target setup

echo "== version resources"
for program in quindova quindova-batch; do
  resources=$(x86_64-w64-mingw32-windres -i "$dir/app/$program.exe" -O rc)
  IFS=. read -ra part <<<"$version.0.0.0"  # four numbers, the missing ones 0
  numbers="${part[0]}, ${part[1]}, ${part[2]}, ${part[3]}"
  for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"ProductName\", \"Quindova\"" "VALUE \"CompanyName\", \"Dorvenk software\"" \
    "VALUE \"OriginalFilename\", \"$program.exe\""; do
    grep -qF "$line" <<<"$resources" || fail "$program.exe: no $line"
  done
  grep -qE 'VALUE "FileDescription", "Quindova [a-z]' <<<"$resources" ||
    fail "$program.exe: no FileDescription"
  grep -qE 'VALUE "LegalCopyright", "Copyright \(c\) 2026 .*MIT License"' <<<"$resources" ||
    fail "$program.exe: no LegalCopyright naming the license"
  grep -qF 'RT_GROUP_ICON' <<<"$resources" || fail "$program.exe: no icon"
done

echo "== portable zip"
rm -f "$dir"/quindova-*-win64.zip
(cd "$dir" && cpack -G ZIP >/dev/null)
zip=$dir/quindova-$version-win64.zip
top=quindova-$version-win64
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/zip-files"
printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/quindova-batch.exe" "$top/quindova.exe" |
  sort >"$work/expected"
diff -u --label expected --label "$(basename "$zip")" "$work/expected" "$work/zip-files" ||
  fail "the zip holds other files"
unzip -q "$zip" -d "$work/unpacked"
cmp -s "$work/unpacked/$top/LICENSE.txt" LICENSE || fail "the zip's LICENSE.txt is not LICENSE"

echo "== a fresh prefix"
rm -rf "$WINEPREFIX"
started=$SECONDS
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
# Windows without a display: the null graphics driver, set before the server below starts.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
# One server for the whole check (without it every program start pays for one), not holding
# on to this script's output.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
echo "(made in $((SECONDS - started)) s)"
[ "$(win "$work/unpacked/$top/quindova-batch.exe" --version)" = "quindova-batch $version" ] ||
  fail "the unpacked quindova-batch.exe --version failed"
c_drive=$WINEPREFIX/drive_c
local_data=$(win cmd /c echo '%LOCALAPPDATA%')
local_data_unix=$c_drive/$(sed 's/^[A-Za-z]:\\//; s/\\/\//g' <<<"$local_data")
path_before='C:\keep;C:\also keep'
win reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$path_before" /f >/dev/null

echo "== silent install"
setup=$dir/quindova-$version-win64-setup.exe
# A folder that holds another file of one of the setup's names is refused, the file untouched.
mkdir -p "$c_drive/mine"
echo mine >"$c_drive/mine/README.txt"
! win "$setup" /S '/D=C:\mine' || fail "the setup installed over a file of the user's"
[ "$(cat "$c_drive/mine/README.txt")" = mine ] && [ ! -e "$c_drive/mine/quindova.exe" ] ||
  fail "the refused install changed the folder"
! win reg query "$uninstall_key" >/dev/null || fail "the refused install left an uninstall entry"
win "$setup" /S || fail "the silent install failed"
install_dir="$local_data\\Programs\\Quindova"
install_unix="$local_data_unix/Programs/Quindova"
for file in quindova.exe quindova-batch.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$install_unix/$file" ] || fail "not installed: $file"
done
shortcut=$(find "$c_drive/users" -ipath '*/Start Menu/Programs/Quindova.lnk' | head -1)
[ -n "$shortcut" ] || fail "no Start menu shortcut"

check_value() {  # KEY NAME EXPECTED
  local found
  found=$(reg_value "$1" "$2")
  [ "$found" = "$3" ] || fail "$1 $2 is \"$found\", not \"$3\""
}
check_value "$uninstall_key" DisplayName Quindova
check_value "$uninstall_key" DisplayVersion "$version"
check_value "$uninstall_key" Publisher "Dorvenk software"
check_value "$uninstall_key" DisplayIcon "$install_dir\\quindova.exe,0"
check_value "$uninstall_key" InstallLocation "$install_dir"
check_value "$uninstall_key" QuietUninstallString "\"$install_dir\\uninstall.exe\" /S"
size=$(reg_value "$uninstall_key" EstimatedSize)
((size > 100)) || fail "EstimatedSize is $size"
verb_command="\"$install_dir\\quindova.exe\" \"%1\""
for key in 'Directory\shell' 'Directory\Background\shell'; do
  [[ $(reg_value "HKCU\\Software\\Classes\\$key\\QuindovaRename" "(Default)") == "Rename with Quindova"* ]] ||
    fail "no verb on $key"
done
check_value 'HKCU\Software\Classes\Directory\shell\QuindovaRename\command' '(Default)' "$verb_command"
check_value 'HKCU\Software\Classes\Directory\Background\shell\QuindovaRename\command' '(Default)' \
  "\"$install_dir\\quindova.exe\" \"%V\""
win reg query 'HKCU\Software\Classes\.profile\OpenWithProgids' | grep -q 'Quindova.Profile' ||
  fail "profiles are not offered to Quindova"
[ "$(reg_value 'HKCU\Software\Classes\.profile' '(Default)')" = "(value not set)" ] ||
  fail "the setup made Quindova the default for profiles"
path_after=$(reg_value 'HKCU\Environment' Path)
[ "$path_after" = "$path_before;$install_dir" ] || fail "PATH is $path_after"

echo "== the installed programs"
[ "$(win cmd /c quindova-batch --version)" = "quindova-batch $version" ] ||
  fail "quindova-batch is not found through the PATH"
# A small job: every text file of a folder gets a prefix. The profile: 18 flags, of which
# "Modify name" and "Add prefix" are ticked, then the pattern, the prefix and five more texts.
mkdir -p "$c_drive/job"
touch "$c_drive/job/a.txt" "$c_drive/job/b.log"
{
  printf '\0\0\0\0\0\0\0\0\0\0\1\1\0\0\0\0\0\0'
  printf '%s\0' 'C:\job\*.txt' "new-" "" "" "0" "" "0"
} >"$c_drive/job.profile"
win "$install_unix/quindova-batch.exe" 'C:\job.profile' >/dev/null || fail "the job failed"
[ -e "$c_drive/job/new-a.txt" ] && [ -e "$c_drive/job/b.log" ] && [ ! -e "$c_drive/job/a.txt" ] ||
  fail "the job renamed other files: $(ls "$c_drive/job")"
journals=$(find "$local_data_unix/Quindova/runs" -type f 2>/dev/null | wc -l)
((journals > 0)) || fail "the job left no journal"

# The main window, started on a folder as Explorer's verb starts it.
mkdir -p "$c_drive/odd [1] name; & x"
wine "$install_unix/quindova.exe" 'C:\odd [1] name; & x' </dev/null >/dev/null 2>&1 &
pattern=$(wine "$dir/tools/win32/quindova-window-probe.exe" 30 </dev/null 2>/dev/null) ||
  fail "the main window did not show"
wait
[ "$pattern" = 'C:\odd [1] name; & x\*.*' ] || fail "the window started with the pattern $pattern"

echo "== silent uninstall"
# The user changed the PATH meanwhile: only the install folder's entry goes, every other entry
# (an empty one too) stays where it is.
win reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /f \
  /d "C:\keep;;$install_dir;C:\later" >/dev/null
win "$install_unix/uninstall.exe" /S || fail "the silent uninstall failed"
wait_for_uninstall
left=$(find "$c_drive" -ipath '*quindova*' ! -ipath "$local_data_unix/Quindova" \
  ! -ipath "$local_data_unix/Quindova/runs*" ! -path "$c_drive/job*")
[ -z "$left" ] || fail "the uninstall left: $left"
[ ! -e "$install_unix" ] || fail "the uninstall left the install folder"
((journals == $(find "$local_data_unix/Quindova/runs" -type f | wc -l))) ||
  fail "the uninstall touched the journals"
win reg export HKCU "$work/hkcu.reg" >/dev/null
iconv -f UTF-16LE -t UTF-8 "$work/hkcu.reg" | grep -i quindova &&
  fail "the uninstall left these registry entries"
[ "$(reg_value 'HKCU\Environment' Path)" = 'C:\keep;;C:\later' ] ||
  fail "the uninstall left the PATH as $(reg_value 'HKCU\Environment' Path)"

echo "== a PATH too long to change safely"
# Longer than the setup's texts hold: it must be left exactly as it is, not cut short, by the
# install and by the uninstall.
long_path=$(printf 'C:\\long folder %04d;' $(seq 1 120))C:\\end
win reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null
win "$setup" /S || fail "the silent install failed"
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] || fail "the install changed a long PATH"
win "$install_unix/uninstall.exe" /S || fail "the silent uninstall failed"
wait_for_uninstall
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] || fail "the uninstall changed a long PATH"
[ ! -e "$install_unix" ] || fail "the second uninstall left the install folder"
echo "== windows package check passed"

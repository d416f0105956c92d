#!/usr/bin/env bash
# Builds the Debian package from a build folder's install rules and checks
# it as a desktop and Debian would: the files are there, the desktop entry
# and the AppStream metainfo validate, the packaged program runs, and
# lintian (when installed) finds no error. Also installs into a per-user
# prefix, as ./run.sh does. Usage: check_package.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
skip=77

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (tools/install-deps.sh test installs it)"
    exit $skip
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/vorozo_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: cpack made no package"; exit 1; }
echo "package: ${deb##*/}"

# The files, as dpkg lists them.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/vorozo
  ./usr/share/applications/org.vorozo.Vorozo.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.vorozo.Vorozo.svg
  ./usr/share/metainfo/org.vorozo.Vorozo.metainfo.xml
  ./usr/share/man/man1/vorozo.1.gz
  ./usr/share/bash-completion/completions/vorozo
  ./usr/share/doc/vorozo/copyright
  ./usr/share/doc/vorozo/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/org.vorozo.Vorozo.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$listing" || fail "the package lacks $file"
done

# Dependencies from the linked libraries; php only recommended.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends does not name the Qt libraries: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends does not name libc6: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = php-cli ] || fail "Recommends is not php-cli: $(dpkg-deb -f "$deb" Recommends)"

# The installed files as the desktop's tools read them.
root=$work/root
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/org.vorozo.Vorozo.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate on the desktop entry"
grep -qx 'Exec=/usr/bin/vorozo' "$entry" || fail "the desktop entry does not run /usr/bin/vorozo: $(grep '^Exec=' "$entry")"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vorozo.Vorozo.metainfo.xml" \
  || fail "appstreamcli validate on the metainfo"
# One version everywhere: the package, its changelog, the newest release of
# the metainfo and the manual page.
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/vorozo/changelog.gz" | head -n1 | grep -qF "vorozo ($version)" \
  || fail "the changelog does not start with version $version"
grep -m1 '<release ' "$root/usr/share/metainfo/org.vorozo.Vorozo.metainfo.xml" | grep -qF "version=\"$version\"" \
  || fail "the metainfo's newest release is not $version"
zcat "$root/usr/share/man/man1/vorozo.1.gz" | grep -q "^\.TH VOROZO 1 .*\"Vorozo $version\"" \
  || fail "the manual page is not of version $version"
zcat "$root/usr/share/man/man1/vorozo.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "the manual page has no EXIT STATUS"

# The packaged (stripped) program runs, and the completion offers every verb it has.
said=$("$root/usr/bin/vorozo" --version) || fail "the packaged vorozo --version failed"
[ "$said" = "vorozo $version" ] || fail "vorozo --version says '$said'"
completion=$root/usr/share/bash-completion/completions/vorozo
bash -n "$completion" || fail "the bash completion does not parse"
verbs=$(HOME=$work XDG_CONFIG_HOME=$work/config "$root/usr/bin/vorozo" --help | sed -n '/^verbs:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
[ -n "$verbs" ] || fail "vorozo --help lists no verbs"
for verb in $verbs; do
  offered=$(bash -c 'source "$1"; COMP_WORDS=(vorozo ""); COMP_CWORD=1; _vorozo; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")
  grep -qx "$verb" <<<"$offered" || fail "the bash completion does not offer '$verb'"
done

# A per-user install (./run.sh's) runs the program where it was put.
cmake --install "$build" --prefix "$work/local" --component Unspecified >/dev/null || fail "cmake --install into a prefix"
[ -x "$work/local/bin/vorozo" ] || fail "the per-user install has no bin/vorozo"
grep -qx "Exec=$work/local/bin/vorozo" "$work/local/share/applications/org.vorozo.Vorozo.desktop" \
  || fail "the per-user desktop entry does not run $work/local/bin/vorozo"

if command -v lintian >/dev/null; then
  # Errors fail; warnings are shown.
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"
else
  echo "lintian is not installed: not run"
fi

[ $failures = 0 ] || { echo "$failures failures"; exit 1; }
echo "package checks passed"

#!/usr/bin/env bash
# Builds the Debian package: installs the missing build packages (scripts/packages.txt) and the
# packaging tools, builds Vimbrel in Release into build-release/ with at most two jobs, and writes
# exactly one dist/vimbrel_<version>_amd64.deb (its library dependencies found by dpkg-shlibdeps),
# then checks it with lintian (any error fails the script).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-packages.sh" dpkg-dev file lintian

build="$root/build-release"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVIMBREL_TESTS=OFF -DVIMBREL_BENCH=OFF \
    "${launcher[@]}"
cmake --build "$build" -j2

# A fresh package every time: nothing of an earlier run is left in the package or in dist/.
rm -rf "$build/_CPack_Packages" "$build"/vimbrel_*.deb
(cd "$build" && cpack -G DEB)
mkdir -p "$root/dist"
rm -f "$root/dist"/vimbrel_*.deb
packages=("$build"/vimbrel_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "package.sh: expected one package, found: ${packages[*]}" >&2
    exit 1
fi
mv "${packages[0]}" "$root/dist/"
deb="$root/dist/$(basename "${packages[0]}")"

dpkg-deb --info "$deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "Written: $deb"

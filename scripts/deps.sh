# Installs, with apt-get, whatever of the build's Debian packages is missing.
# Sourced by the other scripts.

# Everything is installed without recommends, so each package the build or the
# program needs is named here, even when another one only recommends it.
pixlovec_packages=(
  # the build
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev
  libcurl4-openssl-dev libjpeg62-turbo-dev libssl-dev
  libemf2svg-dev libwmf-dev
  libxxhash-dev           # a fingerprint of each body as it is written
  libsqlite3-dev          # the history writes its batches through SQLite's own interface
  libexpat1-dev           # libwmf.pc links -lexpat; libwmf-dev does not pull it in
  # the program at run time
  qt6-qpa-plugins         # the window's platform plugins (libqt6gui6 only recommends them)
  qt6-image-formats-plugins libqt6svg6
  qt6-translations-l10n   # Qt's own dialogs and menus in Czech
  libqt6sql6-sqlite       # the history of series is an SQLite file read through Qt SQL
  fonts-liberation fonts-dejavu-core
  fonts-urw-base35        # libwmf draws a metafile's text with these (libwmf only recommends them)
  ca-certificates         # https is verified against them
  xdg-utils               # "open in the viewer" runs xdg-open
)

# Only the tests use these: an HTTP/2 server the fetcher's tests start.
pixlovec_test_packages=(
  nghttp2-server
  attr                    # getfattr shows what a saved file notes of its origin
)

# Only the benchmarks use these: the thumbnailers "Náhledy série" is measured against.
pixlovec_bench_packages=(
  libvips-tools           # vipsthumbnail
  imagemagick             # convert -thumbnail
)

# Only the package script uses these: its tools and checks.
pixlovec_package_packages=(
  dpkg-dev file           # dpkg-shlibdeps and file compute the package's Depends
  desktop-file-utils appstream
  lintian
)

# Packages of `$@` that are not installed.
pixlovec_missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

pixlovec_install() {
  local missing
  mapfile -t missing < <(pixlovec_missing "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages; as root run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Waits for another apt-get instead of failing on its lock.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends "${missing[@]}"
}

# The run, test and package commands share one build folder configured the
# same way, so switching between them builds only what is new. `$1` is the
# target to build ("all" for everything).
pixlovec_build() {
  pixlovec_install "${pixlovec_packages[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  cmake --build build -j"$(nproc)" --target "$1"
}

# Installs, with apt-get, whatever of the build's Debian packages is missing.
# Sourced by the other scripts.

pixlovec_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev libqt6svg6
  libcurl4-openssl-dev libjpeg62-turbo-dev libssl-dev
  libemf2svg-dev libwmf-dev
  fonts-liberation fonts-dejavu-core ca-certificates
  nghttp2-server
)

pixlovec_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

pixlovec_build() {
  pixlovec_install "${pixlovec_packages[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build build -j"$(nproc)"
}

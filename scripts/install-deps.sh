#!/usr/bin/env bash
# Installs every Debian package the suite builds, tests and benchmarks with. Idempotent.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libsqlite3-dev libssl-dev openssl libpugixml-dev libcurl4-openssl-dev
    # The price-list import's sources: .xls, .xlsx and .docx archives, HTML, dBase.
    libfreexl-dev libzip-dev libxml2-dev libshp-dev
    qt6-base-dev qt6-qpa-plugins
    # Qt's own texts (buttons, dialogs) in Slovak.
    qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    socat python3-aiosmtpd
    poppler-utils
    # The forms' Windows fonts: Tahoma (Wine's), Calibri (Carlito), Arial and Courier New (Liberation).
    fonts-liberation2 fonts-wine fonts-crosextra-carlito
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

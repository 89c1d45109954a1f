#!/usr/bin/env bash
# Builds quillmark-expand in release mode and installs it under PREFIX/bin.
#
#   bash scripts/install-expander.sh [PREFIX]    (default: ~/.local)
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${1:-$HOME/.local}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S . -B build-release "${generator[@]}" -DQUILLMARK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target quillmark-expand -j "$(nproc 2>/dev/null || echo 2)"
cmake --install build-release --prefix "$prefix"
case ":$PATH:" in
*":$prefix/bin:"*) ;;
*) echo "note: $prefix/bin is not on PATH" ;;
esac

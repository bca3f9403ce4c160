#!/usr/bin/env bash
# Checks the tree against its checked-in style and lint rules:
#   the native sources (*.h, *.cpp under core shell platform updater context tests bench
#   fuzz) against .clang-format, without changing them;
#   clang-tidy with .clang-tidy over the native files changed from a base (default), or all;
#   the pages' ESLint and Prettier check (npm run lint).
# Usage: scripts/lint.sh [--all] [--base REF] [--build DIR] [--no-tidy] [--no-pages]
# clang-tidy reads DIR/compile_commands.json (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON).
# Exits non-zero on the first kind of finding, after reporting every kind.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

all=false
base=HEAD
build=build
tidy=true
pages=true
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=true ;;
    --base) base=$2; shift ;;
    --build) build=$2; shift ;;
    --no-tidy) tidy=false ;;
    --no-pages) pages=false ;;
    *) echo "usage: $0 [--all] [--base REF] [--build DIR] [--no-tidy] [--no-pages]" >&2; exit 2 ;;
  esac
  shift
done

native_dirs=(core shell platform updater context tests bench fuzz)
rc=0

echo "== clang-format"
mapfile -t sources < <(git ls-files -- "${native_dirs[@]}" | grep -E '\.(h|cpp)$')
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 25 -P "$(nproc)" clang-format --dry-run -Werror; then
  echo "clang-format: files differ from .clang-format (clang-format -i FILE shows how)" >&2
  rc=1
fi

if $tidy; then
  echo "== clang-tidy"
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "clang-tidy: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    rc=1
  else
    # Only translation units the build knows: a header is checked through the files that
    # include it (HeaderFilterRegex in .clang-tidy).
    if $all; then
      mapfile -t units < <(git ls-files -- "${native_dirs[@]}" | grep -E '\.cpp$')
    else
      mapfile -t units < <({ git diff --name-only "$base" -- "${native_dirs[@]}"; git ls-files --others --exclude-standard -- "${native_dirs[@]}"; } | grep -E '\.cpp$' | sort -u)
    fi
    known=()
    for f in "${units[@]}"; do
      [ -f "$f" ] && grep -qF "\"$here/$f\"" "$build/compile_commands.json" && known+=("$f")
    done
    if [ ${#known[@]} -eq 0 ]; then
      echo "clang-tidy: no changed translation unit"
    elif ! printf '%s\0' "${known[@]}" | xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*'; then
      echo "clang-tidy: findings above" >&2
      rc=1
    fi
  fi
fi

if $pages; then
  echo "== pages"
  (cd pages && npm run --silent lint) || rc=1
fi

exit "$rc"

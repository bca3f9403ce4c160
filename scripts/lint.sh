#!/usr/bin/env bash
# Checks the tree against its checked-in style and lint rules:
#   the native sources (*.h, *.cpp under core shell platform updater context tests bench
#   fuzz) against .clang-format, without changing them;
#   clang-tidy 16 with .clang-tidy over the native translation units changed from a base
#   (default), or over all of them (--all), nproc at a time; a header is checked through the
#   units that include it;
#   the pages' ESLint and Prettier check (npm run lint).
# Usage: scripts/lint.sh [--all] [--base REF] [--build DIR]... [--no-tidy] [--no-pages]
# clang-tidy takes each unit's command from the first DIR/compile_commands.json that lists it
# (default DIR: build; CMakeLists.txt exports the file). The fuzz targets' units are only in a
# build configured with -DOMBRA_FUZZ=ON (as fuzz/smoke.sh does); with --all a unit that no
# given build lists fails the check. Run it after the build: the units include headers the
# build generates.
# Exits non-zero on the first kind of finding, after reporting every kind.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

all=false
base=HEAD
builds=()
tidy=true
pages=true
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=true ;;
    --base) base=$2; shift ;;
    --build) builds+=("$2"); shift ;;
    --no-tidy) tidy=false ;;
    --no-pages) pages=false ;;
    *) echo "usage: $0 [--all] [--base REF] [--build DIR]... [--no-tidy] [--no-pages]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#builds[@]} -gt 0 ] || builds=(build)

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
  # The checks and the flags in .clang-tidy are set for clang-tidy 16 (scripts/install-deps.sh
  # --tests installs it); another version reports other findings, so none stands in for it.
  dbs=()
  for b in "${builds[@]}"; do
    if [ -f "$b/compile_commands.json" ]; then
      dbs+=("$b")
    else
      echo "clang-tidy: no $b/compile_commands.json; configure $b first" >&2
      rc=1
    fi
  done
  if ! command -v clang-tidy-16 >/dev/null; then
    echo "clang-tidy: clang-tidy-16 is not installed (Debian package clang-tidy-16)" >&2
    rc=1
  elif [ ${#dbs[@]} -gt 0 ]; then
    if $all; then
      mapfile -t units < <(git ls-files -- "${native_dirs[@]}" | grep -E '\.cpp$')
    else
      mapfile -t units < <({ git diff --name-only "$base" -- "${native_dirs[@]}"; git ls-files --others --exclude-standard -- "${native_dirs[@]}"; } | grep -E '\.cpp$' | sort -u)
    fi
    # Pairs of (build folder, unit); a unit no build lists is left out, and named under --all.
    jobs=()
    unknown=()
    for f in "${units[@]}"; do
      [ -f "$f" ] || continue
      found=false
      for db in "${dbs[@]}"; do
        if grep -qF "\"$here/$f\"" "$db/compile_commands.json"; then
          jobs+=("$db" "$f")
          found=true
          break
        fi
      done
      $found || unknown+=("$f")
    done
    if $all && [ ${#unknown[@]} -gt 0 ]; then
      echo "clang-tidy: not in ${dbs[*]/%//compile_commands.json}, so not checked:" >&2
      printf '  %s\n' "${unknown[@]}" >&2
      rc=1
    fi
    if [ ${#jobs[@]} -eq 0 ]; then
      echo "clang-tidy: no changed translation unit"
    elif ! printf '%s\0' "${jobs[@]}" |
        xargs -0 -n 2 -P "$(nproc)" sh -c 'exec clang-tidy-16 -p "$0" --quiet --warnings-as-errors="*" "$1"'; then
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

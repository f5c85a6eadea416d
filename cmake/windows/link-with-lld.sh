#!/usr/bin/env bash
# Runs the sub-programs of the mingw-w64 compiler driver (g++ -wrapper): its
# link step goes to LLD instead of the GNU linker, which the driver has built
# in. The GNU linker takes some 25 s of CPU for each of the statically linked
# test programs (the many COMDAT sections of the C++ headers in every
# object); LLD links the same program in under a second. The arguments are
# the GNU linker's, which LLD takes in its MinGW mode (-m i386pep), less the
# LTO plug-in of the GNU linker, which nothing here uses.
#   link-with-lld.sh <LLD's ld driver> <sub-program> <its arguments>
set -o pipefail
lld=$1
shift
if [[ $1 != */collect2 ]]; then
  exec "$@"
fi
shift
args=()
while (($#)); do
  case "$1" in
    -plugin) shift ;;
    -plugin-opt=*) ;;
    *) args+=("$1") ;;
  esac
  shift
done
# The toolchain file allows multiple definitions for type_info's operator==
# (inline in C++23 objects, out of line in the static libstdc++ too); LLD
# reports each such pair, which says nothing here, so those reports are
# dropped and every other line is kept.
{ "$lld" "${args[@]}" 2>&1 >&3 3>&- | awk '
  /warning: duplicate symbol: std::type_info::operator==/ { skip = 1; next }
  skip && /^>>> / { next }
  { skip = 0; print }' >&2 3>&-; } 3>&1

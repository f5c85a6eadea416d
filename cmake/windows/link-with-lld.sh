#!/bin/sh
# Runs the sub-programs of the mingw-w64 compiler driver (g++ -wrapper): its
# link step goes to LLD instead of the GNU linker, which the driver has built
# in. The GNU linker takes some 25 s of CPU for each of the statically linked
# test programs (the many COMDAT sections of the C++ headers in every
# object); LLD links the same program in under a second. The arguments are
# the GNU linker's, which LLD takes in its MinGW mode (-m i386pep), less the
# LTO plug-in of the GNU linker, which nothing here uses.
#   link-with-lld.sh <LLD's ld driver> <sub-program> <its arguments>
lld=$1
shift
case "$1" in
  */collect2)
    shift
    # Rebuild the argument list without the plug-in's options.
    count=$#
    while [ "$count" -gt 0 ]; do
      arg=$1
      shift
      count=$((count - 1))
      case "$arg" in
        -plugin)
          shift
          count=$((count - 1))
          ;;
        -plugin-opt=*) ;;
        *) set -- "$@" "$arg" ;;
      esac
    done
    exec "$lld" "$@"
    ;;
  *) exec "$@" ;;
esac

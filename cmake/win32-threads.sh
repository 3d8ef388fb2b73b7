#!/bin/sh
# Compiler launcher: runs the win32-thread flavour of the mingw-w64 compiler
# named first (i686-w64-mingw32-g++-posix -> i686-w64-mingw32-g++-win32) with
# the remaining arguments.
compiler=$1
shift
exec "${compiler%-posix}-win32" "$@"

#!/bin/bash
# Compiler and linker launcher for clang over the mingw-w64 GCC's runtime:
#   clang-win32-threads.sh POSIX_RUNTIME WIN32_RUNTIME clang++ ARGS...
# runs clang++ with every argument that names the posix-thread flavour's
# runtime folder (its C++ headers, its libraries) naming the win32-thread
# flavour's instead, as cmake/win32-threads.sh does for GCC by its name.
posix=$1 win32=$2
shift 2
args=()
for arg in "$@"; do
  args+=("${arg//"$posix"/"$win32"}")
done
exec "${args[@]}"

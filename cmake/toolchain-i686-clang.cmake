# Cross-compiling for 32-bit Windows with clang and lld, over the runtime of
# the mingw-w64 GCC: its C library headers and import libraries, and its
# libstdc++, libgcc and winpthread, linked statically.
#
# Clang does not find Debian's GCC runtime folders by itself (they are named
# 12-posix and 12-win32, not by a bare version), so they are named here. As
# with the GCC toolchain, the default is the posix-thread flavour, which
# GoogleTest and the test helpers need for std::thread; the program's own
# targets switch to the win32-thread flavour (cmake/clang-win32-threads.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)

set(CMAKE_C_COMPILER   clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET   ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
# llvm-rc behind a windres front end: the resource script goes through
# clang's preprocessor and LLVM's resource compiler, not binutils'.
set(CMAKE_RC_COMPILER  /usr/lib/llvm-14/bin/llvm-windres)
set(CMAKE_RC_FLAGS_INIT "--target=${TOOLCHAIN_PREFIX}")
set(CMAKE_AR     /usr/lib/llvm-14/bin/llvm-ar)
set(CMAKE_RANLIB /usr/lib/llvm-14/bin/llvm-ranlib)
set(CMAKE_OBJDUMP /usr/lib/llvm-14/bin/llvm-objdump)

# The GCC runtime folders of both thread flavours, as the mingw-w64 GCC names them.
foreach(flavour posix win32)
    execute_process(COMMAND ${TOOLCHAIN_PREFIX}-g++-${flavour} -print-libgcc-file-name
                    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(ZEMBRIK_GNU_RUNTIME_${flavour} "${libgcc}" DIRECTORY)
endforeach()
set(runtime ${ZEMBRIK_GNU_RUNTIME_posix})

set(CMAKE_SYSROOT /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem ${runtime}/include/c++ -stdlib++-isystem ${runtime}/include/c++/${TOOLCHAIN_PREFIX} -stdlib++-isystem ${runtime}/include/c++/backward")
# -B: GCC's crtbegin.o and crtend.o, not mingw-w64's empty ones. GCC's
# register the exe's unwind tables with libgcc's unwinder at start-up; without
# them no C++ exception is ever caught, and every throw ends the program.
# The posix-thread libstdc++ calls into winpthread, which only GCC's driver
# adds (lld takes archives in any order, and only what is called from them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -B${runtime} -L${runtime} -lpthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -B${runtime} -L${runtime} -lpthread")

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Sourced by the test scripts, in the project's folder: a compiler cache (ccache) for
# their builds, kept between runs as the Debian roots are, so that a run compiles only
# what changed since the one before. Three builds (normal, sanitizers, Debian 13) of
# the same sources are most of a test run's work on two cores. The cache keys on the
# compiler, its options and every header read, so a hit gives the object file that
# compiler would make; paths under the project are hashed relative to it, so clones in
# other places (CI's) share it. Sets `compiler_cache` to the CMake options that use
# it; empty where ccache is not installed.
compiler_cache=""
if command -v ccache >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    export CCACHE_DIR="${CCACHE_DIR:-/var/cache/corvan-exchange/ccache}"
  fi
  CCACHE_BASEDIR=$(pwd)
  # Hits across clones in other folders, and no run of the preprocessor on a miss (the
  # compiler's own list of headers read, which Ninja asks for, is hashed instead).
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
  compiler_cache="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

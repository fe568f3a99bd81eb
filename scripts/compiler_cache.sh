# Sourced by the build scripts. With ccache (unless CCACHE_DISABLE is set), repeated builds come from its
# cache, and precompiled headers and batched (unity) compiling, which would defeat it, stay off; without
# it, as on a clean machine, the test files share one precompiled header and the files are compiled in
# batches instead. cache_options holds the configure options.
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cache_options=("${launcher[@]}" -DVORLANE_TEST_PCH=OFF -DVORLANE_UNITY=OFF)
else
  launcher=()
  cache_options=(-DVORLANE_TEST_PCH=ON -DVORLANE_UNITY=ON)
fi

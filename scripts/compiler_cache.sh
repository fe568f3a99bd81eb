# Sourced by the build scripts. With ccache (unless CCACHE_DISABLE is set), repeated builds come from its
# cache, and precompiled headers, which would defeat it, stay off; without it, as on a clean machine, the
# test files share one precompiled header instead. cache_options holds the configure options.
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cache_options=("${launcher[@]}" -DVORLANE_TEST_PCH=OFF)
else
  launcher=()
  cache_options=(-DVORLANE_TEST_PCH=ON)
fi

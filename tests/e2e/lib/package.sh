# Sourced by the package tests after setting `build` and `work`: make_package
# lets CPack make the Debian package of that build into $work/cpack and sets
# `deb` to it, or fails the test.
make_package() {
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack") \
    > "$work/cpack.log" 2>&1 || { echo "FAIL: cpack failed:"; cat "$work/cpack.log"; exit 1; }
  local debs=("$work"/cpack/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single package: ${debs[*]}"; exit 1; }
  deb=${debs[0]}
}

# The project's version, as the build knows it.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt"; }

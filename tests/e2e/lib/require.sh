# Sourced by the end-to-end scripts: require_tools TOOL... ends the script
# with exit code 77, which ctest reports as skipped, when a tool is missing;
# with CI set it fails instead (exit 1), since CI installs every tool, and
# scripts/test.sh fails on any skip when CI=true.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if [ -n "${CI:-}" ]; then
        echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 1
      fi
      echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

# Sourced by the end-to-end scripts: require_tools TOOL... ends the script
# with exit code 77, which ctest reports as skipped, when a tool is missing.
# scripts/test.sh fails on a skip when CI=true, since CI installs every tool.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

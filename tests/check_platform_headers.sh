#!/usr/bin/env bash
# Fails when code outside platform/ includes a header that only the platform
# layer may see: POSIX and Linux headers, ICU and Qt.
set -u
root=${1:-.}
cd "$root" || exit 2
pattern='#[[:space:]]*include[[:space:]]*<(fcntl\.h|unistd\.h|sys/[a-z_]+\.h|pthread\.h|dirent\.h|dlfcn\.h|unicode/[^>]+|Q[A-Za-z]+[^>]*)>'
hits=$(grep -rnE "$pattern" --include='*.h' --include='*.cpp' . \
       | grep -vE '^\./(platform|bench|build[^/]*)/' | grep -vE '^\./tests/platform/')
if [ -n "$hits" ]; then
  echo "platform-only headers included outside platform/:"
  echo "$hits"
  exit 1
fi
echo "no platform-only headers outside platform/"

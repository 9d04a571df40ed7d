# Sourced by the scripts that start test servers: the private folder a
# server keeps its sockets, pid file and data in.
#
# A Unix socket's path holds at most 107 bytes, and a clone or build folder
# can be deeper than that on its own; so the folder never lies below the
# caller's folder but below a short temporary one: $TMPDIR where it is short
# enough, /tmp otherwise.
#
# make_private_dir NAME prints the path of a new folder NAME.XXXXXX (mode
# 0700) below that temporary folder, or fails with a message.
make_private_dir() {
  local name=$1 base
  for base in "${TMPDIR:-}" /tmp; do
    # 40 bytes leave 67 for the folder's own name and the longest socket
    # path a server makes below it (Dovecot's run folder and login sockets).
    if [ -n "$base" ] && [ ${#base} -le 40 ] && [ -d "$base" ] && [ -w "$base" ]; then
      mktemp -d "${base%/}/$name.XXXXXX"
      return
    fi
  done
  echo "no short writable temporary folder for $name (TMPDIR and /tmp are too long or missing)" >&2
  return 1
}

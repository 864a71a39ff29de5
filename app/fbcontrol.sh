#!/bin/sh
# Controls the local Firebird server as a system service for Dialtrove's
# connection recovery. One command per call; questions answer in the exit
# code: non-zero means yes.
#   running      is the server running?
#   installed    is the server installed?
#   install      nothing to do: the Debian package registers the service
#   start        start the service
#   uninstall, reguninstall, reginstall "FOLDER"
#                nothing to do on this system: the package manager owns the
#                server's registration
set -u
service=firebird3.0
# The server must run with the system's configuration, not with the embedded
# engine's root folder or account of the program that calls us.
unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP ISC_USER ISC_PASSWORD

# The server process exists a moment before it accepts connections, and a
# "yes" here makes the caller connect at once: so running means listening on
# the server's port (3050, 0BEA in /proc/net/tcp; state 0A is LISTEN).
is_running() {
  pidof firebird >/dev/null 2>&1 || return 1
  grep -Eq '^ *[0-9]+: [0-9A-F]+:0BEA [0-9A-F]+:[0-9A-F]+ 0A ' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

case "${1:-}" in
  running)
    is_running && exit 1
    exit 0 ;;
  installed)
    [ -x /usr/sbin/firebird ] && exit 1
    exit 0 ;;
  start)
    if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
      systemctl start "$service"
    elif [ -x "/etc/init.d/$service" ]; then
      "/etc/init.d/$service" start
    else
      echo "fbcontrol: no way to start $service here" >&2
      exit 2
    fi ;;
  install|uninstall|reguninstall|reginstall)
    exit 0 ;;
  *)
    echo "usage: fbcontrol running|installed|install|start|uninstall|reguninstall|reginstall FOLDER" >&2
    exit 2 ;;
esac

#!/bin/sh
# Installs the headless Dialtrove service of this installation folder (run as
# root, once; again after moving the folder):
# - the system user "dialtrove" (no login, no home of its own) that runs it;
# - the folders the program writes (data, logs, dump, archives, reports)
#   made that user's, mode 0750; the program files stay root's, so the
#   service cannot change them;
# - dialtrove.conf made now when missing (mode 0600, the service user's), or
#   given a settings key when an older one has none: the service cannot
#   write the root-owned folder beside it;
# - the systemd unit dialtrove.service with this folder's path, in
#   /etc/systemd/system (or the folder given as the first argument).
set -eu
folder=$(cd "$(dirname "$0")/.." && pwd)
units=${1:-/etc/systemd/system}
user=dialtrove

if [ "$(id -u)" -ne 0 ]; then
  echo "install-service: run as root" >&2
  exit 1
fi
if ! getent passwd "$user" >/dev/null; then
  useradd --system --user-group --home-dir "$folder" --no-create-home \
    --shell /usr/sbin/nologin --comment "Dialtrove call accounting" "$user"
fi

chown root:root "$folder"
chmod 0755 "$folder"
for sub in data logs dump archives reports; do
  mkdir -p "$folder/$sub"
  chown -R "$user:$user" "$folder/$sub"
  chmod 0750 "$folder/$sub"
done

# 64 hex digits / 8 letters and digits from the kernel's random numbers.
hex() { od -An -tx1 -N32 /dev/urandom | tr -d ' \n'; }
conf="$folder/dialtrove.conf"
if [ ! -e "$conf" ]; then
  umask 077
  password=$(tr -dc 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789' </dev/urandom | head -c 8)
  printf '%s\n' "# Dialtrove installation settings. Keep this file private (mode 0600)." \
    "user = DIALTROVE" "password = $password" "admin_user = SYSDBA" "admin_password = " \
    "engine = embedded" "settings_key = $(hex)" >"$conf"
elif ! grep -Eq '^[[:space:]]*settings_key[[:space:]]*=[[:space:]]*[0-9A-Fa-f]{64}[[:space:]]*$' "$conf"; then
  if grep -Eq '^[[:space:]]*settings_key[[:space:]]*=' "$conf"; then
    echo "install-service: $conf has a damaged settings_key; left as it is" >&2
    exit 1
  fi
  printf 'settings_key = %s\n' "$(hex)" >>"$conf"
fi
chown "$user:$user" "$conf"
chmod 0600 "$conf"

mkdir -p "$units"
sed "s#/opt/dialtrove#$folder#g" "$folder/dialtrove.service" >"$units/dialtrove.service"
chmod 0644 "$units/dialtrove.service"
if [ -d /run/systemd/system ]; then systemctl daemon-reload; fi
echo "Installed $units/dialtrove.service for $folder, run by user $user."
echo "Start it with: systemctl enable --now dialtrove"

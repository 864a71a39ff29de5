#!/usr/bin/env bash
# Makes an installation's new database the way every database gets its
# schema: an empty database (version 000) is registered and patched to 004 by
# schemlift, and the result is registered as 004. The checksums depend on the
# installed isql-fb, so they are computed here rather than written by hand.
# The program's account DIALTROVE owns the database and every object in it.
#   MakeNewDatabase.sh SCHEMLIFT STAGE SCHEMA.sql...
# Leaves STAGE/tools/Patches/{patches.ini,004/000.sql} and
# STAGE/data/DIALTROVE.FDB.NEW.
set -euo pipefail
program=$1
stage=$2
shift 2

rm -rf "$stage"
mkdir -p "$stage/tools/Patches/004" "$stage/data"
cp "$program" "$stage/tools/schemlift"
cat "$@" > "$stage/tools/Patches/004/000.sql"

work="$stage/data/new.fdb"
quoted=${work//\'/\'\'}
printf "CREATE DATABASE '%s' USER 'DIALTROVE' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" "$quoted" |
  isql-fb -q -bail

tool="$stage/tools/schemlift"
"$tool" -db "$work" -u DIALTROVE -r 000 -t 004
registered=$("$tool" -db "$work" -u DIALTROVE -r 004)
echo "$registered"
if [[ $registered != "Registered new version 004" ]]; then
  echo "MakeNewDatabase.sh: version 004 does not differ from 000" >&2
  exit 1
fi
[[ $("$tool" -db "$work" -u DIALTROVE) == "Current version: 004" ]]
mv "$work" "$stage/data/DIALTROVE.FDB.NEW"

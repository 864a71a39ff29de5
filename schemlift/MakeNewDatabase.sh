#!/usr/bin/env bash
# Makes an installation's patches and new database the way every database gets
# its schema: an empty database (version 000) is registered and patched to 004
# by schemlift, then through each later version's patch in turn, and every
# version is registered on the way. The checksums depend on the installed
# isql-fb, so they are computed here rather than written by hand.
# The program's account DIALTROVE owns the database and every object in it.
#   MakeNewDatabase.sh SCHEMLIFT STAGE SCHEMA.sql... [-- NNN.sql...]
# NNN.sql takes the version before it to NNN. Leaves STAGE/tools/Patches
# (patches.ini, 004/000.sql, NNN/<previous>.sql) and STAGE/data/DIALTROVE.FDB.NEW.
set -euo pipefail
program=$1
stage=$2
shift 2
scripts=()
while (($#)) && [[ $1 != -- ]]; do scripts+=("$1"); shift; done
(($#)) && shift
patches=("$@")

rm -rf "$stage"
mkdir -p "$stage/tools/Patches/004" "$stage/data"
cp "$program" "$stage/tools/schemlift"
cat "${scripts[@]}" > "$stage/tools/Patches/004/000.sql"

work="$stage/data/new.fdb"
quoted=${work//\'/\'\'}
printf "CREATE DATABASE '%s' USER 'DIALTROVE' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" "$quoted" |
  isql-fb -q -bail

tool="$stage/tools/schemlift"
register() {  # register VERSION: the version's metadata must differ from every earlier one
  local registered
  registered=$("$tool" -db "$work" -u DIALTROVE -r "$1")
  echo "$registered"
  if [[ $registered != "Registered new version $1" ]]; then
    echo "MakeNewDatabase.sh: version $1 does not change the metadata of the version before it" >&2
    exit 1
  fi
}

"$tool" -db "$work" -u DIALTROVE -r 000 -t 004
register 004
previous=004
for patch in "${patches[@]}"; do
  version=$(basename "$patch" .sql)
  mkdir -p "$stage/tools/Patches/$version"
  cp "$patch" "$stage/tools/Patches/$version/$previous.sql"
  "$tool" -db "$work" -u DIALTROVE -t "$version"
  register "$version"
  previous=$version
done
[[ $("$tool" -db "$work" -u DIALTROVE) == "Current version: $previous" ]]
rm -f "$stage/tools/schemlift"
mv "$work" "$stage/data/DIALTROVE.FDB.NEW"

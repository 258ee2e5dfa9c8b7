#!/usr/bin/env bash
# Every program answers --help and --version with status 0 on standard output, and refuses an argument
# it does not know with its usage on standard error and status 2. Arguments: NAME=PATH of each program.
set -uo pipefail
export QT_QPA_PLATFORM=offscreen
failed=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# expect NAME PATH STATUS STREAM(out|err) TEXT ARGUMENT...
expect() {
    local name=$1 path=$2 status=$3 stream=$4 text=$5
    shift 5
    "$path" "$@" >"$out" 2>"$err" </dev/null
    local got=$?
    local file=$out
    [ "$stream" = err ] && file=$err
    if [ "$got" != "$status" ] || ! grep -qF -- "$text" "$file"; then
        echo "FAIL: $name $* gave status $got (wanted $status), $stream without '$text':"
        sed 's/^/  out: /' "$out"
        sed 's/^/  err: /' "$err"
        failed=1
    fi
}
for pair in "$@"; do
    name=${pair%%=*}
    path=${pair#*=}
    expect "$name" "$path" 0 out "usage:" --help
    expect "$name" "$path" 0 out "$name 1.2.2" --version
    expect "$name" "$path" 2 err "usage:" --bogus
done
exit $failed

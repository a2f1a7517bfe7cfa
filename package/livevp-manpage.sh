#!/bin/sh
# Writes livevp(1) from the program's own help: `livevp --help` for the synopsis and the command
# list, `livevp COMMAND --help` for each command's section, word for word. Also OUTPUT.gz
# (gzip -n: no name or time in it). The date is SOURCE_DATE_EPOCH's, if set.
# usage: livevp-manpage.sh LIVEVP VERSION OUTPUT
set -eu
livevp=$1 version=$2 out=$3

date=""
[ -n "${SOURCE_DATE_EPOCH:-}" ] && date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)

# Help text as roff: backslashes and minus signs escaped, no line taken for a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^[.'\'']/\\\&&/'; }

help=$("$livevp" --help)
# The commands are the words that open the lines of the list below "commands:", --help aside.
commands=$(printf '%s\n' "$help" | sed -n '/^commands:/,$ s/^  \([a-z][a-z]*\) .*/\1/p')
[ -n "$commands" ] || { echo "livevp-manpage.sh: no commands in '$livevp --help'" >&2; exit 1; }

{
  printf '.TH LIVEVP 1 "%s" "livevp %s" "User Commands"\n' "$date" "$version"
  printf '.SH NAME\nlivevp \\- convert video and run the live video processor filter from the command line\n'
  printf '.SH SYNOPSIS\n.B livevp\n.I command\n.RI [ arguments ]\n'
  printf '.SH DESCRIPTION\n.nf\n'
  printf '%s\n' "$help" | roff
  printf '.fi\n.SH COMMANDS\n'
  for command in $commands; do
    printf '.SS %s\n.nf\n' "$command"
    "$livevp" "$command" --help | roff
    printf '.fi\n'
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
gzip -n -9 -c "$out" > "$out.gz.tmp"
mv "$out.gz.tmp" "$out.gz"

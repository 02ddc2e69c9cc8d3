#!/bin/sh
# Runs a program (help-for-man.sh PROGRAM ARGS...) and gives help2man its --help in the
# shape help2man reads: "Usage: PROG ..." with "or: PROG ..." lines for the synopsis (the
# programs print "usage:" and align the rest), and "*Exit status*" for that section.
# Nothing else of the text changes.
"$@" | perl -ne '
  if ($. == 1 && s/^usage: /Usage: /) { $usage = 1; chomp; $line = $_; next }
  if ($usage && /^ +(kt53-\S.*)/) { print "$line\n"; $line = "   or: $1"; next }
  if ($usage && /^ +(\S.*)/) { $line .= " $1"; next }
  if ($usage) { print "$line\n"; $usage = 0 }
  s/^Exit status:$/*Exit status*/;
  print;
  END { print "$line\n" if $usage }'

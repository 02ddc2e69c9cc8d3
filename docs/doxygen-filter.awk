# Lets Doxygen read the headers' plain "//" comments as documentation:
#   - the comment block that opens a file documents the file;
#   - a comment line before a declaration documents that declaration ("///");
#   - a comment after a declaration on the same line documents it too ("///<");
#   - section banners ("// ---- Name ----") stay plain comments.
# Comments already written for Doxygen ("///", "//!", "/**") pass unchanged.
# Usage (Doxygen's INPUT_FILTER): awk -f doxygen-filter.awk header.h
BEGIN { opening = 1 }
{
  line = $0
  if (opening) {
    if (line ~ /^\/\/ ?/ && line !~ /^\/\/[\/!]/) {
      sub(/^\/\/ ?/, "", line)
      if (!started) {
        print "/// \\file"
        started = 1
      }
      print "/// " line
      next
    }
    if (line ~ /^[ \t]*$/ && started) {
      print "///"
      next
    }
    opening = 0
  }
  if (line ~ /^[ \t]*\/\/ ----/) {
    print line
    next
  }
  if (line ~ /^[ \t]*\/\/[^\/!]/ || line ~ /^[ \t]*\/\/$/) {
    sub(/\/\//, "///", line)
    print line
    next
  }
  if (line ~ /;[ \t]*\/\/[^\/!]/) {
    sub(/;[ \t]*\/\//, "; ///<", line)
  }
  print line
}

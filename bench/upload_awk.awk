# The upload list as a board operator would write it in awk today: group the
# uploads of a callers log by uploader, in the order each first uploaded, and
# print every uploader's files five to a line in 14-column zones, with the
# same title, preamble and rules as FOLVANE's report (lines end in CR LF).
#
#   awk -f upload_awk.awk CALLERS.LOG > REPORT.TXT
#
# Plain POSIX awk (mawk, gawk, busybox awk). A line is cut into items at its
# commas, each item trimmed of leading blanks and tabs and of trailing blanks;
# the markers are searched in the items as the board writes them. Only the
# lines that matter are cut, which keeps the script as fast as awk allows. Lines with
# double quotes are not treated specially.

function trim(s) {
  sub(/^[ \t]+/, "", s)
  sub(/ +$/, "", s)
  return s
}

# Records one upload under its uploader.
function addUpload(name, file,    i) {
  if (!(name in slot)) {
    slot[name] = ++uploaders
    names[uploaders] = name
  }
  i = slot[name]
  files[i, ++count[i]] = file
}

# Prints an item followed by an advance to the next 14-column zone.
function zoned(s,    k) {
  printf "%s", s
  column = (column + length(s)) % 256
  k = 14 - column % 14
  printf "%s", substr(blanks, 1, k)
  column = (column + k) % 256
}

BEGIN {
  FS = "\001"  # whole lines; items are cut below
  awaiting = 0
  uploads = 0
  uploaders = 0
  blanks = "              "  # 14
}

NR == 1 {
  line = $0
  sub(/\r$/, "", line)
  item = trim(substr(line, 1, index(line ",", ",") - 1))
  if (index(item, "This callers log was started")) {
    p = index(item, ". <<<")
    startText = substr(item, p - 20, 20)
    next
  }
}

awaiting {
  awaiting = 0
  line = $0
  sub(/\r$/, "", line)
  item = trim(substr(line, 1, index(line ",", ",") - 1))
  name = substr(item, 1, index(item, "called") - 1)
  next
}

/CALLER #|Uploaded|This callers log was ended/ {
  line = $0
  sub(/\r$/, "", line)
  n = split(line, items, ",")
  for (f = 1; f <= n; f++) {
    item = trim(items[f])
    if (index(item, "CALLER #")) {
      # The next item names the caller; here it is the next line.
      awaiting = 1
      continue
    }
    if (index(item, "Uploaded")) {
      part = substr(item, 1, index(item, "at") - 1)
      q = index(part, "Uploaded")
      addUpload(name, substr(part, q + 9, length(part) - (q + 9)))
      uploads++
    }
    if (index(item, "This callers log was ended")) {
      p = index(item, "!<<<<<<<<<<<<")
      endText = substr(item, p - 17, 17)
    }
  }
}

END {
  if (uploaders == 0) {
    uploaders = 1
    names[1] = ""
    count[1] = 0
  }
  title = "Report On Files Uploaded To This System"
  printf "%19s%s\r\n", "", title
  printf " \r\n"
  printf "   The following listing is provided as a reference for downloaders. Files\r\n"
  printf "   are grouped under the name of the person who uploaded them. TORMEDIL\r\n"
  printf "   found that %d individuals uploaded %d files from %s\r\n", uploaders, uploads, startText
  if (endText == "") {
    "date +%H:%M:%S" | getline now
    "date +%m-%d-%Y" | getline today
    printf "   through %s on %s.\r\n", now, today
  } else {
    printf "   through %s.\r\n", endText
  }
  rule = ""
  for (j = 0; j < 71; j++) rule = rule "-"
  printf "   %s\r\n", rule
  for (i = 1; i <= uploaders; i++) {
    printf " \r\n"
    if (count[i] == 1) {
      printf "%suploaded this file:\r\n", names[i]
    } else {
      printf "%suploaded the following %d files:\r\n", names[i], count[i]
    }
    k = 0
    column = 0
    for (j = 1; j <= count[i]; j++) {
      k++
      zoned(files[i, j])
      if (k > 4 && count[i] > j) {
        printf " \r\n"
        k = 0
        column = 0
      }
    }
    printf " \r\n"
  }
  rule = ""
  for (j = 0; j < 53; j++) rule = rule "-"
  printf "%s\r\n", rule
  printf "FOLVANE upload list, written by upload_awk.awk\r\n"
}

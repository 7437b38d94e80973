# Log records for the end-to-end scripts that prepare a log file: source it,
# then `qso NR TIME BAND CALL` prints one 55-byte QSO record (6 June 2026,
# RST 599 both ways, province NH, CW, 1 point) on standard output.

# One field of a QSO record: length byte, text, zeros up to the size.
field() {
  local length i
  printf -v length '%03o' "${#1}"
  printf "\\$length%s" "$1"
  for ((i = ${#1}; i < $2; i++)); do printf '\0'; done
}
qso() { # nr time band call
  field "$(printf '%4d' "$1")" 4
  field 060626 6
  field "$2" 4
  field "$3" 3
  field "$4" 14
  field 599 3
  field 599 3
  field NH 2
  field "CW " 3
  field "" 2
  printf '\001'
}

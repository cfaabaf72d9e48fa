#!/usr/bin/env bash
# Runs the real program in a copy of the example files with piped answers and checks its exit
# status and key lines. Usage: run_binary.sh PROGRAM EXAMPLES_DIR CASE [RUNNER...]
# A Windows program runs through RUNNER (Wine): its text-mode output has CR LF line ends, which
# are checked and then read as LF, and its paths are the Windows form of the same folder.
set -u
program=$1
examples=$2
case_name=$3
runner=("${@:4}")
windows=false
[[ $program == *.exe ]] && windows=true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/example files"  # a working directory whose path holds a blank
cp "$examples"/*.dat "$work/example files/"
cd "$work/example files"
folder=$PWD
sep=/
if $windows; then
  folder=$("${runner[@]}" winepath.exe -w "$PWD" | tr -d '\r')
  sep='\'
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# crlf_to_lf FILE: fails unless every line of FILE ends in CR LF, and leaves LF line ends.
crlf_to_lf() {
  perl -0777 -ne 'exit(/(?<!\r)\n/ ? 1 : 0)' "$1" || fail "$(basename "$1") has a line without CR LF"
  sed -i 's/\r$//' "$1"
}
# run ANSWERS [ARGS...]: the program's output in out.txt and err.txt, its status in $status.
run() {
  local answers=$1
  shift
  printf '%b' "$answers" | "${runner[@]}" "$program" "$@" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  if $windows; then
    crlf_to_lf "$work/out.txt"
    crlf_to_lf "$work/err.txt"
  fi
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_line() { grep -qxF -- "$1" "$work/out.txt" || fail "no line [$1]"; }
expect_err() { grep -qxF -- "$1" "$work/err.txt" || fail "no error line [$1]"; }
# The memory cases: the address-space limit (KiB) a run must keep within.
memory_limit=262144
needs_memory_limit() {
  if [ -n "${RIVO_SANITIZED:-}" ]; then
    echo "skipped: AddressSanitizer cannot run under an address-space limit"
    exit 77
  fi
  if $windows; then
    echo "skipped, Linux only: Wine cannot run under an address-space limit"
    exit 77
  fi
}
# screen_fails HOW REASON: the session on a screen that cannot be written (HOW: full, closed or
# gone, a pipe whose reader has left) stops at once with the reason and status 2.
screen_fails() {
  if $windows; then
    echo "skipped, Linux only: /dev/full, a closed descriptor and a reader that leaves a pipe"
    exit 77
  fi
  case $1 in
    full) printf '0\n\n\n' | "$program" >/dev/full 2>"$work/err.txt" ;;
    closed) printf '0\n\n\n' | "$program" >&- 2>"$work/err.txt" ;;
    gone) printf '0\n\n\n' | "$program" 2>"$work/err.txt" | head -c 1 >/dev/null ;;
  esac
  status=${PIPESTATUS[1]}
  expect_status 2
  [ "$(cat "$work/err.txt")" = "Error: cannot write to standard output ($2)" ] ||
    fail "standard error holds [$(cat "$work/err.txt")]"
}
expect_end() {
  [ "$(tail -c ${#1} "$work/out.txt")" = "$1" ] || fail "output does not end with [$1]"
}

case $case_name in
  quit)
    # Arguments are ignored; 0 in the listing offers X, and Enter quits.
    run '0\n\n\n' --help ignored.dat
    expect_status 0
    expect_line '  Data file name <Enter> or "X" to quit: [X] '
    expect_line '  Your system meets the minimum 64-bit Windows requirement.'
    expect_end 'Press <enter> to quit: '
    grep -qF ignored "$work/out.txt" && fail "an argument was used"
    [ -f DirContents.txt ] || fail "no DirContents.txt"
    $windows && crlf_to_lf DirContents.txt
    grep -qxF noncompetitive.dat DirContents.txt || fail "noncompetitive.dat not listed"
    [ ! -s "$work/err.txt" ] || fail "unexpected error output"
    ;;
  fit)
    # A typed name without a point gets ".dat"; the example file is fitted to the end.
    run '0\nnoncompetitive\ny\n\n'
    expect_status 0
    expect_line " DATA FILE PATH NAME: $folder$sep"noncompetitive.dat
    expect_line '  You selected to fit model # 4 to the data.'
    expect_line '  NONCOMPETITIVE INHIBITION MODEL'
    expect_line ' Model equation: Y=(P2*X1/(C1+X2/P3))/(X1+P1)'
    expect_line '  1.000000E-01  1.000000E-01  1.000000E-01'
    expect_line '  1.000000E+03  1.000000E+03  1.000000E+03'
    expect_line ' Data points:          35'
    expect_line ' Parameters:           3'
    expect_line ' Final parameters, standard errors, and 95% CL:'
    expect_end 'Press <enter> to quit: '
    [ ! -s "$work/err.txt" ] || fail "unexpected error output"
    ;;
  stop)
    # A name the dialogue finds (an absolute path) but the import, which puts the working
    # directory in front of it, does not: the whole program stops.
    typed=$folder$sep"noncompetitive.dat"
    run "0\n${typed//\\/\\\\}\n"  # printf %b reads a backslash as an escape
    expect_status 0
    expect_line 'No data file was found! STOP'
    expect_err 'STOP EXECUTION'
    ;;
  end_of_input)
    run '1\n'
    expect_status 2
    [ -s "$work/err.txt" ] || fail "no error report"
    ;;
  no_working_directory)
    # A working directory deleted under the program: a message and status 2, no abort.
    if $windows; then
      echo "skipped, Linux only: Windows does not delete a folder that a program works in"
      exit 77
    fi
    mkdir "$work/gone"
    (cd "$work/gone" && rmdir "$work/gone" && printf '0\n\n\n' | "$program" \
      >"$work/out.txt" 2>"$work/err.txt")
    status=$?
    expect_status 2
    expect_err 'Error: the working directory cannot be used (No such file or directory)'
    ;;
  long_keyboard_line)
    # A 1 GiB answer costs no more memory than the three characters the selection reads.
    needs_memory_limit
    (ulimit -v $memory_limit && head -c 1073741824 /dev/zero | "$program" \
      >"$work/out.txt" 2>"$work/err.txt")
    status=$?
    expect_status 2
    expect_line 'Error: Not a valid data file number!'
    expect_err 'Error: end of keyboard input'
    ;;
  huge_data_file)
    # A 2 GiB (sparse) data file is refused unread, and the session goes on.
    needs_memory_limit
    mkdir "$work/huge"
    cd "$work/huge"
    printf '1\n0.5 10\n0.01 0.01\n100 100\n1 5\n' >huge.dat
    truncate -s 2G huge.dat
    (ulimit -v $memory_limit && printf '1\n\n0\n\n\n' | "$program" \
      >"$work/out.txt" 2>"$work/err.txt")
    status=$?
    expect_status 0
    expect_line ' The data file is larger than 16 MiB (16777216 bytes) and is not read.'
    expect_end 'Press <enter> to quit: '
    ;;
  screen_full) screen_fails full 'No space left on device' ;;
  screen_closed) screen_fails closed 'Bad file descriptor' ;;
  screen_pipe_gone) screen_fails gone 'Broken pipe' ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "--- output ---"
  tail -n 40 "$work/out.txt"
  echo "--- errors ---"
  cat "$work/err.txt"
  exit 1
fi
echo "$case_name: ok"

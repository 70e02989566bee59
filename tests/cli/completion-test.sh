#!/usr/bin/env bash
# The installed bash completion, made from twinlex-cli's option table, completes its long options
# (every one --help tells) and their values.
# Usage: completion-test.sh COMPLETION_FILE FOLDER_OF_TWINLEX_CLI
set -uo pipefail
completion=$1 folder=$2
fail() { echo "completion-test: $*" >&2; exit 1; }
main=/usr/share/bash-completion/bash_completion
[ -r "$main" ] || fail "bash-completion is not installed (scripts/install-deps.sh)"

PATH="$folder:$PATH"
# shellcheck source=/dev/null
source "$main"
# shellcheck source=/dev/null
source "$completion"
registration=$(complete -p twinlex-cli) || fail "the file registers no completion for twinlex-cli"
function=${registration#*-F }
function=${function%% *}

# What the completion offers for the last word of a command line, sorted, on one line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" twinlex-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

status=0
check() {
  local expected=$1; shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "completion-test: '$*' offers '$got', expected '$expected'" >&2
    status=1
  fi
}
check "--ignore-case --ignore-space-change " twinlex-cli --ig
check "--ignore-case --ignore-space-change " twinlex-cli -q a.txt --ig
check "--ignore-case " twinlex-cli --ignore-c
check "--counts " twinlex-cli --cou
check "--normalize= " twinlex-cli --norm
check "--final-empty-line " twinlex-cli --fin
check "--no-excluded --no-joined " twinlex-cli --no-
check "--verbose --version " twinlex-cli --ver
check "--utf8 " twinlex-cli --u
check "--memory-limit " twinlex-cli --mem
check "--temp-dir " twinlex-cli --te
check "--items= " twinlex-cli --it
check "--ignore-case --ignore-space-change --items= " twinlex-cli --i
check "" twinlex-cli --zzz
check "comma lines words " twinlex-cli --items ""
check "words " twinlex-cli --items=w
check "nfc nfkc " twinlex-cli --normalize=nf
check "unicode " twinlex-cli --ignore-case=u
check "duplicates " twinlex-cli -p dup
check "joined joined-with-duplicates-once joined-without-duplicates " twinlex-cli --print jo
check "" twinlex-cli --memory-limit ""
check "--chars --counts --csv " twinlex-cli --c
check "--delimiter " twinlex-cli --del
# A LIST, a character and a pattern are not completed, nor taken for file names.
check "" twinlex-cli --field ""
check "" twinlex-cli --chars ""
check "" twinlex-cli --delimiter ""
check "" twinlex-cli --key-pattern ""
check "" twinlex-cli --threads ""

# Every long option --help tells is offered.
offered=" $(offers twinlex-cli --) "
for option in $(twinlex-cli --help | grep -oE -- '--[a-z0-9]+(-[a-z0-9]+)*' | sort -u); do
  if [[ $offered != *" $option "* && $offered != *" $option= "* ]]; then
    echo "completion-test: --help tells $option, the completion does not offer it" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "completion-test: all completions as expected"
exit $status

# bash completion for vornak.
#
# Installed as share/bash-completion/completions/vornak, where the
# bash-completion package loads it on first use; or source it from ~/.bashrc.
#
# The options of each command are read from `vornak COMMAND --help` (once per
# shell and command), so they stay those of the vornak being completed. An
# option whose value is a FILE completes file names, as do the CAPTURE and
# FILE arguments; the options with a fixed set of values complete those.

# The options of a command into _vornak_options_text, one a line: NAME TYPE,
# TYPE empty for a flag; POSITIONAL when the command takes arguments. It is
# called in the completing shell itself (not in a subshell) so that what it
# learns stays in the cache. Each help line of an option starts with two spaces, its names and its
# value's type, then two spaces or more before the description:
#   "  -o,--output FILE REQUIRED   Write ..."
_vornak_options() {
    local program=$1
    shift
    local key="$program $*" options
    if [[ -n ${_vornak_option_cache[$key]+set} ]]; then
        _vornak_options_text=${_vornak_option_cache[$key]}
        return
    fi
    options=$(
        "$program" "$@" --help 2>/dev/null | awk '
            /^[A-Z][A-Za-z]*:$/ { section = $0; next }
            /^  -/ && section == "Options:" {
                head = substr($0, 3)
                split_at = index(head, "  ")
                if (split_at) head = substr(head, 1, split_at - 1)
                n = split(head, words, " ")
                # A value type is upper case before any "=" ("FILE", "0|1",
                # "BASE=hex"); a long name runs into its description with
                # one space ("--follow,--no-follow{false} Write ..."), and
                # "Excludes:" or "Needs:" follow a flag.
                type = n > 1 ? words[2] : ""
                bare = type
                sub(/=.*/, "", bare)
                if (bare ~ /[a-z]/ || type ~ /:$/) type = ""
                count = split(words[1], names, ",")
                for (i = 1; i <= count; i++) {
                    # "--no-follow{false}": the name without the default CLI11 shows.
                    sub(/\{[^}]*\}$/, "", names[i])
                    print names[i], type
                }
            }
            /^  [^ -]/ && section == "Positionals:" { print "POSITIONAL", "" }'
    )
    # A vornak that could not be run is asked again at the next attempt.
    [[ -n $options ]] && _vornak_option_cache[$key]=$options
    _vornak_options_text=$options
}

# The names of simulate's sessions into _vornak_sessions_text, read from
# its help ("  NAME: what it holds" under "Sessions"), once per shell.
_vornak_sessions() {
    if [[ -z ${_vornak_sessions_text-} ]]; then
        _vornak_sessions_text=$("$1" simulate --help 2>/dev/null | awk '
            /^Sessions/ { listing = 1; next }
            listing && /^  [a-z0-9-]+: / { sub(/:.*/, ""); print $1; next }
            listing && !/^  / { listing = 0 }')
    fi
    [[ -n $_vornak_sessions_text ]]
}

# A glob of the word, quoted so that its own '*', '?' and '[' are literal,
# rather than compgen's lines: a file name may hold spaces, '*' or a line
# feed, which would split one name into two candidates.
_vornak_files() {
    compopt -o filenames 2>/dev/null
    local word=$1 home="" file
    # "~/x" completes as the shell would expand it, and is offered as typed.
    if [[ $word == "~/"* ]]; then
        home=$HOME
        word=${HOME}${word:1}
    fi
    COMPREPLY=()
    for file in "$word"*; do
        [[ -e $file || -L $file ]] || continue
        [[ -n $home ]] && file="~${file:${#home}}"
        COMPREPLY+=("$file")
    done
}

_vornak_words() { # _vornak_words "WORD..." CURRENT
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_vornak() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]:-vornak}
    # A command typed as ~/bin/vornak runs as the shell would run it.
    [[ $program == "~"* ]] && program=${HOME}${program:1}
    COMPREPLY=()

    # The command and, for settings, its subcommand: the first words that
    # are not options.
    local command="" sub="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        local word=${COMP_WORDS[i]}
        [[ $word == -* ]] && continue
        if [[ -z $command ]]; then
            case $word in
            plugin | info | decode | rf | check | settings | simulate | view) command=$word ;;
            esac
        elif [[ $command == settings && -z $sub ]]; then
            case $word in
            show | save) sub=$word ;;
            esac
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _vornak_words "-h --help -V --version" "$cur"
        else
            _vornak_words "plugin info decode rf check settings simulate view" "$cur"
        fi
        return 0
    fi
    if [[ $command == settings && -z $sub ]]; then
        if [[ $cur == -* ]]; then
            _vornak_words "-h --help" "$cur"
        else
            _vornak_words "show save" "$cur"
        fi
        return 0
    fi

    # --option=value: bash splits the word at '=' (COMP_WORDBREAKS), so the
    # option is the word before the '='.
    local option=$prev
    if [[ $cur == "=" ]]; then
        option=$prev
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local -a words
    # shellcheck disable=SC2086
    _vornak_options "$program" $command $sub
    mapfile -t words <<<"$_vornak_options_text"
    local names="" type="" positional="" entry
    for entry in "${words[@]}"; do
        [[ -n $entry ]] || continue
        local name=${entry%% *} value=${entry#* }
        [[ $entry == *" "* ]] || value=""
        if [[ $name == POSITIONAL ]]; then
            positional=yes
            continue
        fi
        names+="$name "
        [[ $name == "$option" ]] && type=$value
    done

    # The value of the option before the cursor.
    if [[ $option == -* && -n $type ]]; then
        case $option in
        --format) _vornak_words "vcd sr bin csv" "$cur" ;;
        --base) _vornak_words "hex dec bin ascii" "$cur" ;;
        --mode) _vornak_words "0 1 2 3" "$cur" ;;
        --cpol | --cpha) _vornak_words "0 1" "$cur" ;;
        --units) _vornak_words "s us fc etu" "$cur" ;;
        --dir) _vornak_words "tx rx" "$cur" ;;
        --color) _vornak_words "auto always never" "$cur" ;;
        --protocol) _vornak_words "ISO15693 ISO14443A ISO14443B FeliCa unknown" "$cur" ;;
        --fail-on) _vornak_words "blocker major minor" "$cur" ;;
        --iso-control) _vornak_words "iso15693 iso14443a iso14443b felica" "$cur" ;;
        --session) _vornak_sessions "$program" && _vornak_words "$_vornak_sessions_text" "$cur" ;;
        *) [[ $type == FILE ]] && _vornak_files "$cur" ;;
        esac
        return 0
    fi

    if [[ $cur == -* ]]; then
        _vornak_words "$names" "$cur"
    elif [[ -n $positional ]]; then
        _vornak_files "$cur"
    fi
    return 0
}

declare -gA _vornak_option_cache 2>/dev/null || declare -A _vornak_option_cache
complete -F _vornak vornak

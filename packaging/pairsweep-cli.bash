# bash completion for pairsweep-cli: options, extensions after -e, folders
# everywhere else. Plain compgen, so that it works without the
# bash-completion package's helpers.
_pairsweep_cli()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local i

    # After "--" every word is a folder, one that starts with "-" included;
    # a "--" that follows -e is an extension.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- && ${COMP_WORDS[i-1]} != -e && ${COMP_WORDS[i-1]} != --extension ]]; then
            _pairsweep_cli_folders
            return
        fi
    done

    case $previous in
        -e|--extension)
            COMPREPLY=($(compgen -W '3FR ARW CR2 CR3 CRW DCR DNG ERF IIQ K25 KDC MEF MOS MRW NEF NRW ORF PEF RAF RAW RW2 RWL SR2 SRF SRW X3F' -- "$current"))
            return
            ;;
    esac
    case $current in
        -*)
            COMPREPLY=($(compgen -W '-e --extension --any-raw -i --ignore-case --orphans -r --subfolders -v --verbose -0 --null --delete --trash --yes --help --version' -- "$current"))
            ;;
        *)
            _pairsweep_cli_folders
            ;;
    esac
}

_pairsweep_cli_folders()
{
    # One folder a line, so that names with blanks stay whole.
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "${COMP_WORDS[COMP_CWORD]}"))
}
complete -F _pairsweep_cli pairsweep-cli

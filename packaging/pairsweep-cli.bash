# bash completion for pairsweep-cli: options, extensions after -e, folders
# everywhere else. Plain compgen, so that it works without the
# bash-completion package's helpers.
_pairsweep_cli()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}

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
            # One folder a line, so that names with blanks stay whole.
            local IFS=$'\n'
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$current"))
            ;;
    esac
}
complete -F _pairsweep_cli pairsweep-cli

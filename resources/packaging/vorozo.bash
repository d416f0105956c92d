# bash completion for vorozo: its verbs, each verb's options, and menu names
# from the data folder where a verb takes one.

_vorozo_menus()
{
    local dir
    dir=$(sed -n 's/^DataDir=//p' "${XDG_CONFIG_HOME:-$HOME/.config}/Vorozo/Vorozo.conf" 2>/dev/null)
    dir=${dir:-$HOME}/ZedovaDaze
    local f
    for f in "$dir"/*.plist; do
        [ -e "$f" ] || continue
        f=${f##*/}
        printf '%s\n' "${f%.plist}"
    done
}

_vorozo()
{
    local cur prev verb
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    verb=${COMP_WORDS[1]}

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "popup add list import export doctor help --help --version" -- "$cur"))
        return
    fi
    case $verb in
    popup)
        case $prev in
        --action) COMPREPLY=($(compgen -W "1 2 4 8 16 3 5 7 31" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "--action --help" -- "$cur")) ;;
        esac
        ;;
    add)
        case $prev in
        --to) COMPREPLY=($(compgen -W "common app" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "--to --help -" -- "$cur")) ;;
        esac
        ;;
    list)
        [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "$(_vorozo_menus) --help" -- "$cur"))
        ;;
    import)
        case $prev in
        --to) COMPREPLY=($(compgen -W "$(_vorozo_menus)" -- "$cur")) ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--to --help" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
        esac
        ;;
    export)
        case $COMP_CWORD in
        2) COMPREPLY=($(compgen -W "$(_vorozo_menus) --help" -- "$cur")) ;;
        4) COMPREPLY=($(compgen -d -- "$cur")) ;;
        esac
        ;;
    doctor)
        [ "$prev" = --wait ] || COMPREPLY=($(compgen -W "--wait --help" -- "$cur"))
        ;;
    help)
        [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "popup add list import export doctor" -- "$cur"))
        ;;
    esac
}
complete -o filenames -F _vorozo vorozo

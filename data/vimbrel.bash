# bash completion for vimbrel                                       -*- shell-script -*-

_vimbrel()
{
    local cur prev words cword
    _init_completion -s || return

    local command=""
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'capture open editor quit ocr demo join' -- "$cur"))
        fi
        return
    fi

    case $command in
        capture)
            if [[ $prev == --delay ]]; then
                COMPREPLY=($(compgen -W '3 5 10' -- "$cur"))
            elif ((cword == i + 1)); then
                COMPREPLY=($(compgen -W 'area window screen' -- "$cur"))
            elif ((cword == i + 2)); then
                COMPREPLY=($(compgen -W '--delay' -- "$cur"))
            fi
            ;;
        open | ocr)
            _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|bmp|BMP|webp|WEBP|tif|TIF|tiff|TIFF)'
            ;;
        demo)
            if [[ $prev == --output ]]; then
                _filedir png
            elif ((cword == i + 1)); then
                COMPREPLY=($(compgen -W '--output' -- "$cur"))
            fi
            ;;
        join)
            if [[ $prev == --output ]]; then
                _filedir png
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--output' -- "$cur"))
            else
                _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG)'
            fi
            ;;
    esac
} &&
    complete -F _vimbrel vimbrel

# ex: filetype=sh

#!/usr/bin/env bash
# Every relative link in the project's Markdown files resolves: in each tracked *.md file, every [text](target),
# every reference definition ([name]: target) and every <img src="target"> outside code names a file or folder of
# the project, relative to the Markdown file (a target starting with / from the project's top folder), and a
# #anchor into a Markdown file (or within the same file) names one of its headings as GitHub makes their anchors
# (or an HTML name="..." / id="..."). Web addresses (http, https, mailto) are not followed. Headings are the
# "# Title" kind; underlined headings are not read. Prints each broken link as FILE:LINE and ends with 1;
# when all resolve it prints "links: N relative links in M files resolve".
set -euo pipefail
cd "$(dirname "$0")/../.."
export LC_ALL=C.UTF-8
top=$(pwd -P)

# The Markdown files: those git tracks, or every one outside the build folders when this is no git checkout.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.md')
else
    while IFS= read -r -d '' f; do files+=("${f#./}"); done \
        < <(find . \( -path ./.git -o -path './build*' \) -prune -o -name '*.md' -type f -print0)
fi

# Prints "LINE<TAB>TARGET" for each link of a Markdown file, outside fenced code and inline code spans.
links_of() {
    awk -v q="'" '
        BEGIN { img = "<img[^>]*[ \t]src=(\"[^\"]*\"|" q "[^" q "]*" q ")" }
        fence == "" && /^[ \t]*(```|~~~)/ { fence = substr($0, match($0, /[`~]/), 3); next }
        fence != "" { if (index($0, fence) && $0 ~ /^[ \t]*(```|~~~)[ \t]*$/) fence = ""; next }
        {
            s = $0
            gsub(/`[^`]*`/, "", s)
            if (match(s, /^[ \t]*\[[^]]+\]:[ \t]*[^ \t]+/)) {
                t = substr(s, RSTART, RLENGTH); sub(/^[ \t]*\[[^]]+\]:[ \t]*/, "", t)
                print FNR "\t" t
                next
            }
            rest = s
            while (match(rest, /\]\([^)]*\)/)) {
                print FNR "\t" substr(rest, RSTART + 2, RLENGTH - 3)
                rest = substr(rest, RSTART + RLENGTH)
            }
            rest = s
            while (match(rest, img)) {
                t = substr(rest, RSTART, RLENGTH); sub(/.*src=/, "", t)
                print FNR "\t" substr(t, 2, length(t) - 2)
                rest = substr(rest, RSTART + RLENGTH)
            }
        }' "$1"
}

# Prints the anchors a Markdown file offers: its headings' GitHub slugs (lower case, no punctuation but - and _,
# each blank a -, a repeated slug numbered -1, -2, ...) and the names and ids of its HTML elements.
anchors_of() {
    awk '
        fence == "" && /^[ \t]*(```|~~~)/ { fence = substr($0, match($0, /[`~]/), 3); next }
        fence != "" { if (index($0, fence) && $0 ~ /^[ \t]*(```|~~~)[ \t]*$/) fence = ""; next }
        /^ ? ? ?#+([ \t]|$)/ && match($0, /#+/) && RLENGTH <= 6 {
            h = $0
            sub(/^[ \t]*#+[ \t]*/, "", h); sub(/[ \t]+#+[ \t]*$/, "", h); sub(/[ \t]+$/, "", h)
            print "H\t" h
        }
        {
            s = $0
            while (match(s, /(name|id)="[^"]+"/)) {
                t = substr(s, RSTART, RLENGTH); sub(/^[a-z]+="/, "", t)
                print "A\t" substr(t, 1, length(t) - 1)
                s = substr(s, RSTART + RLENGTH)
            }
        }' "$1" |
        sed -E '/^H\t/{ s/^H\t//; s/!?\[([^]]*)\]\([^)]*\)/\1/g; s/<[^>]*>//g; s/.*/\L&/
                       s/[^[:alnum:] _-]//g; s/ /-/g; s/^/H\t/ }' |
        awk -F '\t' '$1 == "A" { print $2; next } { n = seen[$2]++; print (n ? $2 "-" n : $2) }'
}

# Decodes %XX escapes in a link target.
percent_decode() {
    local s=${1//\\/\\\\}
    printf '%b' "${s//%/\\x}"
}

declare -A anchors=()
checked=0
broken=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    dir=$(dirname "$f")
    while IFS=$'\t' read -r line target; do
        # <target with blanks>, or a target followed by a title
        if [[ $target == \<* ]]; then
            target=${target#<}
            target=${target%%>*}
        else
            target=${target%%[[:space:]]*}
        fi
        case $target in
            '' | http://* | https://* | mailto:*) continue ;;
        esac
        checked=$((checked + 1))
        path=${target%%#*}
        anchor=
        [[ $target == *#* ]] && anchor=${target#*#}
        path=$(percent_decode "$path")
        if [ -z "$path" ]; then
            resolved=$top/$f
        elif [[ $path == /* ]]; then
            resolved=$(realpath -m -s -- "$top$path")
        else
            resolved=$(realpath -m -s -- "$top/$dir/$path")
        fi
        if [[ $resolved != "$top" && $resolved != "$top"/* ]]; then
            echo "$f:$line: $target: leads out of the project" >&2
            broken=$((broken + 1))
            continue
        fi
        if [ ! -e "$resolved" ]; then
            echo "$f:$line: $target: no such file or folder" >&2
            broken=$((broken + 1))
            continue
        fi
        if [ -n "$anchor" ] && [[ $resolved == *.md ]] && [ -f "$resolved" ]; then
            if [ -z "${anchors[$resolved]+set}" ]; then
                anchors[$resolved]=$'\n'$(anchors_of "$resolved")$'\n'
            fi
            anchor=$(percent_decode "$anchor")
            if [[ ${anchors[$resolved]} != *$'\n'"$anchor"$'\n'* ]]; then
                echo "$f:$line: $target: no heading with the anchor #$anchor in ${resolved#"$top"/}" >&2
                broken=$((broken + 1))
            fi
        fi
    done < <(links_of "$f")
done

if [ "$broken" -gt 0 ]; then
    echo "links: $broken of $checked relative links in ${#files[@]} files are broken" >&2
    exit 1
fi
echo "links: $checked relative links in ${#files[@]} files resolve"

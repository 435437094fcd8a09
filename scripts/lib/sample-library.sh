# A sample library for checks and benchmarks that need more packages than tools/samples holds: books laid out as
# real libraries are (each in a folder of its own, every package named OEBPS/content.opf), made from the samples'
# own files. Sourced; needs the repository's top folder as the current directory or in ZEMBRIX_ROOT.

# sample_library DIR COUNT [BROKEN-EVERY]: writes COUNT books under DIR ("Shelf S/Book N/OEBPS/content.opf", eight
# shelves); every BROKEN-EVERY-th book (default 7) is broken, in turn in one of three ways the compiler reports:
# a chapter missing from the manifest, no spine, not well-formed XML.
sample_library() {
    local dir=$1 count=$2 every=${3:-7}
    local samples=${ZEMBRIX_ROOT:-.}/tools/samples
    local good="$samples/Library/Book One/OEBPS" bad="$samples/Library/Book Two/OEBPS"
    local i book kind
    for ((i = 1; i <= count; i++)); do
        book="$dir/Shelf $((i % 8))/Book $i/OEBPS"
        mkdir -p "$book"
        if ((i % every != 0)); then
            cp -r "$good/." "$book/"
            continue
        fi
        kind=$(((i / every) % 3))
        case $kind in
        0) cp -r "$bad/." "$book/" ;;
        1)
            cp -r "$good/." "$book/"
            sed -i '/<spine>/,/<\/spine>/d' "$book/content.opf"
            ;;
        2)
            cp -r "$good/." "$book/"
            sed -i 's#</metadata>#</manifest>#' "$book/content.opf"
            ;;
        esac
    done
}

# Sourced by the bench scripts: generate FILE SEED OFFSET writes $lines lines of about 37 bytes,
# half of each list in the other, repeats inside each, mixed letter case and a few words per line
# (so words mode has work too). A file already there is kept.
generate() {  # FILE SEED OFFSET
    [[ -s $1 ]] && return
    echo "generating $1 ..." >&2
    awk -v n="$lines" -v seed="$2" -v offset="$3" 'BEGIN {
        srand(seed)
        for (i = 0; i < n; i++) {
            k = int(rand() * n * 1.5) + (rand() < 0.5 ? 0 : offset)
            printf "entry %010d of %s list %05d\n", k, (k % 3 ? "the" : "THE"), k % 50000
        }
    }' > "$1"
}

#!/bin/sh
# A program's --help and its manual page say the same: every option --help lists is an item of
# the page's OPTIONS, and no other; each item gives the ranges and defaults its --help gives, in the
# same words; and the page's footer carries the release date.
# Usage: man_page_matches_help.sh PROGRAM MANUAL_PAGE RELEASE_DATE
set -eu
program=$1
page=$2
release_date=$3
tab=$(printf '\t')

# One line per option: its long name, a tab, and its help on one line. An option's first line is
# indented by two spaces ("  --name ...", "  -h, --help ..." and CLI11's "  -h,--help ..."), the
# rest of its help by more.
help_entries() {
    timeout 30 "$program" --help | awk '
        function flush() { if (name != "") print name "\t" text; name = "" }
        /^  -/ { flush(); match($0, /--[a-z][a-z0-9-]*/); name = substr($0, RSTART, RLENGTH)
                 text = $0; next }
        /^   / { text = text " " $0; next }
        { flush() }
        END { flush() }'
}

# The same for each item of the page's OPTIONS: the line after its .TP names it, and its text runs
# to the next paragraph, with the roff escapes and the font requests' names taken out.
page_entries() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" |
        sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\&//g; s/\\ / /g; s/\\(lq/"/g; s/\\(rq/"/g' |
        awk '
            function flush() { if (name != "") print name "\t" text; name = "" }
            /^\.(TP|PP|SH)/ { flush(); named = /^\.TP/; next }
            named { match($0, /--[a-z][a-z0-9-]*/); name = substr($0, RSTART, RLENGTH)
                    text = ""; named = 0; next }
            { sub(/^\.[A-Z]+ /, ""); gsub(/"/, ""); text = text " " $0 }
            END { flush() }'
}

# The ranges and defaults a text gives, one a line, as every help writes them: "1 to 8",
# "above 0 and at most 1000", "default 60", "default: the host's name".
values_of() {
    number='[0-9]+(\.[0-9]+)?'
    tr -s ' ' | grep -oE "above $number and at most $number|$number to $number|default:? [^;)]*" |
        sort -u || true
}

# The text an entry list gives for an option.
text_of() {
    grep "^$1$tab" | cut -f 2-
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
help_entries >"$work/help"
page_entries >"$work/page"
cut -f 1 "$work/help" | sort -u >"$work/helped"
cut -f 1 "$work/page" | sort -u >"$work/listed"
if [ ! -s "$work/helped" ] || [ ! -s "$work/listed" ]; then
    echo "no options found in $program --help or in $page" >&2
    exit 1
fi

failed=0
missing_in_page=$(comm -23 "$work/helped" "$work/listed")
missing_in_help=$(comm -13 "$work/helped" "$work/listed")
if [ -n "$missing_in_page" ]; then
    echo "$page lacks:" $missing_in_page >&2
    failed=1
fi
if [ -n "$missing_in_help" ]; then
    echo "$program --help lacks:" $missing_in_help >&2
    failed=1
fi

for option in $(comm -12 "$work/helped" "$work/listed"); do
    helped=$(text_of "$option" <"$work/help" | values_of)
    listed=$(text_of "$option" <"$work/page" | values_of)
    if [ "$helped" != "$listed" ]; then
        printf '%s: --help gives [%s], the manual page [%s]\n' "$option" \
            "$(printf '%s' "$helped" | paste -sd '|')" "$(printf '%s' "$listed" | paste -sd '|')" >&2
        failed=1
    fi
done

footer_date=$(sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)".*/\1/p' "$page")
if [ "$footer_date" != "$release_date" ]; then
    echo "$page: the footer's date is \"$footer_date\", not the release date $release_date" >&2
    failed=1
fi
exit $failed

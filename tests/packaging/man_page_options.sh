#!/bin/sh
# Every option a program's --help lists is an item of its manual page's OPTIONS, and no other:
# a new option cannot ship without its page.
# Usage: man_page_options.sh PROGRAM MANUAL_PAGE
set -eu
program=$1
page=$2

# "  --name ...", "  -h, --help ..." and CLI11's "  -h,--help ...": the long name of each.
help_options() {
    timeout 30 "$program" --help |
        sed -n 's/^ \{1,\}\(-[A-Za-z], \{0,1\}\)\{0,1\}\(--[a-z][a-z0-9-]*\).*/\2/p' | sort -u
}

# The line after each .TP of the OPTIONS section names the item.
page_options() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p;}' | sed 's/\\-/-/g' |
        grep -o -- '--[a-z][a-z0-9-]*' | sort -u
}

helped=$(help_options)
listed=$(page_options)
if [ -z "$helped" ] || [ -z "$listed" ]; then
    echo "no options found in $program --help or in $page" >&2
    exit 1
fi
# Each list's names that the other lacks.
missing_in_page=$(printf '%s\n' "$helped" | grep -vxF -e "$listed" || true)
missing_in_help=$(printf '%s\n' "$listed" | grep -vxF -e "$helped" || true)
if [ -n "$missing_in_page" ]; then
    echo "$page lacks:" $missing_in_page >&2
fi
if [ -n "$missing_in_help" ]; then
    echo "$program --help lacks:" $missing_in_help >&2
fi
[ -z "$missing_in_page" ] && [ -z "$missing_in_help" ]

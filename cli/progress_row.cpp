// Each shorter form of the row is tried in turn until one fits: fields go before the state text
// gives way, since the bar and the bytes say more than the end of a long file name.
#include "cli/progress_row.h"

#include <optional>
#include <string_view>

#include "cli/text_columns.h"

namespace kestrel::cli {

namespace {

constexpr std::string_view ELLIPSIS = "…";

// The label and the state text, two spaces apart.
std::string Head(std::string_view label, std::string_view stateText) {
    std::string head(label);
    if (!head.empty() && !stateText.empty()) {
        head += "  ";
    }
    head += stateText;
    return head;
}

// The first kept fields, as they follow the state text; padded: the state text's column filled.
std::string Tail(const ProgressRow& row, std::size_t kept, bool padded) {
    std::string tail;
    for (std::size_t field = 0; field < kept; ++field) {
        tail += field == 0 ? "" : "  ";
        tail += row.fields[field];
    }
    if (tail.empty()) {
        return tail;
    }
    const std::size_t stateColumns = Columns(row.stateText);
    const std::size_t padding =
        padded && stateColumns < row.stateWidth ? row.stateWidth - stateColumns : 0;
    std::string gap(padding > 0 ? padding + 1 : 2, ' ');
    gap += tail;
    return gap;
}

// text in at most columns: whole, or its first words and an ellipsis; none when not even its first
// word fits.
std::optional<std::string> Shortened(std::string_view text, std::size_t columns) {
    if (Columns(text) <= columns) {
        return std::string(text);
    }
    const std::size_t ellipsis = 1 + Columns(ELLIPSIS);
    if (columns < ellipsis) {
        return std::nullopt;
    }
    std::size_t end = FirstColumns(text, columns - ellipsis).size();
    // A word ends where a space follows it.
    while (end > 0 && text[end] != ' ') {
        --end;
    }
    while (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    std::string shortened(text.substr(0, end));
    shortened += ' ';
    shortened += ELLIPSIS;
    return shortened;
}

}  // namespace

std::string FitRow(const ProgressRow& row, std::size_t columns) {
    for (std::size_t kept = row.fields.size() + 1; kept-- > 0;) {
        for (const bool padded : {true, false}) {
            std::string line = Head(row.label, row.stateText) + Tail(row, kept, padded);
            if (Columns(line) <= columns) {
                return line;
            }
        }
        if (kept > 1) {
            continue;
        }
        const std::string tail = Tail(row, kept, false);
        const std::size_t used = (row.label.empty() ? 0 : Columns(row.label) + 2) + Columns(tail);
        if (used < columns) {
            if (const auto stateText = Shortened(row.stateText, columns - used)) {
                return Head(row.label, *stateText) + tail;
            }
        }
    }
    return Shortened(Head(row.label, row.stateText), columns).value_or(std::string(ELLIPSIS));
}

}  // namespace kestrel::cli

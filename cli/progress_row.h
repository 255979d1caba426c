// A device's row in the live block, fitted to the terminal's width without cutting a word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestrel::cli {

// Texts as the terminal shows them (TerminalLine), so that their columns are what is drawn.
struct ProgressRow {
    // The device: "port 1-1.3, serial 4F2A".
    std::string label;
    std::string stateText;
    // The column the state text is padded to when fields follow, so that rows line up.
    std::size_t stateWidth = 0;
    // After the state text, the most telling first: the bar with the bytes, the rate, the time
    // left.
    std::vector<std::string> fields;
};

// The row in at most columns: whole; else with its least telling fields left out, the last first,
// down to the first; then with its state text shortened at a word's end ("Send File Name : …");
// then without any field, and last the label shortened too. A word is never cut.
std::string FitRow(const ProgressRow& row, std::size_t columns);

}  // namespace kestrel::cli

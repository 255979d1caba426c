// One run of member-to-control exchange: a push writes members into controls, a pull reads back.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

class QProgressBar;

namespace kestrel {

class TemplateDialog;

// The result of reading a number box: its text as an unsigned 32-bit decimal, or nullopt.
std::optional<std::uint32_t> ParseUnsignedDecimal(const QString& text);

class DataExchange {
public:
    DataExchange(TemplateDialog& dialog, bool saveAndValidate);

    bool SaveAndValidate() const { return m_saveAndValidate; }
    // False once a pull met a number box that holds no unsigned number; every exchange after it
    // does nothing, so the members before it are pulled and those after it keep their values.
    bool Succeeded() const { return !m_failed; }

    // Attaches the member to the progress bar control (both directions).
    void Control(int id, QProgressBar*& bar);
    void Text(int id, std::string& value);
    void Number(int id, std::uint32_t& value);
    // For counts that other threads write between pushes; a push reads it whole.
    void Number(int id, std::atomic<std::uint32_t>& value);

private:
    bool PullNumber(int id, std::uint32_t& value);

    TemplateDialog& m_dialog;
    bool m_saveAndValidate;
    bool m_failed = false;
};

}  // namespace kestrel

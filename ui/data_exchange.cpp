// Exchange of texts and unsigned numbers between a dialog's members and its controls.
#include "data_exchange.h"

#include <QProgressBar>
#include <QWidget>

#include "engine/messages.h"
#include "template_dialog.h"

namespace kestrel {

std::optional<std::uint32_t> ParseUnsignedDecimal(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const QChar character : trimmed) {
        // ASCII digits only: a sign, a separator or an inner space refuses the whole text, while
        // leading zeros pass, so "007" gives 7.
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(character.unicode() - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // 4294967295 passes, 4294967296 is refused.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

DataExchange::DataExchange(TemplateDialog& dialog, bool saveAndValidate)
    : m_dialog(dialog), m_saveAndValidate(saveAndValidate) {}

void DataExchange::Control(int id, QProgressBar*& bar) {
    // Looked up only while the pointer is null; a missing control or one of another class leaves
    // it null, so users of the bar must check.
    if (!m_failed && bar == nullptr) {
        bar = qobject_cast<QProgressBar*>(m_dialog.GetDlgItem(id));
    }
}

void DataExchange::Text(int id, std::string& value) {
    if (m_failed) {
        return;
    }
    if (m_saveAndValidate) {
        value = m_dialog.GetDlgItemText(id).toStdString();
    } else {
        m_dialog.SetDlgItemText(id, QString::fromStdString(value));
    }
}

void DataExchange::Number(int id, std::uint32_t& value) {
    if (m_failed) {
        return;
    }
    if (m_saveAndValidate) {
        PullNumber(id, value);
    } else {
        m_dialog.SetDlgItemText(id, QString::number(value));
    }
}

void DataExchange::Number(int id, std::atomic<std::uint32_t>& value) {
    if (m_failed) {
        return;
    }
    if (m_saveAndValidate) {
        // Pulled into a local copy and stored only on success, so a refused text leaves the shared
        // count as it was.
        std::uint32_t pulled = value.load(std::memory_order_relaxed);
        if (PullNumber(id, pulled)) {
            value.store(pulled, std::memory_order_relaxed);
        }
    } else {
        m_dialog.SetDlgItemText(id, QString::number(value.load(std::memory_order_relaxed)));
    }
}

bool DataExchange::PullNumber(int id, std::uint32_t& value) {
    const auto parsed = ParseUnsignedDecimal(m_dialog.GetDlgItemText(id));
    if (!parsed) {
        m_failed = true;
        m_dialog.ApplicationMessageBox(TEXT_NOT_A_NUMBER);
        if (QWidget* control = m_dialog.GetDlgItem(id)) {
            control->setFocus();
        }
        return false;
    }
    value = *parsed;
    return true;
}

}  // namespace kestrel

// The thin window layer: a Qt dialog built from a template, with controls addressed by id,
// member exchange, timers by id, boxes owned by the window and a menu in place of the system menu.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include <QDialog>
#include <QMessageBox>

#include "dialog_template.h"
#include "dialog_units.h"

class QAction;
class QMenu;

namespace kestrel {

class DataExchange;

// The application's name for its boxes: the program file's name without its extension.
QString ApplicationTitle();
// The font a template asks for, with a Korean-capable stand-in when it is not installed.
QFont DialogFont(const DialogTemplate& dialogTemplate);

class TemplateDialog : public QDialog {
public:
    explicit TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Creates the controls and runs OnInitDialog, once; DoModal calls it before the window shows.
    void Create();
    // Runs the window modally until it ends; its end result (IDOK, IDCANCEL, ...).
    int DoModal();

    // false: every member into its control; true: every control into its member. False when a
    // pull stopped at a number box that holds no unsigned number (after prompting the operator).
    bool UpdateData(bool saveAndValidate = true);

    // The control with this id, or null (labels and frames share IDC_STATIC and have none).
    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void EnableControl(int id, bool enable);
    bool IsTimerRunning(std::uint32_t timerId) const { return m_timers.contains(timerId); }

    // The pixel sizes of 4 × 8 dialog units in this window's font.
    DialogBaseUnits BaseUnits() const { return m_baseUnits; }

    // A box owned by this window with an OK button; returns when it is closed. A modal box blocks
    // the window meanwhile; a modeless one leaves it usable, so that it can be closed. A tag marks
    // the box as one of a group (a download's row) that CloseBoxesTagged closes together.
    enum class BoxMode { Modal, Modeless };
    void MessageBox(std::string_view text, std::string_view title, QMessageBox::Icon icon,
                    BoxMode mode = BoxMode::Modal, std::optional<int> tag = std::nullopt);
    // Closes, as if answered, every box of MessageBox that is up and carries this tag.
    void CloseBoxesTagged(int tag);
    // The application's standard box: warning icon, OK button, the application's title.
    void ApplicationMessageBox(std::string_view text);
    // A question owned by this window with Yes and No, No the default, that returns at once and
    // leaves the window usable and its loop running (ticks and the downloads' calls and boxes go
    // on). onYes runs on the window's thread once Yes is chosen; No, Escape and CloseOwnedDialogs
    // do nothing more. The box deletes itself once closed.
    QMessageBox* AskLeavingWindowRunning(std::string_view text, std::string_view title,
                                         std::function<void()> onYes);

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& exchange);
    // A button with this id was clicked; IDOK and IDCANCEL end the window by default.
    virtual void OnCommand(int id);
    virtual void OnTimer(std::uint32_t timerId);
    // An item of the window's menu was chosen.
    virtual void OnSysCommand(unsigned commandId);
    // Pulls every member and, if that succeeds, ends the window with IDOK.
    virtual void OnOK();
    // Ends the window with IDCANCEL, without a pull.
    virtual void OnCancel();

    // Starts, or restarts, the timer with this id; its ticks reach OnTimer(id).
    void SetTimer(std::uint32_t timerId, std::chrono::milliseconds period);
    void KillTimer(std::uint32_t timerId);
    bool AnyTimerRunning() const { return !m_timers.empty(); }

    // The window's menu, opened with the context-menu gesture; it stands for the system menu.
    void AppendSystemMenuSeparator();
    // The item, which the menu owns.
    QAction* AppendSystemMenuItem(unsigned commandId, std::string_view text);

    // Closes every box, dialog and menu that this window owns and that is open now.
    void CloseOwnedDialogs();

    void reject() override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateControl(const ControlTemplate& control);

    const DialogTemplate& m_template;
    DialogBaseUnits m_baseUnits;
    bool m_created = false;
    std::map<int, QWidget*> m_controls;
    // Our timer id → Qt's timer id.
    std::map<std::uint32_t, int> m_timers;
    QMenu* m_systemMenu = nullptr;
};

}  // namespace kestrel

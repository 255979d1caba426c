// Builds a dialog's controls from its template and gives the window's handlers their Qt forms.
#include "template_dialog.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimerEvent>
#include <algorithm>

#include "data_exchange.h"
#include "elided_label.h"
#include "icon_resource.h"
#include "resource_ids.h"

namespace kestrel {

namespace {

// Korean-capable family that stands in when the template's font is not installed.
constexpr auto FALLBACK_FONT_FAMILY = "NanumGothic";
// The property of a box that holds the tag MessageBox was given.
constexpr auto BOX_TAG_PROPERTY = "kestrelBoxTag";
// In pixels, not dialog units: it sizes both the pixmap and the control that shows it, so the two
// agree in any font.
constexpr int SYSTEM_ICON_SIZE = 32;

// A bordered bar drawn in blocks rather than as one smooth band.
constexpr auto SEGMENTED_BAR_STYLE =
    "QProgressBar { border: 1px solid #808080; background: #ffffff; }"
    "QProgressBar::chunk { background: #2a5fb8; width: 6px; margin: 1px; }";

// The length is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A group box as a dialog draws it: the frame's top line runs through the middle of the title,
// which stands on it a character in from the left, rather than above the frame.
QWidget* MakeGroupBox(const ControlTemplate& control, DialogBaseUnits units, QWidget* parent) {
    auto* group = new QGroupBox(ToQString(control.text), parent);
    const int titleHeight = QFontMetrics(parent->font()).height();
    // The frame starts half a title height down while the title starts at the top of the margin.
    // With a title 16 pixels high the line lies at 8, the title's middle, and the title's
    // window-coloured background hides the line behind it.
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top "
                       "left; left: %2px; padding: 0 2px; background-color: palette(window); }")
            .arg(titleHeight / 2)
            .arg(units.x));
    return group;
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget* parent) {
    auto* edit = new QLineEdit(ToQString(control.text), parent);
    edit->setReadOnly((control.style & STYLE_READ_ONLY) != 0);
    if ((control.style & STYLE_ALIGN_RIGHT) != 0) {
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The pattern also accepts an empty box and any number of digits, so emptiness and range are
    // left to the data exchange. It filters what is typed; setText is not checked against it.
    if ((control.style & STYLE_DIGITS_ONLY) != 0) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return edit;
}

QWidget* MakeLabel(const ControlTemplate& control, QWidget* parent) {
    if ((control.style & STYLE_ELIDE_MIDDLE) != 0) {
        auto* label = new ElidedLabel(parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->SetWholeText(ToQString(control.text));
        return label;
    }
    auto* label = new QLabel(ToQString(control.text), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    // Without this Qt would guess the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* MakeIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(LoadIconResource(IDR_MAINFRAME).pixmap(SYSTEM_ICON_SIZE, SYSTEM_ICON_SIZE));
    return label;
}

QWidget* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setOrientation(Qt::Horizontal);
    bar->setTextVisible(false);
    bar->setStyleSheet(SEGMENTED_BAR_STYLE);
    return bar;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QFont font;
    font.setFamilies({ToQString(dialogTemplate.fontFamily), FALLBACK_FONT_FAMILY});
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

QString ApplicationTitle() {
    // Only the last suffix is cut: a program file named tool.v2.bin gives tool.v2.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Keeps only a reference to the template, which must therefore outlive the dialog. The controls
// wait for Create, because a virtual call from this constructor would not reach a derived class's
// OnInitDialog.
TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {
    // The font comes first: the base units are measured from it, and every size and position is
    // scaled by them.
    setFont(DialogFont(dialogTemplate));
    m_baseUnits = BaseUnitsOf(font());
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.minimizeBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
    setWindowTitle(ToQString(dialogTemplate.caption));
    // With base units of 8 by 16 pixels for 4 by 8 dialog units, a template of 200 by 100 units
    // gives a window of 400 by 200 pixels.
    setFixedSize(
        MapDialogRect({0, 0, dialogTemplate.width, dialogTemplate.height}, m_baseUnits).size());
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::Create() {
    if (m_created) {
        return;
    }
    // Set before the controls are made, so that a call to Create from within OnInitDialog returns
    // at once instead of building them twice.
    m_created = true;
    CreateControls();
    // An OnInitDialog that returns false keeps the focus it has set itself; otherwise the first
    // control in the tab order gets it.
    if (OnInitDialog() && !m_template.tabOrder.empty()) {
        if (QWidget* first = GetDlgItem(m_template.tabOrder.front())) {
            first->setFocus();
        }
    }
}

int TemplateDialog::DoModal() {
    Create();
    return exec();
}

// The same DoDataExchange serves both directions; the exchange object carries the direction and
// remembers whether a pull failed.
bool TemplateDialog::UpdateData(bool saveAndValidate) {
    DataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
    return exchange.Succeeded();
}

QWidget* TemplateDialog::GetDlgItem(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// Picks the setter by the control's type. ElidedLabel is tried before QLabel so that its whole
// text is replaced. An unknown id gives a null control, which fails every cast, so nothing
// happens.
void TemplateDialog::SetDlgItemText(int id, const QString& text) {
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // Rewriting an unchanged text would move the caret of a box the operator is in.
        if (edit->text() != text) {
            edit->setText(text);
        }
    } else if (auto* elided = dynamic_cast<ElidedLabel*>(control)) {
        elided->SetWholeText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

QString TemplateDialog::GetDlgItemText(int id) const {
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

// The focus has to move before the control is disabled, because disabling is the moment at which
// Qt hands it on.
void TemplateDialog::EnableControl(int id, bool enable) {
    QWidget* control = GetDlgItem(id);
    if (control == nullptr) {
        return;
    }
    // Qt would pass the focus of a control it disables on to the next one in the tab order,
    // where a keystroke meant for the locked control would press another; the dialog itself
    // takes it instead, where Escape still closes the window.
    if (!enable && focusWidget() == control) {
        setFocus();
    }
    control->setEnabled(enable);
}

void TemplateDialog::MessageBox(std::string_view text, std::string_view title,
                                QMessageBox::Icon icon, BoxMode mode, std::optional<int> tag) {
    QMessageBox box(icon, ToQString(title), ToQString(text), QMessageBox::Ok, this);
    if (tag) {
        box.setProperty(BOX_TAG_PROPERTY, *tag);
    }
    if (mode == BoxMode::Modal) {
        box.exec();
        return;
    }
    box.setWindowModality(Qt::NonModal);
    QEventLoop untilClosed;
    connect(&box, &QDialog::finished, &untilClosed, &QEventLoop::quit);
    box.show();
    untilClosed.exec();
}

void TemplateDialog::CloseBoxesTagged(int tag) {
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        const QVariant boxTag = box->property(BOX_TAG_PROPERTY);
        if (box->isVisible() && boxTag.isValid() && boxTag.toInt() == tag) {
            box->reject();
        }
    }
}

void TemplateDialog::ApplicationMessageBox(std::string_view text) {
    MessageBox(text, ApplicationTitle().toStdString(), QMessageBox::Warning);
}

QMessageBox* TemplateDialog::AskLeavingWindowRunning(std::string_view text, std::string_view title,
                                                     std::function<void()> onYes) {
    auto* box = new QMessageBox(QMessageBox::Question, ToQString(title), ToQString(text),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [box, onYes = std::move(onYes)] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) {
            onYes();
        }
    });
    box->show();
    return box;
}

bool TemplateDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void TemplateDialog::DoDataExchange(DataExchange& /*exchange*/) {}

// Every button click arrives here with its id, and so does a rejected dialog, as IDCANCEL. An
// override should pass on the ids it does not handle, or OK and Cancel stop ending the window.
void TemplateDialog::OnCommand(int id) {
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void TemplateDialog::OnTimer(std::uint32_t /*timerId*/) {}

void TemplateDialog::OnSysCommand(unsigned /*commandId*/) {}

void TemplateDialog::OnOK() {
    // A failed pull leaves the window open, so the operator can correct the entry.
    if (UpdateData(true)) {
        done(IDOK);
    }
}

void TemplateDialog::OnCancel() {
    done(IDCANCEL);
}

// The old timer is killed first; otherwise its Qt id would be overwritten in the map and it would
// tick on with no way to stop it. The precise type avoids the few percent of drift that Qt's
// default allows.
void TemplateDialog::SetTimer(std::uint32_t timerId, std::chrono::milliseconds period) {
    KillTimer(timerId);
    m_timers[timerId] = startTimer(period, Qt::PreciseTimer);
}

void TemplateDialog::KillTimer(std::uint32_t timerId) {
    const auto found = m_timers.find(timerId);
    if (found != m_timers.end()) {
        killTimer(found->second);
        m_timers.erase(found);
    }
}

// The menu is made by whichever append comes first; a window that appends nothing has none and
// ignores the context-menu gesture.
void TemplateDialog::AppendSystemMenuSeparator() {
    if (m_systemMenu == nullptr) {
        m_systemMenu = new QMenu(this);
    }
    m_systemMenu->addSeparator();
}

QAction* TemplateDialog::AppendSystemMenuItem(unsigned commandId, std::string_view text) {
    if (m_systemMenu == nullptr) {
        m_systemMenu = new QMenu(this);
    }
    QAction* item = m_systemMenu->addAction(ToQString(text));
    connect(item, &QAction::triggered, this, [this, commandId] { OnSysCommand(commandId); });
    return item;
}

void TemplateDialog::CloseOwnedDialogs() {
    for (QDialog* owned : findChildren<QDialog*>()) {
        if (owned->isVisible()) {
            owned->reject();
        }
    }
    for (QMenu* menu : findChildren<QMenu*>()) {
        menu->close();
    }
}

// Qt calls this for Escape and for the close box, so both take the same path as a Cancel button.
// OnCancel must end the window with done: calling reject there would come straight back here.
void TemplateDialog::reject() {
    OnCommand(IDCANCEL);
}

// The map is keyed by our id, so Qt's id is searched for among the values. A timer that is not in
// the map belongs to Qt's own code and goes to the base class.
void TemplateDialog::timerEvent(QTimerEvent* event) {
    const auto found = std::find_if(m_timers.begin(), m_timers.end(), [event](const auto& timer) {
        return timer.second == event->timerId();
    });
    if (found != m_timers.end()) {
        // The handler may kill this very timer and erase its entry, so found must not be used
        // after the call.
        OnTimer(found->first);
    } else {
        QDialog::timerEvent(event);
    }
}

void TemplateDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (m_systemMenu != nullptr) {
        m_systemMenu->exec(event->globalPos());
    }
}

void TemplateDialog::CreateControls() {
    for (const ControlTemplate& control : m_template.controls) {
        QWidget* widget = CreateControl(control);
        QRect geometry = MapDialogRect(control.rect, m_baseUnits);
        if (control.kind == ControlKind::Icon) {
            // An icon control takes the icon's own size, whatever the template gives.
            geometry.setSize({SYSTEM_ICON_SIZE, SYSTEM_ICON_SIZE});
        }
        widget->setGeometry(geometry);
        if (control.id != IDC_STATIC) {
            m_controls[control.id] = widget;
        }
    }
    QWidget* previous = nullptr;
    for (const int id : m_template.tabOrder) {
        QWidget* control = GetDlgItem(id);
        if (control == nullptr) {
            continue;
        }
        control->setFocusPolicy(Qt::StrongFocus);
        if (previous != nullptr) {
            setTabOrder(previous, control);
        }
        previous = control;
    }
}

QWidget* TemplateDialog::CreateControl(const ControlTemplate& control) {
    const bool inTabOrder = std::find(m_template.tabOrder.begin(), m_template.tabOrder.end(),
                                      control.id) != m_template.tabOrder.end();
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::GroupBox:
            widget = MakeGroupBox(control, m_baseUnits, this);
            widget->lower();
            break;
        case ControlKind::Label:
            widget = MakeLabel(control, this);
            break;
        case ControlKind::Icon:
            widget = MakeIcon(this);
            break;
        case ControlKind::Edit:
            widget = MakeEdit(control, this);
            break;
        case ControlKind::ProgressBar:
            widget = MakeProgressBar(this);
            break;
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto* button = new QPushButton(ToQString(control.text), this);
            button->setAutoDefault(true);
            button->setDefault(control.kind == ControlKind::DefaultPushButton);
            const int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
            widget = button;
            break;
        }
    }
    if (!inTabOrder) {
        widget->setFocusPolicy(control.kind == ControlKind::Edit ? Qt::ClickFocus : Qt::NoFocus);
    }
    return widget;
}

}  // namespace kestrel

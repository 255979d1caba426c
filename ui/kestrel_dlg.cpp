// The main window's set-up, its member exchange, its buttons and menus and the file chooser.
#include "kestrel_dlg.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTreeView>
#include <algorithm>

#include "c_about_dlg.h"
#include "data_exchange.h"
#include "engine/file_rules.h"
#include "engine/image_file.h"
#include "engine/messages.h"
#include "engine/state_text.h"
#include "icon_resource.h"
#include "kestrel_templates.h"
#include "resource_ids.h"

namespace kestrel {

namespace {

constexpr int BAR_RANGE_TOP = 100;
constexpr int NO_CHAIN_ENTRY = -1;

}  // namespace

CKestrelDlg::CKestrelDlg(DeviceAccess& devices, Pacer& pacer,
                         std::optional<double> replyTimeoutSeconds, BenchMemory* bench,
                         QWidget* parent)
    : TemplateDialog(MainWindowTemplate(), parent),
      m_hIcon(LoadIconResource(IDR_MAINFRAME)),
      m_devices(devices),
      m_pacer(pacer),
      m_replyTimeoutSeconds(replyTimeoutSeconds),
      m_calls(*this),
      m_delivery(
          m_history,
          [this](std::string line) {
              TellOnStandardError(line);
              m_calls.Post([this, line = std::move(line)] { ShowLineNews(line); });
          },
          [this](std::string why) {
              m_calls.Post([this, why = std::move(why)] {
                  if (!m_recordFailureSaid) {
                      m_recordFailureSaid = true;
                      ApplicationMessageBox(why);
                  }
              });
          }),
      m_history(RunHistoryPath(),
                [this](std::string failure) {
                    // Said once, after the run it concerns; downloads go on without the log.
                    m_calls.Post([this, failure = std::move(failure)] {
                        MessageBox(failure, TITLE_RUN_LOG, QMessageBox::Warning);
                    });
                }),
      m_bench(bench) {
    m_shownChainEntry.fill(NO_CHAIN_ENTRY);
    connect(&m_runTick, &QTimer::timeout, this, [this] { OnRunTick(); });
}

CKestrelDlg::~CKestrelDlg() {
    // Covers a window destroyed without done(). After done() m_run is already null, so no run is
    // joined or logged twice.
    StopDownloads();
}

bool CKestrelDlg::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    if (!ABOUT_MENU_TEXT.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, ABOUT_MENU_TEXT);
    }
    m_handsFreeItem = AppendSystemMenuItem(IDM_HANDSFREE, HANDS_FREE_MENU_TEXT);
    m_handsFreeItem->setCheckable(true);
    m_stopWatchingItem = AppendSystemMenuItem(IDM_STOPWATCHING, STOP_WATCHING_MENU_TEXT);
    UpdateWatchMenu();
    setWindowIcon(m_hIcon);
    m_speed = 0;
    for (int row = 0; row < MAX_DEVICES; ++row) {
        m_downloaded[row] = 0;
        m_stateText[row] = READY_TEXT;
        if (m_progress[row] != nullptr) {
            m_progress[row]->setRange(0, BAR_RANGE_TOP);
            m_progress[row]->setValue(0);
        }
    }
    UpdateData(false);
    EnableControl(IDC_DOWNLOAD, false);
    ShowNamesOnDevice();
    OfferClearInPathBoxes();
    ShowRowDevices({});
    if (m_startingSlots.empty()) {
        RecallBench();
    } else {
        ShowStartingSlots();
    }
    m_title = windowTitle();
    if (const auto why = m_delivery.Start()) {
        ApplicationBoxLater(*why);
    }
    return true;
}

void CKestrelDlg::SetLine(WindowLine line) {
    m_delivery.Use(std::move(line));
}

bool CKestrelDlg::StartDelivery() {
    if (const auto why = m_delivery.Start()) {
        ApplicationMessageBox(*why);
        return false;
    }
    return true;
}

void CKestrelDlg::ShowLineNews(const std::string& line) {
    setWindowTitle(m_title + QStringLiteral(" — ") + QString::fromStdString(line));
}

void CKestrelDlg::SetStartingSlots(std::vector<std::string> paths) {
    m_startingSlots = std::move(paths);
}

void CKestrelDlg::ShowStartingSlots() {
    for (int slot = 0; slot < MAX_SLOTS && slot < static_cast<int>(m_startingSlots.size());
         ++slot) {
        ShowSlotPath(slot, m_startingSlots[slot]);
    }
    EnableControl(IDC_DOWNLOAD, true);
}

void CKestrelDlg::ShowSlotPath(int slot, const std::string& path) {
    SetSlotPath(slot, path);
    SetDlgItemText(PATH_IDS[slot], QString::fromStdString(path));
}

void CKestrelDlg::ShowNamesOnDevice() {
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        auto* pathBox = qobject_cast<QLineEdit*>(GetDlgItem(PATH_IDS[slot]));
        if (pathBox == nullptr) {
            continue;
        }
        connect(pathBox, &QLineEdit::textChanged, pathBox,
                [this, slot](const QString& path) { ShowPathToolTip(slot, path.toStdString()); });
    }
}

void CKestrelDlg::OfferClearInPathBoxes() {
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        auto* pathBox = qobject_cast<QLineEdit*>(GetDlgItem(PATH_IDS[slot]));
        if (pathBox == nullptr) {
            continue;
        }
        pathBox->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pathBox, &QWidget::customContextMenuRequested, pathBox,
                [this, slot, pathBox](const QPoint& at) {
                    const std::unique_ptr<QMenu> menu(pathBox->createStandardContextMenu());
                    menu->addSeparator();
                    QAction* clear =
                        menu->addAction(QString::fromUtf8(std::string_view(CLEAR_SLOT_MENU_TEXT)));
                    // A slot changes only while its Open button can be pressed, never under the
                    // downloads that read it.
                    clear->setEnabled(GetDlgItem(OPEN_IDS[slot])->isEnabled());
                    if (menu->exec(pathBox->mapToGlobal(at)) == clear && !m_calls.IsShutDown()) {
                        OnClearSlot(slot);
                    }
                });
    }
}

// The order matters when a pull fails, because the exchange stops at the first bad number. With a
// bad size in the third slot, the first two sizes are pulled, while the later sizes, the paths,
// the state texts, the speed and the counts keep their values.
void CKestrelDlg::DoDataExchange(DataExchange& exchange) {
    for (int row = 0; row < MAX_DEVICES; ++row) {
        exchange.Control(PROGRESS_IDS[row], m_progress[row]);
    }
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        exchange.Number(SIZE_IDS[slot], m_slots[slot].size);
    }
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        exchange.Text(PATH_IDS[slot], m_slots[slot].path);
    }
    for (int row = 0; row < MAX_DEVICES; ++row) {
        exchange.Text(STATE_IDS[row], m_stateText[row]);
    }
    exchange.Number(IDC_SPEED, m_speed);
    for (int row = 0; row < MAX_DEVICES; ++row) {
        exchange.Number(DOWNLOADED_IDS[row], m_downloaded[row]);
    }
}

void CKestrelDlg::OnCommand(int id) {
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        if (id == OPEN_IDS[slot]) {
            OnOpenSlot(slot);
            return;
        }
    }
    if (id == IDC_ABOUT) {
        OnAbout();
    } else if (id == IDC_DOWNLOAD) {
        OnDownload();
    } else {
        TemplateDialog::OnCommand(id);
    }
}

void CKestrelDlg::OnOpenSlot(int slot) {
    std::string buffer;
    ChooseImageFile(PATH_IDS[slot], buffer);
    m_slots[slot].path = buffer;
}

void CKestrelDlg::OnClearSlot(int slot) {
    m_slots[slot].path.clear();
    SetDlgItemText(PATH_IDS[slot], QString());
    EnableControl(IDC_DOWNLOAD,
                  std::any_of(m_slots.begin(), m_slots.end(),
                              [](const ImageSlot& each) { return !each.path.empty(); }));
}

void CKestrelDlg::ChooseImageFile(int pathBoxId, std::string& buffer) {
    // Qt's own chooser, so that every setting below holds on every desktop.
    QFileDialog chooser(this, QString::fromUtf8(std::string_view(TITLE_FIND_ROM_FILE)));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // Any file may be an image, so a name is taken as typed: no extension is added to it.
    const QStringList filters = {
        QStringLiteral("OS image (*.pak)"), QStringLiteral("(*.bin)"),
        QStringLiteral("(*.nb0)"),          QStringLiteral("(*.lst)"),
        QStringLiteral("(*.bmp)"),          QStringLiteral("All files (*)")};
    chooser.setNameFilters(filters);
    chooser.selectNameFilter(filters.front());
    // The name takes the room the size, type and date columns leave; those show whole.
    if (auto* details = chooser.findChild<QTreeView*>()) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty() ||
        m_calls.IsShutDown()) {
        return;
    }
    const QString chosen = chooser.selectedFiles().front();
    // Refused as the download would refuse it, before the slot takes it: the slot stays empty.
    if (const auto opened = ImageFile::Open(chosen.toStdString()); !opened) {
        MessageBox(FileBoxText(TEXT_CANNOT_OPEN_FILE, chosen.toStdString(),
                               FileOpenFailureText(opened.error())),
                   TITLE_FILE_ERROR, QMessageBox::Critical);
        return;
    }
    // A chain list that would name no image is taken, as the download sends it, but told.
    if (const auto warning = SlotChoiceWarning(chosen.toStdString())) {
        ApplicationMessageBox(*warning);
    }
    buffer = chosen.toStdString();
    SetDlgItemText(pathBoxId, chosen);
    UpdateData(true);
    EnableControl(IDC_DOWNLOAD, true);
}

void CKestrelDlg::OnAbout() {
    CAboutDlg about(this);
    about.DoModal();
}

void CKestrelDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == IDM_ABOUTBOX) {
        OnAbout();
    } else if (commandId == IDM_HANDSFREE) {
        SetHandsFree(m_handsFreeItem->isChecked());
    } else if (commandId == IDM_STOPWATCHING) {
        OnStopWatching();
    } else {
        TemplateDialog::OnSysCommand(commandId);
    }
}

void CKestrelDlg::EnableDownloadControls(bool enable) {
    for (const int id : DOWNLOAD_LOCKED_IDS) {
        EnableControl(id, enable);
    }
}

}  // namespace kestrel

// Starts the main window as a modal dialog and lets the program end with it.
#include "c_kestrel_app.h"

#include <QApplication>

#include "kestrel_dlg.h"
#include "kestrel_templates.h"

namespace kestrel {

CKestrelApp::CKestrelApp(DeviceAccess& devices, Pacer& pacer,
                         std::optional<double> replyTimeoutSeconds, BenchMemory* bench,
                         bool handsFree, std::vector<std::string> startingSlots, WindowLine line)
    : m_devices(devices),
      m_pacer(pacer),
      m_replyTimeoutSeconds(replyTimeoutSeconds),
      m_bench(bench),
      m_handsFree(handsFree),
      m_startingSlots(std::move(startingSlots)),
      m_line(std::move(line)) {}

bool CKestrelApp::InitInstance() {
    // The window's font for everything it opens: boxes, menus and the file chooser.
    QApplication::setFont(DialogFont(MainWindowTemplate()));
    CKestrelDlg dialog(m_devices, m_pacer, m_replyTimeoutSeconds, m_bench);
    dialog.SetHandsFree(m_handsFree);
    dialog.SetStartingSlots(m_startingSlots);
    dialog.SetLine(m_line);
    dialog.DoModal();
    return false;
}

}  // namespace kestrel

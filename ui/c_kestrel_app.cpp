// Starts the main window as a modal dialog and lets the program end with it.
#include "c_kestrel_app.h"

#include "kestrel_dlg.h"

namespace kestrel {

CKestrelApp::CKestrelApp(DeviceFinder& devices, Pacer& pacer,
                         std::optional<double> replyTimeoutSeconds)
    : m_devices(devices), m_pacer(pacer), m_replyTimeoutSeconds(replyTimeoutSeconds) {}

bool CKestrelApp::InitInstance() {
    CKestrelDlg dialog(m_devices, m_pacer, m_replyTimeoutSeconds);
    dialog.DoModal();
    return false;
}

}  // namespace kestrel

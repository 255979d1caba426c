// Starts the main window as a modal dialog and lets the program end with it.
#include "c_kestrel_app.h"

#include "kestrel_dlg.h"

namespace kestrel {

CKestrelApp::CKestrelApp(DeviceAccess& devices, Pacer& pacer)
    : m_devices(devices), m_pacer(pacer) {}

bool CKestrelApp::InitInstance() {
    CKestrelDlg dialog(m_devices, m_pacer);
    dialog.DoModal();
    return false;
}

}  // namespace kestrel

// The About box is its template alone: no members, no exchange, no handlers of its own.
#include "c_about_dlg.h"

#include "kestrel_templates.h"

namespace kestrel {

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(AboutBoxTemplate(), parent) {}

}  // namespace kestrel

// The About box: the program's icon, name and version, and a short notice.
#pragma once

#include "template_dialog.h"

namespace kestrel {

class CAboutDlg final : public TemplateDialog {
public:
    // parent: the window it is centred over and owned by.
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kestrel

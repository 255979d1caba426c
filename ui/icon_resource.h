// The program's icons, shipped inside it as Qt resources and found by resource id.
#pragma once

#include <QIcon>

namespace kestrel {

// The icon resource with this id (IDR_MAINFRAME is the program's icon); null when there is none.
QIcon LoadIconResource(int id);

}  // namespace kestrel

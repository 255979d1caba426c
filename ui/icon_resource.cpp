// Icon resources live under :/icons/<id>.png.
#include "icon_resource.h"

#include <QFile>

namespace kestrel {

QIcon LoadIconResource(int id) {
    const QString path = QStringLiteral(":/icons/%1.png").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace kestrel

#pragma once

#include <QObject>

#include <memory>

namespace ov {

// Whether the desktop currently shows the dark appearance, and when that changes.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isDark() const = 0;

signals:
    void changed();
};

// The desktop's own appearance (see PortalAppearance).
std::unique_ptr<SystemAppearance> makeDesktopAppearance();

}  // namespace ov

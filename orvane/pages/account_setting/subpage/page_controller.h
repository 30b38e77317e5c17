#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "orvane/utils/controller_registry.h"

namespace ov {

// The controller of a settings page, registered by type when the page is built (the first
// registration wins, so a page opened again over itself shares the one registered) and taken out
// of the registry when the page that made it goes.
template <typename Logic>
Logic *takePageController(QWidget *page) {
    ControllerRegistry &registry = ControllerRegistry::shared();
    if (Logic *registered = registry.find<Logic>()) return registered;
    auto *logic = new Logic(page);
    registry.putIfAbsent(logic);
    QObject::connect(page, &QObject::destroyed, [logic] {
        if (ControllerRegistry::shared().find<Logic>() == logic) ControllerRegistry::shared().remove<Logic>();
    });
    return logic;
}

// Runs `ready` once after the page's first frame, unless the controller is gone by then.
template <typename Logic, typename Ready>
void afterFirstFrame(Logic *logic, Ready ready) {
    QPointer<Logic> guard(logic);
    QTimer::singleShot(0, logic, [guard, ready] {
        if (guard) ready(guard.data());
    });
}

}  // namespace ov

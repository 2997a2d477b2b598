// Drop-downs and number fields of a form take the wheel only once the user has focused them:
// before that a wheel over one scrolls the area that holds it (when one does) and changes nothing.
#pragma once

class QWidget;

namespace WheelGuard {

// Guards every drop-down and number field under `form` as it is now; a form that makes its
// fields anew calls it again after each rebuild.
void protect(QWidget *form);

} // namespace WheelGuard
